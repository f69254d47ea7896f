// SPDX-License-Identifier: LicenseRef-Quor
// The dock panel in which the doctor reads and writes the tooth notes of a series.
#pragma once

#include "teeth/ToothLabel.h"
#include "teeth/ToothNote.h"
#include "teeth/ToothNotesDocument.h"
#include "ui/Glass.h"
#include "workspace/teeth/ToothNotesPanelRules.h"

#include <QtCore/QUuid>

#include <functional>
#include <memory>
#include <cstddef>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quor::ui {
class QuorButton;
class QuorMenuButton;
}

namespace quor::workspace {

class ToothNoteEditor;

/// What the panel asks of the workspace.
struct ToothNotesPanelActions {
    std::function<void()> retryNumbering;
    /// Moves the workspace to the tooth, restoring the pinned view when one is given.
    std::function<void(const teeth::ToothLabel&, const std::optional<teeth::ToothNoteSlice>&)> select;
    /// The pinned-view record of the current MPR view.
    std::function<teeth::ToothNoteSlice()> capture;
};

/// The notes panel on medium glass: "Заметки" with the number of notes, the "Выбрать
/// зуб" menu and the collapse button; unless collapsed, the numbering progress, the
/// "no teeth" row, the selected tooth's editor with its slice buttons or a prompt,
/// then every note in FDI order (orphans with their "Привязать к зубу" menu); and
/// while the last save failed, "Изменения не сохранены" with "Повторить". 236 points
/// wide collapsed, 376 expanded. Owns no data: notes change only through the document
/// and the editor; it follows the document's changes. Main thread.
class ToothNotesPanel : public ui::QuorGlass {
    Q_OBJECT
public:
    ToothNotesPanel(std::shared_ptr<teeth::ToothNotesDocument> notes, ToothNotesPanelActions actions,
                    QWidget* parent = nullptr);
    ~ToothNotesPanel() override;

    void setLabels(std::vector<teeth::ToothLabel> labels);
    void setSelectedID(const std::optional<core::Uuid>& id);
    void setCollapsed(bool collapsed);
    bool collapsed() const { return m_collapsed; }
    /// Handed to the editor, which takes the focus whenever the value changes.
    void setFocusRequest(const QUuid& token);
    void setNumbering(bool numbering);

    NotesPanelStatus status() const;
    /// The panel's fixed width and the height its rows need at that width (wrapped
    /// lines included, which a plain size hint leaves out).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    /// The width is fixed, so the height is too: the layouts above must not ask for the
    /// rows' height at another width (the prompt then fitted one line and was cut).
    bool hasHeightForWidth() const override { return false; }
    /// The embedded editor of the selected tooth, if shown.
    ToothNoteEditor* editor() const { return m_editor; }
    const std::optional<core::Uuid>& expandedOrphan() const { return m_expandedOrphan; }
    /// Presses the row of the note `noteID` (as a click on it does).
    void pressNoteRow(const core::Uuid& noteID);
    /// Rebuilds from the fields and the document now (otherwise done on the next turn).
    void refresh();

signals:
    /// The collapse button inverted `collapsed`.
    void collapsedChanged(bool collapsed);

private:
    /// What one section shows; the section is rebuilt only when this changes, so that
    /// typing a note (each keystroke changes the document) leaves the editor in place
    /// with its focus.
    struct SectionKeys {
        bool collapsed = false;
        std::size_t noteCount = 0;
        std::vector<teeth::ToothLabel> labels;
        NotesPanelStatus status = NotesPanelStatus::prompt;
        std::optional<teeth::ToothLabel> selected;
        bool noteExists = false;
        bool notePinned = false;
        std::vector<teeth::ToothNote> notes;
        std::optional<core::Uuid> expandedOrphan;
        bool saveError = false;
    };

    SectionKeys currentKeys() const;
    void scheduleRefresh();
    void buildHeader();
    void buildStatus();
    void buildFailure();
    void buildSliceControls();
    void buildNotesList();
    ui::QuorMenuButton* toothMenu(const QString& title, QWidget* parent,
                                  const std::function<void(const teeth::ToothLabel&)>& choose,
                                  const std::function<bool(const teeth::ToothLabel&)>& enabled);

    std::shared_ptr<teeth::ToothNotesDocument> m_document;
    ToothNotesPanelActions m_actions;
    std::vector<teeth::ToothLabel> m_labels;
    std::optional<core::Uuid> m_selectedID;
    bool m_collapsed = false;
    QUuid m_focusRequest;
    bool m_numbering = false;
    std::optional<core::Uuid> m_expandedOrphan;
    int m_observer = 0;
    bool m_refreshPending = false;

    std::optional<SectionKeys> m_built;
    QVBoxLayout* m_column = nullptr;
    /// One host per section, in the column's order; a section's content is replaced
    /// inside its host.
    QWidget* m_headerHost = nullptr;
    QWidget* m_statusHost = nullptr;
    QWidget* m_sliceHost = nullptr;
    QWidget* m_listHost = nullptr;
    QWidget* m_failureHost = nullptr;
    QWidget* m_header = nullptr;
    QWidget* m_status = nullptr;
    QWidget* m_slice = nullptr;
    QWidget* m_list = nullptr;
    QWidget* m_failure = nullptr;
    ToothNoteEditor* m_editor = nullptr;
};

} // namespace quor::workspace
