// SPDX-License-Identifier: LicenseRef-Quor
// What a note text editor does with each edit: the tooth's note follows the typed text.
#pragma once

#include "teeth/ToothLabel.h"
#include "teeth/ToothNote.h"
#include "teeth/ToothNotesDocument.h"

#include <memory>
#include <optional>
#include <string>

namespace quor::workspace {

/// Binds one editor to one tooth of a notes document. Every edit (typing, deleting,
/// undo, redo) is committed at once: an empty text removes the note and keeps it as
/// the cleared note, so that typing again or undoing brings it back with its id and
/// pinned view. Replacing the editor's text from the document forgets the cleared
/// note. Plain logic for the editor widget; main thread.
class ToothNoteEditing {
public:
    ToothNoteEditing(std::shared_ptr<teeth::ToothNotesDocument> document, teeth::ToothLabel label);

    const teeth::ToothLabel& label() const { return m_label; }
    const std::shared_ptr<teeth::ToothNotesDocument>& document() const { return m_document; }
    /// The tooth's note text in the document ("" without a note).
    std::string documentText() const;
    /// Whether the editor's `text` must be replaced by the document's (texts equal up to
    /// Unicode composition count as the same); forgets the cleared note when so.
    bool takeDocumentText(const std::string& editorText);
    /// Writes the editor's whole `text` into the document.
    void commit(const std::string& text);
    /// Stops writing: later commits reach no document.
    void detach() { m_document.reset(); }
    const std::optional<teeth::ToothNote>& clearedNote() const { return m_clearedNote; }
    /// "Заметка к зубу 36".
    std::string accessibleName() const;

private:
    std::shared_ptr<teeth::ToothNotesDocument> m_document;
    teeth::ToothLabel m_label;
    std::optional<teeth::ToothNote> m_clearedNote;
};

} // namespace quor::workspace
