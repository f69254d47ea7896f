// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/teeth/ToothNotesPanel.h"

#include "support/TempDir.h"
#include "ui/QuorButton.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "workspace/teeth/ToothNoteEditor.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

namespace quor::workspace {
namespace {

using teeth::ToothLabel;
using teeth::ToothNote;
using teeth::ToothNoteSlice;
using teeth::ToothNotesDocument;
using Rules = ToothNotesPanelRules;

// Tests the notes panel in two layers: first `ToothNotesPanelRules`, plain functions over lists of
// labels and notes, then a `ToothNotesPanel` over a document. In the second layer the fixture
// supplies the disk result and the workspace actions, and records each tooth selection the panel
// asks for. A test changes the panel or the document, calls `refresh()` where the panel has to be
// told, then `settle()`, and looks child widgets up by object name or title.
ToothLabel panelTooth(std::int64_t fdi)
{
    ToothLabel label;
    label.id = core::Uuid::random();
    label.fdi = fdi;
    label.centroidMM = {double(fdi), 0, 0};
    return label;
}

// The link is taken as given and no document checks it, so a test can build a note whose label
// does not exist.
ToothNote note(std::int64_t fdi, std::optional<core::Uuid> labelID, std::string text)
{
    return ToothNote{core::Uuid::random(), labelID, fdi, {double(fdi), 0, 0}, std::move(text), std::nullopt};
}

TEST(ToothNotesPanelRulesTest, OrdersAreStableByNumber)
{
    // The two labels numbered 11 sit at positions 1 and 3 and must keep that order, so the result
    // is positions 1, 3, 0, 2. Their ids are random and cannot settle the tie reliably.
    const std::vector<ToothLabel> labels{panelTooth(21), panelTooth(11), panelTooth(48), panelTooth(11)};
    const auto teeth = Rules::toothOrder(labels);
    EXPECT_EQ(teeth[0].id, labels[1].id);
    EXPECT_EQ(teeth[1].id, labels[3].id);
    EXPECT_EQ(teeth[2].id, labels[0].id);
    EXPECT_EQ(teeth[3].id, labels[2].id);

    const std::vector<ToothNote> notes{note(36, {}, "b"), note(12, {}, "a"), note(36, {}, "c")};
    const auto ordered = Rules::noteOrder(notes);
    EXPECT_EQ(ordered[0].text, "a");
    EXPECT_EQ(ordered[1].text, "b");
    EXPECT_EQ(ordered[2].text, "c");
}

TEST(ToothNotesPanelRulesTest, StatusLinksAndExpansion)
{
    const std::vector<ToothLabel> labels{panelTooth(11), panelTooth(21)};
    const auto selected = Rules::selectedLabel(labels, labels[1].id);
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->fdi, 21);
    EXPECT_FALSE(Rules::selectedLabel(labels, core::Uuid::random()));
    EXPECT_FALSE(Rules::selectedLabel(labels, std::nullopt));

    // The order of the checks shows here: running numbering wins over a valid selection, and an
    // empty label list wins over a selection that is still set. Only then does the selection
    // choose between editor and prompt.
    EXPECT_EQ(Rules::status(true, labels, selected), NotesPanelStatus::numbering);
    EXPECT_EQ(Rules::status(false, {}, selected), NotesPanelStatus::noTeeth);
    EXPECT_EQ(Rules::status(false, labels, selected), NotesPanelStatus::editor);
    EXPECT_EQ(Rules::status(false, labels, std::nullopt), NotesPanelStatus::prompt);

    const std::vector<ToothNote> notes{note(11, labels[0].id, "a"), note(31, core::Uuid::random(), "b")};
    EXPECT_EQ(Rules::linkedLabel(notes[0], labels)->id, labels[0].id);
    EXPECT_FALSE(Rules::linkedLabel(notes[1], labels)) << "a label no longer there makes an orphan";
    EXPECT_TRUE(Rules::isTaken(labels[0], notes));
    EXPECT_FALSE(Rules::isTaken(labels[1], notes));

