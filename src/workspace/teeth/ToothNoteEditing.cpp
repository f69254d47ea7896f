// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/teeth/ToothNoteEditing.h"

#include <QtCore/QString>

#include <utility>

namespace quor::workspace {

// Mirrors one tooth's note between a text editor and the notes document. Each commit() goes to
// upsert with the last emptied note, which lets a deleted note return with its identity, until
// takeDocumentText() finds a differing document text and drops that copy.
ToothNoteEditing::ToothNoteEditing(std::shared_ptr<teeth::ToothNotesDocument> document, teeth::ToothLabel label)
    : m_document(std::move(document)), m_label(std::move(label))
{
}

std::string ToothNoteEditing::documentText() const
{
    if (!m_document)
        return {};
    const teeth::ToothNote* note = m_document->note(m_label.id);
    return note ? note->text : std::string();
}

bool ToothNoteEditing::takeDocumentText(const std::string& editorText)
{
    // Both sides are composed first: "й" as one code point equals "и" plus a combining breve, so
    // such a difference replaces nothing.
    const QString mine = QString::fromStdString(editorText).normalized(QString::NormalizationForm_C);
    const QString theirs = QString::fromStdString(documentText()).normalized(QString::NormalizationForm_C);
    if (mine == theirs)
        return false;
    m_clearedNote.reset();
    return true;
}

void ToothNoteEditing::commit(const std::string& text)
{
    if (!m_document)
        return;
    // Copied before upsert, while the document still holds the note being emptied.
    if (text.empty())
        if (const teeth::ToothNote* note = m_document->note(m_label.id))
            m_clearedNote = *note;
    m_document->upsert(text, m_label, m_clearedNote);
}

std::string ToothNoteEditing::accessibleName() const { return "Заметка к зубу " + std::to_string(m_label.fdi); }

} // namespace quor::workspace
