// SPDX-License-Identifier: LicenseRef-Quor
#include "orthoview/OrthodonticAnalysisPanel.h"

#include "ortho/OrthoFixtures.h"
#include "ortho/OrthodonticMarkupEditing.h"
#include "orthoview/OrthodonticPanelWidgets.h"
#include "scanlibrary/ScanSession.h"
#include "ui/QuorPanelButton.h"
#include "ui/QuorStatus.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

namespace quor::orthoview {
namespace {

using namespace ortho::test;
namespace Edit = ortho::OrthodonticMarkupEditing;

// Returns null when no chip carries the number. The test fetches the content and the chip again
// after a redraw and does not hold on to old pointers.
ToothChipButton* chipOf(QWidget* content, std::int64_t fdi)
{
    for (auto* chip : content->findChildren<ToothChipButton*>())
        if (chip->chip().fdi == fdi)
            return chip;
    return nullptr;
}

QStringList texts(QWidget* content)
{
    QStringList out;
    // isVisibleTo asks whether the label would show if the content did, so hidden labels are left
    // out without depending on the window being on screen.
    for (auto* label : content->findChildren<QLabel*>())
        if (label->isVisibleTo(content))
            out << label->text();
    return out;
}

// The panel over a session with only an upper model: every action reaches its callback, every
// change of the record or the target redraws it.
TEST(OrthodonticAnalysisPanel, ReadsTheSessionAndHandsActionsToTheHost)
{
    scanlibrary::ScanSession session({}, {model(1, scans::ScanModelRole::upper)}, std::nullopt,
                                     scans::OrthodonticModelAnalysis::fresh(at(0)));
    // The callbacks write to this list by reference, so it is declared before the panel and
    // outlives it. The order of the entries is checked at the end.
    std::vector<std::string> calls;
    OrthodonticPanelCallbacks callbacks;
    callbacks.onSelectTooth = [&](std::int64_t fdi) { calls.push_back("select " + std::to_string(fdi)); };
    callbacks.onClearTooth = [&](std::int64_t fdi) { calls.push_back("clear " + std::to_string(fdi)); };
    callbacks.onBeginSpacePath = [&](OrthodonticJaw) { calls.push_back("line"); };
    OrthodonticAnalysisPanel panel(session, callbacks);
    panel.resize(350, 900);
    panel.show();

    QWidget* content = panel.sectionContent();
    // Sixteen teeth in each jaw; the lower chips are there although that jaw has no model.
    EXPECT_EQ(content->findChildren<ToothChipButton*>().size(), 32);
    // Only the lower jaw lacks a model.
    EXPECT_EQ(content->findChildren<ui::QuorStatusNote*>().size(), 1);
    EXPECT_TRUE(texts(content).contains(QStringLiteral("Недостаточно данных")));

    // The click just reports the tooth. The test plays the host and sets the target itself in the
    // next line.
    QTest::mouseClick(chipOf(content, 21), Qt::LeftButton);
    panel.setActiveTarget(ortho::ToothTarget{21});
    // Pending events are processed first, so that the content read next is the redrawn one.
    QApplication::processEvents();
    content = panel.sectionContent();
    EXPECT_TRUE(chipOf(content, 21)->chip().active);
    EXPECT_TRUE(texts(content).contains(QStringLiteral("Поставьте мезиальную точку")));

    // The host's edit arrives through the session and is shown at once.
    auto record = session.orthodonticAnalysis();
    Edit::setToothPoint(record, point(1, 0), false, 21, at(1));
    // With the mesial point at 0 and the distal one at 8.5 the tooth has a width, which turns its
    // symbol into the check mark.
    Edit::setToothPoint(record, point(1, 8.5f), true, 21, at(1));
    session.setOrthodonticAnalysis(record);
    QApplication::processEvents();
    content = panel.sectionContent();
    EXPECT_EQ(chipOf(content, 21)->chip().symbol, "checkmark");
    // The button is found by its accessible name, and the click must be reported for the active
    // tooth, as "clear 21".
    for (auto* button : content->findChildren<ui::QuorPanelButton*>())
        if (button->accessibleName() == QStringLiteral("Разметить заново"))
            QTest::mouseClick(button, Qt::LeftButton);

    panel.setSection(OrthodonticPanelSection::space);
    QApplication::processEvents();
    content = panel.sectionContent();
    int lineButtons = 0;
    for (auto* button : content->findChildren<ui::QuorPanelButton*>())
        if (button->accessibleName() == QStringLiteral("Разметить линию")) {
            ++lineButtons;
            QTest::mouseClick(button, Qt::LeftButton);
        }
    // One button per jaw, so the line can be started in the lower jaw as well.
    EXPECT_EQ(lineButtons, 2);
    // The exact list also proves that no action was reported twice or out of order.
    EXPECT_EQ(calls, (std::vector<std::string>{"select 21", "clear 21", "line", "line"}));
}

} // namespace
} // namespace quor::orthoview