    const core::Uuid a = core::Uuid::random();
    const core::Uuid b = core::Uuid::random();
    // At most one note is expanded: pressing it again closes it, and pressing another one replaces
    // it.
    EXPECT_EQ(Rules::toggledExpansion(std::nullopt, a), a);
    EXPECT_EQ(Rules::toggledExpansion(a, a), std::nullopt);
    EXPECT_EQ(Rules::toggledExpansion(a, b), b);
}

/// A panel over a document whose notes are given, with the workspace's actions recorded.
struct PanelFixture {
    quor::test::TempDir dir;
    std::shared_ptr<ToothNotesDocument> document = *ToothNotesDocument::load(dir / "s.notes.json");
    bool diskWorks = true;
    std::vector<std::pair<ToothLabel, std::optional<ToothNoteSlice>>> selections;
    // Read at the moment the panel asks for the current view, so a test may change it after
    // construction.
    ToothNoteSlice captured;
    // Declared last and so destroyed first, while the document and the members its callbacks use
    // still exist.
    std::unique_ptr<ToothNotesPanel> panel;

    PanelFixture(std::vector<ToothLabel> labels, const std::vector<std::pair<ToothLabel, std::string>>& texts)
    {
        // Set before the first `upsert`, so that the starting notes go through this writer too.
        document->setWriter([this](const std::filesystem::path&, const std::string&) { return diskWorks; });
        for (const auto& [label, text] : texts)
            document->upsert(text, label, std::nullopt);
        captured.crosshair = {1, 2, 3};
        // These callbacks hold `this`, as the writer does, so the fixture must stay at one
        // address.
        panel = std::make_unique<ToothNotesPanel>(
            document, ToothNotesPanelActions{{},
                                             [this](const ToothLabel& l, const std::optional<ToothNoteSlice>& s) {
                                                 selections.emplace_back(l, s);
                                             },
                                             [this] { return captured; }});
        panel->setLabels(std::move(labels));
        panel->refresh();
    }
    void settle() const
    {
        QCoreApplication::processEvents();
        // `processEvents()` does not deliver deferred deletes when called outside an event loop,
        // as here. Without this line, widgets released with `deleteLater()` would still be found
        // as children and the checks for a null result would fail.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST(ToothNotesPanelTest, CollapsedShowsTheHeaderAndAFailedSaveOnly)
{
    const ToothLabel a = panelTooth(11);
    PanelFixture f({a}, {{a, "скол"}});
    EXPECT_EQ(f.panel->width(), 376);
    auto* choose = f.panel->findChild<ui::QuorMenuButton*>(QStringLiteral("chooseTooth"));
    ASSERT_NE(choose, nullptr);
    // The list exists only while the menu is open, so it has to be opened before its items can be
    // read.
    choose->setOpen(true);
    ASSERT_NE(choose->openList(), nullptr);
    ASSERT_EQ(choose->openList()->items().size(), 1);
    choose->openList()->items()[0]->trigger();
    ASSERT_EQ(f.selections.size(), 1u);
    EXPECT_EQ(f.selections[0].first.id, a.id);
    EXPECT_FALSE(f.selections[0].second.has_value()) << "the menu moves to the tooth, not to a note's slice";
    EXPECT_EQ(f.panel->findChild<QLabel*>(QStringLiteral("noteCount"))->text(), QStringLiteral("1"));

    f.panel->setCollapsed(true);
    f.panel->refresh();
    f.settle();
    EXPECT_EQ(f.panel->width(), 236);
    EXPECT_EQ(f.panel->findChild<ui::QuorMenuButton*>(QStringLiteral("chooseTooth")), nullptr);
    EXPECT_EQ(f.panel->findChild<QLabel*>(QStringLiteral("noteText")), nullptr);

    f.diskWorks = false;
    // The failing save happens while the panel is collapsed. The message has to appear in that
    // state too, although the notes and the tooth menu are hidden.
    f.document->save();
    f.panel->refresh();
    f.settle();
    bool failureShown = false;
    // The message is searched for by its text among all labels of the panel.
    for (QLabel* l : f.panel->findChildren<QLabel*>())
        failureShown = failureShown || l->text() == QStringLiteral("Изменения не сохранены");
    EXPECT_TRUE(failureShown);
}

TEST(ToothNotesPanelTest, SelectedToothEditorAndSliceButtons)
{
    const ToothLabel a = panelTooth(11);
    const ToothLabel b = panelTooth(21);
    PanelFixture f({a, b}, {{a, "скол"}});
    EXPECT_EQ(f.panel->status(), NotesPanelStatus::prompt);

    f.panel->setSelectedID(b.id);
    f.panel->refresh();
    ASSERT_NE(f.panel->editor(), nullptr);
    EXPECT_EQ(f.panel->editor()->editing().label().id, b.id);
    // No note yet: no slice buttons; typing creates the note and keeps the same editor.
    ToothNoteEditor* editor = f.panel->editor();
    for (auto* button : f.panel->findChildren<ui::QuorButton*>())
        EXPECT_NE(button->title(), QStringLiteral("Запомнить этот срез"));
    editor->insertPlainText(QStringLiteral("пломба"));
    f.settle();
    EXPECT_EQ(f.panel->editor(), editor);
    ASSERT_NE(f.document->note(b.id), nullptr);

    const core::Uuid noteID = f.document->note(b.id)->id;
    // "Запомнить этот срез" pins the captured view.
    bool pressed = false;
    // The loop goes on through its list of pointers after the click, so the panel may release its
    // buttons only by deferred deletion, which `settle()` completes later. `pressed` catches the
    // case where no button has this title and the loop does nothing.
    for (auto* button : f.panel->findChildren<ui::QuorButton*>())
        if (button->title() == QStringLiteral("Запомнить этот срез")) {
            emit button->clicked();
            pressed = true;
        }
    ASSERT_TRUE(pressed);
    ASSERT_TRUE(f.document->note(b.id)->slice.has_value());
    EXPECT_EQ(*f.document->note(b.id)->slice, f.captured);
    f.settle();

    // Pressing the linked note's row selects its panelTooth with the pinned view.
    f.panel->pressNoteRow(noteID);
    ASSERT_EQ(f.selections.size(), 1u);
    EXPECT_EQ(f.selections[0].first.id, b.id);
    EXPECT_EQ(f.selections[0].second, f.captured);
    EXPECT_NE(f.panel->findChild<QLabel*>(QStringLiteral("pin")), nullptr);

    pressed = false;
    for (auto* button : f.panel->findChildren<ui::QuorButton*>())
        if (button->title() == QStringLiteral("Снять привязку к срезу")) {
            emit button->clicked();
            pressed = true;
        }
    ASSERT_TRUE(pressed);
    EXPECT_FALSE(f.document->note(b.id)->slice.has_value());
}

TEST(ToothNotesPanelTest, OrphansExpandAndAttachToFreeTeeth)
{
    const ToothLabel a = panelTooth(11);
    const ToothLabel b = panelTooth(21);
    const ToothLabel gone = panelTooth(31);
    PanelFixture f({a, b}, {{a, "есть"}, {gone, "сирота"}});
    // Read before `reconcile`, while the note can still be looked up by its old label.
    const core::Uuid orphan = f.document->note(gone.id)->id;
    // `gone` is not in this list, so its note is left without a label and becomes an orphan with
    // the same id.
    f.document->reconcile({a, b});
    f.panel->refresh();
    f.settle();

    f.panel->pressNoteRow(orphan);
    EXPECT_EQ(f.panel->expandedOrphan(), orphan);
    // An orphan has no tooth to move to, so pressing its row only expands or collapses it.
    EXPECT_TRUE(f.selections.empty());
    f.panel->pressNoteRow(orphan);
    EXPECT_EQ(f.panel->expandedOrphan(), std::nullopt);

    auto* attach = f.panel->findChild<ui::QuorMenuButton*>(QStringLiteral("attach"));
    ASSERT_NE(attach, nullptr);
    attach->setOpen(true);
    ASSERT_NE(attach->openList(), nullptr);
    const auto items = attach->openList()->items();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->options().title, QStringLiteral("Зуб 11"));
    EXPECT_FALSE(items[0]->isEnabled()) << "11 has a note";
    EXPECT_TRUE(items[1]->isEnabled());
    // Attaching moves the existing note to tooth 21: it keeps its id and text is not typed anew.
    // The tooth is then selected without a slice, since this note has none.
    items[1]->trigger();
    ASSERT_NE(f.document->note(b.id), nullptr);
    EXPECT_EQ(f.document->note(b.id)->id, orphan);
    ASSERT_EQ(f.selections.size(), 1u);
    EXPECT_EQ(f.selections[0].first.id, b.id);
    EXPECT_FALSE(f.selections[0].second.has_value());
    f.panel->refresh();
    f.settle();
    // No orphan is left, so the menu must go. The `settle()` above is needed for the old button to
    // be really deleted.
    EXPECT_EQ(f.panel->findChild<ui::QuorMenuButton*>(QStringLiteral("attach")), nullptr);
}

} // namespace
} // namespace quor::workspace
