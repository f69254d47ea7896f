// SPDX-License-Identifier: LicenseRef-Quor
// The library sidebar: header, search and sort, the CT list and the loading row.
#pragma once

#include "home/LibraryGroups.h"
#include "home/LibrarySectionSwitch.h"
#include "scans/ScanRecord.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <string>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QListView;
class QMenu;
class QStackedWidget;

namespace quor::library {
class InboxSwitch;
class LibraryStore;
}

namespace quor::scanlibrary {
class ScanLibraryStore;
}

namespace quor::ui {
class QuorSearchField;
}

namespace quor::home {

class PinnedHeader;
class ScanListModel;
class SidebarListModel;

/// The sidebar over the app-wide store and the scan library. It follows the
/// stores' patients, scans and loading state by their signals; its lists are
/// lazily painted models/views, re-derived as the user types (cheap enough for
/// thousands of patients to stay within a frame). One search serves both
/// sections. Main thread.
class SidebarView : public QWidget {
    Q_OBJECT
public:
    /// `inbox`, when given, adds "Отправить коллеге…" to the study menus while it is on.
    /// `scans` is the scan library (the program's shared one when none is given).
    explicit SidebarView(library::LibraryStore& store, library::InboxSwitch* inbox = nullptr,
                         scanlibrary::ScanLibraryStore* scans = nullptr, QWidget* parent = nullptr);

    /// Which of the list area's states is shown.
    enum class ListState { emptyLibrary, nothingFound, list };
    ListState listState() const;
    /// The same for the scans section ("Сканов нет", "Ничего не найдено", the list).
    ListState scanListState() const;
    LibrarySection section() const;
    void setSection(LibrarySection section);
    LibrarySectionSwitch& sectionSwitch() const { return *m_sectionSwitch; }
    ScanListModel& scanModel() const { return *m_scanModel; }
    QListView& scanListView() const { return *m_scanList; }
    /// A click on a scan row: opens the scan, then asks for the scan viewer.
    void scanRowClicked(int row);
    /// The scan row's menu ("Удалить из библиотеки"), not yet shown.
    QMenu* scanRowMenu(int row);
    /// Asks whether to delete a scan; confirming deletes it and shows a failure.
    void setScanPendingDeletion(std::optional<scans::ScanRecord> record);
    const std::optional<scans::ScanRecord>& scanPendingDeletion() const { return m_scanPendingDeletion; }
    /// Puts the inbox button at the end of the section row (the program's; none in tests).
    void setInboxButton(QWidget* button);
    /// Builds the send panel of a study (the program's; none in tests, which leaves the
    /// send entry disabled): the study, its patient's stored name, and the close action.
    using SendPanelFactory = std::function<QWidget*(const dicom::DicomStudyPtr& study, const std::string& patientName,
                                                    std::function<void()> close)>;
    void setSendPanelFactory(SendPanelFactory factory) { m_sendPanelFactory = std::move(factory); }
    /// Opens the send popover of a row's study at that row (the send entry's action);
    /// another row's popover closes first.
    void openSendPanel(int row);
    /// The open send popover; null when none is open.
    QWidget* sendPopover() const { return m_sendPopover; }
    /// Puts the inbox lists (arrivals, then departures) under the header, above the list area.
    void setInboxLists(QWidget* arrivals, QWidget* departures);
    /// The text the library count shows: CT patients plus scans.
    QString countText() const;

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
    void refreshScans();
    void showScanNotice();
    QWidget* makeScanArea();

    library::LibraryStore& m_store;
    library::InboxSwitch* m_inbox;
    scanlibrary::ScanLibraryStore& m_scans;
    SidebarListModel* m_model;
    QLabel* m_count;
    ui::QuorSearchField* m_search;
    QStackedWidget* m_area;
    QStackedWidget* m_sections = nullptr;
    LibrarySectionSwitch* m_sectionSwitch = nullptr;
    QHBoxLayout* m_sectionRow = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_headerRule = nullptr;
    SendPanelFactory m_sendPanelFactory;
    QPointer<QWidget> m_sendPopover;
    QWidget* m_sortButton = nullptr;
    ScanListModel* m_scanModel = nullptr;
    QStackedWidget* m_scanArea = nullptr;
    QListView* m_scanList = nullptr;
    std::optional<scans::ScanRecord> m_scanPendingDeletion;
    QListView* m_list;
    QWidget* m_loading;
    QLabel* m_loadingMessage;
    QLabel* m_loadingPercent;
    QWidget* m_loadingBar;
    dicom::DicomStudyPtr m_studyPendingDeletion;
    PinnedHeader* m_pinnedHeader = nullptr;
};

} // namespace quor::home
