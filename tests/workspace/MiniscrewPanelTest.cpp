// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/QuorButton.h"
#include "ui/QuorTextField.h"
#include "workspace/bars/MiniscrewPanelRules.h"
#include "workspace/bars/MiniscrewSizeEditor.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <cmath>

namespace quor::workspace::test {
namespace {

using planning::OrthodonticMiniscrew;
namespace rules = MiniscrewPanelRules;

// Every screw gets its own random id, so selecting one by id is unambiguous even when the sizes
// are equal.
OrthodonticMiniscrew screw(double diameter = 1.6, double length = 8)
{
    OrthodonticMiniscrew s;
    s.id = core::Uuid::random();
    s.size = {diameter, length};
    return s;
}

TEST(MiniscrewPanelRulesTest, MenuLabelSizeAndContextFollowTheSelection)
{
    // The locale is fixed so that the decimal comma does not depend on the machine that runs the
    // test.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    rules::State state;
    // Without a selection the title carries no number, although there are three screws, and the
    // shown size is the one kept for new screws.
    state.screws = {screw(), screw(2.0, 10.5), screw()};
    EXPECT_EQ(rules::menuTitle(state), QStringLiteral("Минивинт"));
    EXPECT_EQ(rules::sizeText(rules::shownSize(state), russian), QStringLiteral("1,6 × 8 мм"));
    EXPECT_EQ(rules::context(state), rules::Context::idle);

    // Index 1 is shown as number 2, and a whole diameter has no decimals: 2.0 gives "2" while 10.5
    // gives "10,5".
    state.selectedID = state.screws[1].id;
    EXPECT_EQ(rules::menuTitle(state), QStringLiteral("Минивинт 2"));
    EXPECT_EQ(rules::sizeText(rules::shownSize(state), russian), QStringLiteral("2 × 10,5 мм"));
    EXPECT_EQ(rules::context(state), rules::Context::screwSelected);

    // Re-aiming: the pending placement wins over the selection.
    state.entryMM = core::Vec3{1, 2, 3};
    EXPECT_EQ(rules::context(state), rules::Context::placementPending);

    // A selection that names no screw (undone placement) counts as none.
    state.entryMM.reset();
    state.selectedID = core::Uuid::random();
    EXPECT_EQ(rules::menuTitle(state), QStringLiteral("Минивинт"));
    EXPECT_EQ(rules::context(state), rules::Context::idle);
    EXPECT_EQ(rules::shownSize(state), state.sizeForNew);

    // No grouping in any locale; the point where the locale has one.
    EXPECT_EQ(rules::number(1234.5, russian), QStringLiteral("1234,5"));
    EXPECT_EQ(rules::number(1.6, QLocale::c()), QStringLiteral("1.6"));
}

TEST(MiniscrewSizeEditorTest, ParsesLocaleFreeNumbersWithinTheLimits)
{
    struct Case {
        const char* diameter;
        const char* length;
        std::optional<OrthodonticMiniscrew::Size> size;
    };
    // Surrounding spaces, either decimal separator, a sign and an exponent are accepted. The
    // limits belong to the range: 0.1 and 40 pass, 0.09 and 40.01 do not. One bad field refuses
    // the whole size, and "nan" is listed because number parsers commonly accept it as a number.
    const Case cases[] = {
        {" 2,5 ", "8", OrthodonticMiniscrew::Size{2.5, 8}},
        {"2.5", "8", OrthodonticMiniscrew::Size{2.5, 8}},
        {"+2,5e0", "8", OrthodonticMiniscrew::Size{2.5, 8}},
        {"0,1", "40", OrthodonticMiniscrew::Size{0.1, 40}},
        {"2,5 мм", "8", std::nullopt},
        {"0,09", "8", std::nullopt},
        {"2", "40,01", std::nullopt},
        {"", "8", std::nullopt},
        {"2", "nan", std::nullopt},
        {"++2", "8", std::nullopt},
        {"1,2,3", "8", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << '"' << c.diameter << "\" \"" << c.length << '"');
        EXPECT_EQ(MiniscrewSizeEditor::parsedSize(QString::fromUtf8(c.diameter), QString::fromUtf8(c.length)), c.size);
    }
}

/// Replaces the field's text as typing does (typing is what the editor listens to).
void type(ui::QuorTextField* field, const QString& text)
{
    // The cast gives null when the field's editor is not a QLineEdit. The assertion then leaves
    // only this helper, so the calling test goes on with a recorded failure.
    auto* line = qobject_cast<QLineEdit*>(field->editor());
    ASSERT_NE(line, nullptr);
    // Selecting all and pressing Backspace empties the field even when `text` is empty, a case in
    // which keyClicks sends nothing. Setting the text directly would not emit QLineEdit's
    // textEdited signal.
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClicks(line, text);
}

TEST(MiniscrewSizeEditorTest, HintAndApplyFollowTheTypedTexts)
{
    std::vector<OrthodonticMiniscrew::Size> applied;
    // `applied` is declared before the editor and so outlives the callback that refers to it.
    MiniscrewSizeEditor editor({1.6, 8}, [&](OrthodonticMiniscrew::Size s) { applied.push_back(s); },
                               QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(editor.diameterField()->text(), QStringLiteral("1,6"));
    EXPECT_EQ(editor.lengthField()->text(), QStringLiteral("8"));
    EXPECT_TRUE(editor.hint()->isHidden());
    EXPECT_TRUE(editor.applyButton()->isEnabled());

    // The diameter is still valid here, so the empty length alone must show the hint and disable
    // the button.
    type(editor.lengthField(), QString());
    EXPECT_FALSE(editor.hint()->isHidden()) << "an empty field";
    EXPECT_FALSE(editor.applyButton()->isEnabled());
    // The length is made valid again first, so that the next refusal can only come from the
    // diameter, 0.09 being below 0.1.
    type(editor.lengthField(), QStringLiteral("8"));
    type(editor.diameterField(), QStringLiteral("0,09"));
    EXPECT_FALSE(editor.hint()->isHidden());
    EXPECT_EQ(editor.hint()->text(), QStringLiteral("Введите диаметр 0,1–10 мм и длину 0,1–40 мм."));
    EXPECT_FALSE(editor.applyButton()->isEnabled());
    // Applying checks the texts by itself and does not rely on the disabled button: it returns
    // false and the callback is not called.
    EXPECT_FALSE(editor.applyTyped());
    EXPECT_TRUE(applied.empty());

    type(editor.diameterField(), QStringLiteral("2,5"));
    EXPECT_TRUE(editor.hint()->isHidden());
    EXPECT_TRUE(editor.applyTyped());
    ASSERT_EQ(applied.size(), 1u);
    // The size combines both fields as typed, including the length entered several steps earlier.
    EXPECT_EQ(applied[0], (OrthodonticMiniscrew::Size{2.5, 8}));
}

} // namespace
} // namespace quor::workspace::test
