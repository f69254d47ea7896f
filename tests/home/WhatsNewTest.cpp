// SPDX-License-Identifier: LicenseRef-Quor
#include "home/WhatsNew.h"

#include "ui/QuorLinkButton.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <gtest/gtest.h>

namespace quor::home {
namespace {

// An item click while expanded either moves the single open id or clears it, so two notes can't be
// open together.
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

    // The first toggle folds the section and must drop the open id; the second unfolds it. Were
    // the id kept, the note would reappear open.
    state.clickItem("scanview");
    state.toggle();
    state.toggle();
    EXPECT_TRUE(state.isExpanded);
    EXPECT_FALSE(state.expandedItemID); // expanded again with every note closed
}

// Notes are found by object name, which is the item's id, so changing an id also changes what
// these lookups find.
TEST(WhatsNewTest, TheSectionShowsTheNotesOnlyWhileExpandedAndTheOpenNoteText)
{
    // An assertion, not an expectation: the test later reads the item at index 3, so it must stop
    // here if the list is shorter.
    ASSERT_EQ(whatsNewItems().size(), 7u);
    EXPECT_EQ(whatsNewItems().front().id, "mpr-miniscrew");
    EXPECT_EQ(whatsNewItems().back().title, "Новый стартовый экран");

    WhatsNewSection section;
    EXPECT_EQ(section.findChild<QWidget*>(QStringLiteral("scanview")), nullptr);
    // The accessible name tells what a click would do next, so it reads "show" while folded and
    // "hide" while expanded.
    EXPECT_EQ(section.findChild<QWidget*>(QStringLiteral("whatsNewToggle"))->accessibleName(),
              QStringLiteral("Показать изменения"));

    section.setState({.isExpanded = true, .expandedItemID = "volume-xray"});
    section.setTwoColumns(true);
    // Every note has a cell while expanded, yet only the open one has a noteText label.
    for (const WhatsNewItem& item : whatsNewItems())
        EXPECT_NE(section.findChild<QWidget*>(QString::fromStdString(item.id)), nullptr) << item.id;
    const auto texts = section.findChildren<QLabel*>(QStringLiteral("noteText"));
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts.front()->text().toStdString(), whatsNewItems()[3].text);
    EXPECT_TRUE(texts.front()->wordWrap());
    EXPECT_EQ(section.findChild<QWidget*>(QStringLiteral("whatsNewToggle"))->accessibleName(),
              QStringLiteral("Скрыть изменения"));

    // An unknown id leaves the section expanded with no text. No event loop runs in between, so
    // the previous label must already be out of the widget tree; one merely waiting for
    // deleteLater() would still be found.
    section.setState({.isExpanded = true, .expandedItemID = "no-such-note"});
    EXPECT_TRUE(section.findChildren<QLabel*>(QStringLiteral("noteText")).isEmpty());
}

/// The grid column of a note's cell, or -1 when the note is not laid out.
int noteColumn(const WhatsNewSection& section, const std::string& id)
{
    // The cell's parent owns the grid, so the search goes from the cell up. Returning -1 keeps
    // "not laid out" apart from the valid column 0.
    auto* cell = section.findChild<QWidget*>(QString::fromStdString(id));
    auto* grid = cell ? qobject_cast<QGridLayout*>(cell->parentWidget()->layout()) : nullptr;
    if (!grid)
        return -1;
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(cell), &row, &column, &rows, &columns);
    return column;
}

// The toggle's address is compared, not its text: a rebuilt heading would look alike but be
// another widget.
TEST(WhatsNewTest, AFoldedSectionKeepsItsHeadingAcrossArrangementsAndUnfoldsInTheLatestOne)
{
    WhatsNewSection section;
    const QWidget* toggle = section.findChild<QWidget*>(QStringLiteral("whatsNewToggle"));
    section.setTwoColumns(true);
    // Folded it is its heading alone in either arrangement: the heading is not made again.
    EXPECT_EQ(section.findChild<QWidget*>(QStringLiteral("whatsNewToggle")), toggle);
    EXPECT_TRUE(section.twoColumns());

    // The two-column choice made while folded takes effect only now: item 1 sits beside item 0, in
    // column 1.
    section.setState({.isExpanded = true, .expandedItemID = std::nullopt});
    EXPECT_EQ(noteColumn(section, whatsNewItems()[0].id), 0);
    EXPECT_EQ(noteColumn(section, whatsNewItems()[1].id), 1);

    section.setTwoColumns(false); // unfolded, the notes move into one column at once
    EXPECT_EQ(noteColumn(section, whatsNewItems()[1].id), 0);
}

} // namespace
} // namespace quor::home
