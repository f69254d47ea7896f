// SPDX-License-Identifier: LicenseRef-Quor
#include "home/WhatsNew.h"

#include "ui/QuorLinkButton.h"

#include <QtWidgets/QLabel>
#include <gtest/gtest.h>

namespace quor::home {
namespace {

TEST(WhatsNewTest, OneNoteOpensAtATimeAndCollapsingForgetsIt)
{
    WhatsNewState state;
    state.toggle();
    EXPECT_TRUE(state.isExpanded);
    state.clickItem("scanview");
    EXPECT_TRUE(state.isOpen("scanview"));
    state.clickItem("cephview-templates"); // opening a second closes the first
    EXPECT_FALSE(state.isOpen("scanview"));
    EXPECT_TRUE(state.isOpen("cephview-templates"));
    state.clickItem("cephview-templates"); // the open one closes
    EXPECT_FALSE(state.expandedItemID);

    state.clickItem("scanview");
    state.toggle();
    state.toggle();
    EXPECT_TRUE(state.isExpanded);
    EXPECT_FALSE(state.expandedItemID); // expanded again with every note closed
}

TEST(WhatsNewTest, TheSectionShowsTheNotesOnlyWhileExpandedAndTheOpenNoteText)
{
    ASSERT_EQ(whatsNewItems().size(), 7u);
    EXPECT_EQ(whatsNewItems().front().id, "mpr-miniscrew");
    EXPECT_EQ(whatsNewItems().back().title, "Новый стартовый экран");

    WhatsNewSection section;
    EXPECT_EQ(section.findChild<QWidget*>(QStringLiteral("scanview")), nullptr);
    EXPECT_EQ(section.findChild<QWidget*>(QStringLiteral("whatsNewToggle"))->accessibleName(),
              QStringLiteral("Показать изменения"));

    section.setState({.isExpanded = true, .expandedItemID = "volume-xray"});
    section.setTwoColumns(true);
    for (const WhatsNewItem& item : whatsNewItems())
        EXPECT_NE(section.findChild<QWidget*>(QString::fromStdString(item.id)), nullptr) << item.id;
    const auto texts = section.findChildren<QLabel*>(QStringLiteral("noteText"));
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts.front()->text().toStdString(), whatsNewItems()[3].text);
    EXPECT_TRUE(texts.front()->wordWrap());
    EXPECT_EQ(section.findChild<QWidget*>(QStringLiteral("whatsNewToggle"))->accessibleName(),
              QStringLiteral("Скрыть изменения"));

    section.setState({.isExpanded = true, .expandedItemID = "no-such-note"});
    EXPECT_TRUE(section.findChildren<QLabel*>(QStringLiteral("noteText")).isEmpty());
}

} // namespace
} // namespace quor::home
