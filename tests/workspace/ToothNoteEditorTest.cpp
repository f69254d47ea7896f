// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/teeth/ToothNoteEditor.h"

#include "support/TempDir.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMimeData>

#include <gtest/gtest.h>

namespace quor::workspace {
namespace {

using teeth::ToothLabel;
using teeth::ToothNotesDocument;

// Follows a note's text between an editor and the document, first through `ToothNoteEditing` alone
// and then through the `ToothNoteEditor` widget built for the same job. Text committed on the
// editing side creates, changes or removes the note, and a change made in the document comes back
// to the editor. The widget tests call `settleEditor` before checking most results, since an edit
// may pass through the event queue. The fixture keeps the bytes of each write, so a test can count
// saves.
ToothLabel noteTooth(std::int64_t fdi)
{
    ToothLabel label;
    label.id = core::Uuid::random();
    label.fdi = fdi;
    label.centroidMM = {1, 2, 3};
    return label;
}

/// A notes document whose writes are counted instead of reaching a disk.
struct EditorNotes {
    quor::test::TempDir dir;
    std::shared_ptr<ToothNotesDocument> document = *ToothNotesDocument::load(dir / "series.notes.json");
    std::vector<std::string> written;
    EditorNotes()
    {
        // The lambda writes into this object's `written`, so the fixture must not be copied or
        // moved while the document is in use.
        document->setWriter([this](const std::filesystem::path&, const std::string& bytes) {
            written.push_back(bytes);
            return true;
        });
    }
};

TEST(ToothNoteEditingTest, EmptyingRemovesTheNoteAndTypingBringsItBackWithItsId)
{
    EditorNotes notes;
    const ToothLabel label = noteTooth(36);
    ToothNoteEditing editing(notes.document, label);
    EXPECT_EQ(editing.documentText(), "");
    EXPECT_EQ(editing.accessibleName(), "Заметка к зубу 36");

    editing.commit("к");
    ASSERT_NE(notes.document->note(label.id), nullptr);
    const core::Uuid id = notes.document->note(label.id)->id;
    EXPECT_EQ(notes.written.size(), 1u);

    // Empty text removes the note from the document, but `editing` keeps it aside as the cleared
    // note. That is where the next commit finds the old id.
    editing.commit("");
    EXPECT_EQ(notes.document->note(label.id), nullptr);
    ASSERT_TRUE(editing.clearedNote().has_value());
    EXPECT_EQ(editing.clearedNote()->text, "к");

    editing.commit("кариес");
    ASSERT_NE(notes.document->note(label.id), nullptr);
    EXPECT_EQ(notes.document->note(label.id)->id, id);
    EXPECT_EQ(notes.document->note(label.id)->text, "кариес");
    // One write each for creating, removing and bringing back the note.
    EXPECT_EQ(notes.written.size(), 3u);

    editing.detach();
    // Before `detach()` this commit would have removed the note; now it must do nothing.
    editing.commit("");
    EXPECT_NE(notes.document->note(label.id), nullptr);
}

TEST(ToothNoteEditingTest, DocumentTextReplacesOnlyADifferentText)
{
    EditorNotes notes;
    const ToothLabel label = noteTooth(11);
    ToothNoteEditing editing(notes.document, label);
    editing.commit("й"); // composed
    editing.commit("");
    ASSERT_TRUE(editing.clearedNote().has_value());
    // Equal texts need no replacement, and the cleared note must survive the call, or typing again
    // would start a note with a new id.
    EXPECT_FALSE(editing.takeDocumentText(""));
    EXPECT_TRUE(editing.clearedNote().has_value());

    // This goes past `editing`, whose last commit was empty. The comparison below is therefore
    // with the document's present text.
    notes.document->upsert("й", label, std::nullopt);
    // The same letter decomposed (и + combining breve) is the same text.
    EXPECT_FALSE(editing.takeDocumentText("\xD0\xB8\xCC\x86"));
    // A real difference returns true and also forgets the cleared note.
    EXPECT_TRUE(editing.takeDocumentText("другое"));
    EXPECT_FALSE(editing.clearedNote().has_value());
}

void settleEditor()
{
    QCoreApplication::processEvents();
    // The second pass picks up events that were posted while the first one ran.
    QCoreApplication::processEvents();
}

TEST(ToothNoteEditorTest, EditsUndoAndOutsideChangesReachTheDocument)
{
    EditorNotes notes;
    const ToothLabel label = noteTooth(47);
    ToothNoteEditor editor(notes.document, label, false);
    EXPECT_EQ(editor.accessibleName(), QStringLiteral("Заметка к зубу 47"));
    EXPECT_TRUE(editor.toPlainText().isEmpty());

    editor.insertPlainText(QStringLiteral("скол"));
    settleEditor();
    ASSERT_NE(notes.document->note(label.id), nullptr);
    const core::Uuid id = notes.document->note(label.id)->id;
    EXPECT_EQ(notes.document->note(label.id)->text, "скол");

    editor.selectAll();
    // `textCursor()` returns a copy, but it carries the selection and edits the same text
    // document, so the removal lands on the undo stack.
    editor.textCursor().removeSelectedText();
    settleEditor();
    EXPECT_EQ(notes.document->note(label.id), nullptr);
    editor.undo();
    settleEditor();
    ASSERT_NE(notes.document->note(label.id), nullptr);
    EXPECT_EQ(notes.document->note(label.id)->id, id);
    EXPECT_EQ(notes.document->note(label.id)->text, "скол");

    // Another editor of the same noteTooth changes the note: this one follows and drops
    // its own history.
    notes.document->upsert("скол эмали", label, std::nullopt);
    settleEditor();
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("скол эмали"));
    // With the history kept, an undo here could write the old text over the change made elsewhere.
    EXPECT_FALSE(editor.document()->isUndoAvailable());
}

/// Reaches the editor's paste handler without the system clipboard.
struct PastingEditor : ToothNoteEditor {
    using ToothNoteEditor::ToothNoteEditor;
    void paste(const QMimeData& mime) { insertFromMimeData(&mime); }
};

TEST(ToothNoteEditorTest, PasteIsPlainAndToolbarHeightFollowsTheText)
{
    EditorNotes notes;
    const ToothLabel label = noteTooth(21);
    PastingEditor editor(notes.document, label, true);
    QMimeData mime;
    mime.setHtml(QStringLiteral("<b>жирный</b> шрифт"));
    // Both forms are offered, so the result shows which one the editor takes.
    mime.setText(QStringLiteral("жирный шрифт"));
    editor.paste(mime);
    settleEditor();
    EXPECT_EQ(notes.document->note(label.id)->text, "жирный шрифт");
    notes.document->upsert("", label, std::nullopt);
    settleEditor();

    EXPECT_FALSE(editor.fittedHeight(0).has_value());
    // 32 is the height of an empty note, and 100 is where growth stops, reached below with 40 line
    // breaks. After each `upsert` the height is read without settling, so it must already follow
    // the new text.
    EXPECT_EQ(editor.fittedHeight(200), 32);
    notes.document->upsert(std::string(40, '\n'), label, std::nullopt);
    EXPECT_EQ(editor.fittedHeight(200), 100);
    notes.document->upsert("a\nb", label, std::nullopt);
    const int twoLines = *editor.fittedHeight(200);
    notes.document->upsert("a\nb\n", label, std::nullopt);
    EXPECT_GT(*editor.fittedHeight(200), twoLines) << "a closing line break adds a line";

    ToothNoteEditor panel(notes.document, label, false);
    // Only an editor built with `true` fits its height to the text; the others report none at any
    // width.
    EXPECT_FALSE(panel.fittedHeight(200).has_value());
}

} // namespace
} // namespace quor::workspace
