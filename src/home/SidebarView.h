// SPDX-License-Identifier: LicenseRef-Quor
// The library sidebar: header, search and sort, the CT list and the loading row.
#pragma once

#include "home/LibraryGroups.h"

#include <QtWidgets/QWidget>

class QLabel;
class QListView;
class QMenu;
class QStackedWidget;

namespace quor::library {
class InboxSwitch;
class LibraryStore;
}

namespace quor::ui {
class QuorSearchField;
}

namespace quor::home {

class PinnedHeader;
class SidebarListModel;

/// The sidebar over the app-wide store. It follows the store's patients and
/// loading state by its signals; its list is a lazily painted model/view, and
/// the list is re-derived as the user types (cheap enough for thousands of
/// patients to stay within a frame). Main thread.
class SidebarView : public QWidget {
    Q_OBJECT
public:
    /// `inbox`, when given, adds "Отправить коллеге…" to the study menus while it is on.
    explicit SidebarView(library::LibraryStore& store, library::InboxSwitch* inbox = nullptr,
                         QWidget* parent = nullptr);

    /// Which of the list area's states is shown.
    enum class ListState { emptyLibrary, nothingFound, list };
    ListState listState() const;

    void setSearch(const QString& search);
    QString search() const;
    void setSort(LibrarySort sort);
    SidebarListModel& model() const { return *m_model; }
    QListView& listView() const { return *m_list; }
    bool loadingRowShown() const;

    /// Asks whether to delete a study (the rows' delete command); only this opens
    /// the confirmation. Confirming deletes it through the store; any other end clears it.
    void setStudyPendingDeletion(dicom::DicomStudyPtr study);
    const dicom::DicomStudyPtr& studyPendingDeletion() const { return m_studyPendingDeletion; }
    /// The context menu of a row (not yet shown), or nullptr when the row has none.
    QMenu* rowMenu(int row);
    /// A click on a row: opens the series it stands for, else folds or unfolds a patient.
    void rowClicked(int row);
    /// The row drawn as selected: the one of the store's selected series, if shown.
    std::optional<int> selectedRow() const;
    /// The title of the group header kept at the top while its row is scrolled away.
    std::optional<QString> pinnedHeaderTitle() const;

private:
    void refreshList();
    void refreshLoading();
    void refreshSelection();
    void refreshPinnedHeader();
    void showRowMenu(const QPoint& at);
    void showDeletionError();

    library::LibraryStore& m_store;
    library::InboxSwitch* m_inbox;
    SidebarListModel* m_model;
    QLabel* m_count;
    ui::QuorSearchField* m_search;
    QStackedWidget* m_area;
    QListView* m_list;
    QWidget* m_loading;
    QLabel* m_loadingMessage;
    QLabel* m_loadingPercent;
    QWidget* m_loadingBar;
    dicom::DicomStudyPtr m_studyPendingDeletion;
    PinnedHeader* m_pinnedHeader = nullptr;
};

} // namespace quor::home
