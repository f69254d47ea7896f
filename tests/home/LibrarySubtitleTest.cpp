// SPDX-License-Identifier: LicenseRef-Quor
#include "home/LibrarySubtitle.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::home;

namespace {

// Checks the line of text under a library entry and the short labels of its tiles. subtitleParts
// reduces a study, with or without one bound series, to an optional date, an optional description
// and a count; subtitleText then joins the parts that are present. The series() helper makes
// series whose files are empty, because only their number matters, and its stub argument gives a
// slice count for a series without files.
dicom::DicomSeriesPtr series(const std::string& description, std::size_t files, std::int64_t stub = 0,
                             const std::string& modality = "CT")
{
    std::vector<dicom::DicomFilePtr> list;
    for (std::size_t i = 0; i < files; ++i)
        list.push_back(std::make_shared<const dicom::DicomFile>("f" + std::to_string(i), dicom::DicomMetadata{},
                                                                core::ByteBuffer{}, std::nullopt, false, ""));
    return std::make_shared<dicom::DicomSeries>("s", description, modality, 1, std::move(list), stub);
}

} // namespace

TEST(LibrarySubtitleTest, PartsOfAStudyWithAndWithoutItsSeries)
{
    // An empty optional means the part is left out, which is not the same as a fallback text.
    const auto parts = [](std::optional<QString> date, std::optional<QString> description, QString count) {
        return LibrarySubtitleParts{std::move(date), std::move(description), std::move(count)};
    };
    // With no bound series the count is of series and a missing description gets a fallback. With
    // one, the count is of slices, and the description appears only if it is not empty and differs
    // from the study's. The counts 1, 3, 5 and 412 also exercise the Russian plural forms.
    struct Case {
        const char* name;
        std::string studyDescription;
        std::string date;
        dicom::DicomSeriesPtr bound; // none: the study alone
        LibrarySubtitleParts expected;
    } cases[] = {
        {"study alone", "КЛКТ", "20240315", nullptr, parts(QStringLiteral("15.03.2024"), QStringLiteral("КЛКТ"), QStringLiteral("2 серии"))},
        {"no description, no date", "", "", nullptr, parts({}, QStringLiteral("Без описания"), QStringLiteral("2 серии"))},
        {"a date that is no date stays as given", "", "2024-03-15", nullptr,
         parts(QStringLiteral("2024-03-15"), QStringLiteral("Без описания"), QStringLiteral("2 серии"))},
        {"series of the study's description", "КЛКТ", "20240315", series("КЛКТ", 3),
         parts(QStringLiteral("15.03.2024"), {}, QStringLiteral("3 среза"))},
        {"series of its own description", "КЛКТ", "", series("Кость", 1), parts({}, QStringLiteral("Кость"), QStringLiteral("1 срез"))},
        {"series without description", "КЛКТ", "", series("", 5), parts({}, {}, QStringLiteral("5 срезов"))},
        {"stub series counts the manifest", "", "20240315", series("", 0, 412),
         parts(QStringLiteral("15.03.2024"), {}, QStringLiteral("412 срезов"))},
    };
    for (const Case& c : cases) {
        // Two series in every study, which is where the count of 2 in the study-alone cases comes
        // from. The bound series is separate from this list.
        std::vector<dicom::DicomSeriesPtr> list{series("a", 1), series("b", 1)};
        const dicom::DicomStudy study("st", c.studyDescription, c.date, list);
        // get() yields null for the study-alone cases, which selects the series count.
        EXPECT_EQ(subtitleParts(study, c.bound.get()), c.expected) << c.name;
    }
    EXPECT_EQ(subtitleText(parts(QStringLiteral("15.03.2024"), QStringLiteral("КЛКТ"), QStringLiteral("2 серии"))),
              QStringLiteral("15.03.2024 · КЛКТ · 2 серии"));
    // The separator stands only between parts that are present, so a missing date leaves no
    // leading dot.
    EXPECT_EQ(subtitleText(parts({}, QStringLiteral("Без описания"), QStringLiteral("0 серий"))), QStringLiteral("Без описания · 0 серий"));
    EXPECT_EQ(subtitleText(parts({}, {}, QStringLiteral("1 срез"))), QStringLiteral("1 срез"));
}

TEST(LibrarySubtitleTest, SeriesNumbersAndTileLabels)
{
    // Padded with zeros to a width of three; longer numbers are not cut, and a minus sign takes up
    // one place, so -5 becomes -05.
    EXPECT_EQ(seriesNumberText(7), QStringLiteral("007"));
    EXPECT_EQ(seriesNumberText(0), QStringLiteral("000"));
    EXPECT_EQ(seriesNumberText(1234), QStringLiteral("1234"));
    EXPECT_EQ(seriesNumberText(-5), QStringLiteral("-05"));

    // The label is the modality of the first series, so CT followed by MR gives CT. No series and
    // an empty modality both give the question mark.
    EXPECT_EQ(thumbnailLabel(dicom::DicomStudy("a", "", "")), QStringLiteral("?"));
    EXPECT_EQ(thumbnailLabel(dicom::DicomStudy("a", "", "", {series("", 1, 0, "")})), QStringLiteral("?"));
    EXPECT_EQ(thumbnailLabel(dicom::DicomStudy("a", "", "", {series("", 1, 0, "CT"), series("", 1, 0, "MR")})),
              QStringLiteral("CT"));
}
