// SPDX-License-Identifier: LicenseRef-Quor
// The plain-text editor of one tooth's note, writing every edit through at once.
#pragma once

#include "workspace/teeth/ToothNoteEditing.h"

#include <QtCore/QUuid>
#include <QtWidgets/QPlainTextEdit>

namespace quor::workspace {

/// Edits the note of `label` in `notes`: shows the note's text, commits each edit,
/// undo and redo at once (`ToothNoteEditing`), and keeps its own undo history, apart
/// from the viewer mode's. Follows the document: when the note changed elsewhere the
/// text is replaced and the history dropped. Takes the keyboard focus when first shown
/// and whenever `requestFocus` gets a new token. The toolbar style (`fitsToolbar`) has a
/// 14 pt font, no side inset, an accent caret and a height fitted to the text between
/// 32 and 100 points; the panel style a 16 pt font and 4 pt side insets. Main thread.
class ToothNoteEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    ToothNoteEditor(std::shared_ptr<teeth::ToothNotesDocument> notes, teeth::ToothLabel label, bool fitsToolbar,
                    QWidget* parent = nullptr);
    ~ToothNoteEditor() override;

    const ToothNoteEditing& editing() const { return m_editing; }
    /// Takes the focus when `token` differs from the last one acted on.
    void requestFocus(const QUuid& token);
    /// Re-reads the document (also run on each change of it).
    void syncFromDocument();
    /// The toolbar style's height for `width`: the note's text plus one line, between
    /// 32 and 100 points. Nothing in the panel style or for a width of 0 or less.
    std::optional<int> fittedHeight(int width) const;

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void focusIfNeeded();

    ToothNoteEditing m_editing;
    bool m_fitsToolbar;
    int m_observer = 0;
    bool m_replacing = false;
    std::optional<QUuid> m_request;
    bool m_needsFocus = true;
};

} // namespace quor::workspace
