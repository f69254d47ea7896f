// SPDX-License-Identifier: LicenseRef-Quor
#include "home/NameHighlight.h"

#include <gtest/gtest.h>

using namespace quor::home;

TEST(NameHighlightTest, FindsTheFirstOccurrenceAsARangeOfTheShownName)
{
    struct Case {
        const char* name;
        const char* query;
        std::optional<TextRange> range;
    };
    const Case cases[] = {
        {"Иванов Иван", "ива", TextRange{0, 3}},
        {"Петров Иван", "иван", TextRange{7, 4}},
        {"Петров", "", std::nullopt},
        {"Петров", "сидор", std::nullopt},
        {"Ёлкин", "ел", std::nullopt},                         // ё and е differ
        {"Ёлкин", "ёл", TextRange{0, 2}},
        {"Е\u0308лкин", "ёл", TextRange{0, 3}},                 // decomposed name, precomposed query
        {"Ёлкин", "е\u0308л", TextRange{0, 2}},                 // precomposed name, decomposed query
        {"İvanov", "v", TextRange{1, 1}},                       // İ lower-cases to two units
        {"İvanov", "i\u0307v", TextRange{0, 2}},
        {"Ano İİ", "i\u0307i\u0307", TextRange{4, 2}},           // a match at the very end stays inside
        {"İ", "i", TextRange{0, 1}},                            // part of a folded letter marks the whole letter
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        const std::optional<TextRange> range = highlightRange(name, QString::fromUtf8(c.query));
        EXPECT_EQ(range, c.range) << c.name << " / " << c.query;
        if (range) {
            EXPECT_LE(range->start + range->length, name.size());
        }
    }
}
