// SPDX-License-Identifier: LicenseRef-Quor
// The selected tooth's note in the toolbar: a chip, and the small editor shown instead.
#pragma once

#include "teeth/ToothLabel.h"
#include "teeth/ToothNotesDocument.h"
#include "ui/Glass.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace quor::ui {
class QuorButton;
}

namespace quor::workspace {

class ToothNoteEditor;

/// A chip with the pencil symbol and the beginning of the tooth's note (two lines at
/// most, cut with an ellipsis), as wide as its content up to 300 points. A click calls
/// `openEditor` with the label's id. Follows the document. Main thread.
class ToolbarToothNote : public QWidget {
    Q_OBJECT
public:
    ToolbarToothNote(std::shared_ptr<teeth::ToothNotesDocument> notes, teeth::ToothLabel label,
                     std::function<void(const core::Uuid&)> openEditor, QWidget* parent = nullptr);
    ~ToolbarToothNote() override;

    /// The note's text ("" without a note).
    QString noteText() const;
    /// The shown lines: at most two, the second ending in "…" when the text goes on.
    QStringList shownLines() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void noteChanged();

    std::shared_ptr<teeth::ToothNotesDocument> m_document;
    teeth::ToothLabel m_label;
    std::function<void(const core::Uuid&)> m_openEditor;
    int m_observer = 0;
};

/// The toolbar's note editor on medium glass, 326 points wide: "Заметка к зубу N" with
/// "Готово" (disabled while the last save failed), the note text editor in its toolbar
/// style taking the focus, and after a failed save "Не удалось сохранить" with
/// "Повторить". Main thread.
class ToolbarToothNoteEditor : public ui::QuorGlass {
    Q_OBJECT
public:
    ToolbarToothNoteEditor(std::shared_ptr<teeth::ToothNotesDocument> notes, teeth::ToothLabel label,
                           std::function<void()> close, QWidget* parent = nullptr);
    ~ToolbarToothNoteEditor() override;

    ToothNoteEditor* editor() const { return m_editor; }
    ui::QuorButton* doneButton() const { return m_done; }
    /// Whether the retry row is shown.
    bool showsRetry() const;
    /// Presses "Повторить".
    void retry();

private:
    void documentChanged();

    std::shared_ptr<teeth::ToothNotesDocument> m_document;
    ToothNoteEditor* m_editor = nullptr;
    ui::QuorButton* m_done = nullptr;
    QWidget* m_retryRow = nullptr;
    int m_observer = 0;
};

} // namespace quor::workspace
