// SPDX-License-Identifier: LicenseRef-Quor
// The scans section of the library sidebar: its list, clicks, menu and deletion.
#include "home/ScanListModel.h"
#include "home/ScanRowDelegate.h"
#include "home/SidebarView.h"
#include "library/LibraryStore.h"
#include "scanlibrary/ScanLibraryStore.h"
#include "ui/CancelAsDefault.h"
#include "ui/Palette.h"
#include "ui/QuorButton.h"
#include "ui/QuorBanner.h"
#include "ui/Symbols.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

namespace quor::home {

namespace {

/// The list's plate: a rounded rectangle of white at 5 %.
class ScanPlate : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 11, 11);
        painter.fillPath(path, ui::Palette::white(0.05));
    }
};

} // namespace

// Builds three pages: the empty library, the search without results, and the list. refreshScans()
// picks a page by casting the ListState to an index, so the order in which they are added must
// follow that enum. The scan model must exist before this runs, as the delegate keeps a reference
// to it. The stack is made without a parent; the caller has to place it in a layout or give it
// one.
QWidget* SidebarView::makeScanArea()
{
    m_scanArea = new QStackedWidget;
    auto* openViewer = new ui::QuorButton(QStringLiteral("Открыть ScanView"));
    openViewer->setCompact(true);
    connect(openViewer, &ui::QuorButton::clicked, this,
            [this] { m_store.requestViewerMode(library::ViewerMode::scanViewer); });
    m_scanArea->addWidget(new ui::QuorEmptyState(QStringLiteral("view.3d"), QStringLiteral("Сканов нет"),
                                                 QStringLiteral("Импортируйте STL или PLY"), 14, true, {openViewer}));
    auto* reset = new ui::QuorButton(QStringLiteral("Сбросить поиск"));
    reset->setCompact(true);
    connect(reset, &ui::QuorButton::clicked, this, [this] { setSearch(QString{}); });
    m_scanArea->addWidget(new ui::QuorEmptyState(QStringLiteral("magnifyingglass"), QStringLiteral("Ничего не найдено"),
                                                 QStringLiteral("Проверьте фамилию или название"), 14, true, {reset}));
    auto* page = new QWidget;
    auto* padding = new QVBoxLayout(page);
    padding->setContentsMargins(8, 0, 8, 8);
    auto* plate = new ScanPlate;
    auto* plateLayout = new QVBoxLayout(plate);
    plateLayout->setContentsMargins(0, 0, 0, 8);
    m_scanList = new QListView;
    m_scanList->setObjectName(QStringLiteral("scanList"));
    m_scanList->setModel(m_scanModel);
    // A view does not take ownership of its delegate, so the list is passed as the parent to
    // delete it.
    m_scanList->setItemDelegate(new ScanRowDelegate(*m_scanModel, m_scanList));
    m_scanList->setFrameShape(QFrame::NoFrame);
    m_scanList->setMouseTracking(true);
    m_scanList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_scanList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows still report clicks without selection; opening a scan depends on the clicked signal
    // alone.
    m_scanList->setSelectionMode(QAbstractItemView::NoSelection);
    m_scanList->setAutoFillBackground(false);
    m_scanList->viewport()->setAutoFillBackground(false);
    m_scanList->setStyleSheet(QStringLiteral(
        "QListView { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 2px 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 56); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    m_scanList->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position is in viewport coordinates, so both the row lookup and the mapping to the
    // screen go through the viewport. Over empty space the index is invalid and its row is -1, for
    // which scanRowMenu() gives no menu.
    connect(m_scanList, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
        if (QMenu* menu = scanRowMenu(m_scanList->indexAt(at).row()))
            menu->popup(m_scanList->viewport()->mapToGlobal(at));
    });
    connect(m_scanList, &QListView::clicked, this, [this](const QModelIndex& index) { scanRowClicked(index.row()); });
    plateLayout->addWidget(m_scanList);
    padding->addWidget(plate);
    m_scanArea->addWidget(page);
    return m_scanArea;
}

LibrarySection SidebarView::section() const
{
    return m_sectionSwitch->section();
}

void SidebarView::setSection(LibrarySection section)
{
    m_sectionSwitch->setSection(section);
}

// The order matters: a library without scans is reported as empty even while a search is typed,
// since resetting the search would not help there. Records are asked of the store, rows of the
// model, which the search narrows.
SidebarView::ListState SidebarView::scanListState() const
{
    if (m_scans.records().empty())
        return ListState::emptyLibrary;
    if (m_scanModel->searching() && m_scanModel->rows().empty())
        return ListState::nothingFound;
    return ListState::list;
}

// Has to be called after the records or the search change; the page does not follow them by
// itself.
void SidebarView::refreshScans()
{
    m_scanArea->setCurrentIndex(static_cast<int>(scanListState()));
}

void SidebarView::scanRowClicked(int row)
{
    if (row < 0 || row >= static_cast<int>(m_scanModel->rows().size()))
        return;
    // A copy, so the record stays valid if opening the scan makes the model replace its rows.
    const scans::ScanRecord record = m_scanModel->rows()[static_cast<std::size_t>(row)];
    // The viewer is asked for whatever the opening's outcome: it shows the error then.
    m_scans.openScan(record, [store = &m_store] { store->requestViewerMode(library::ViewerMode::scanViewer); });
}

// Returns null for a row outside the list. Otherwise the menu belongs to the sidebar and deletes
// itself once closed, so the caller shows it and must not keep the pointer.
QMenu* SidebarView::scanRowMenu(int row)
{
    if (row < 0 || row >= static_cast<int>(m_scanModel->rows().size()))
        return nullptr;
    const scans::ScanRecord record = m_scanModel->rows()[static_cast<std::size_t>(row)];
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* remove = menu->addAction(
        QIcon(QPixmap::fromImage(ui::Symbols::image(QStringLiteral("trash"), 13, ui::QuorPalette::danger()))),
        QStringLiteral("Удалить из библиотеки"));
    // Carries the record itself, not the row number, which could mean another scan if the list
    // changes while the menu is open.
    connect(remove, &QAction::triggered, this, [this, record] { setScanPendingDeletion(record); });
    return menu;
}

// Stores the record and asks for confirmation; nothing is deleted until the dialog finishes.
// Passing none only drops the pending record and shows no dialog.
void SidebarView::setScanPendingDeletion(std::optional<scans::ScanRecord> record)
{
    m_scanPendingDeletion = std::move(record);
    if (!m_scanPendingDeletion)
        return;
    // The number of attachments chooses the wording: with 2 the text names 2 links to CT that go
    // along with the scan, with 0 it speaks only of the library's copy.
    const std::size_t links = m_scanPendingDeletion->attachments.size();
    auto* dialog = new QMessageBox(QMessageBox::Warning, QStringLiteral("Удалить скан из библиотеки?"),
                                   QStringLiteral("Удалить скан из библиотеки?"), QMessageBox::NoButton, this);
    dialog->setObjectName(QStringLiteral("scanDeletion"));
    dialog->setInformativeText(links > 0 ? QStringLiteral("Будут удалены скан и ") + QString::number(links) +
                                               QStringLiteral(" связей с КТ. Исследования КТ не затрагиваются.")
                                         : QStringLiteral("Будет удалена копия скана из библиотеки Quor."));
    QPushButton* remove = dialog->addButton(QStringLiteral("Удалить скан"), QMessageBox::DestructiveRole);
    ui::addCancelAsDefault(*dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the outcome arrives here. The pending record is taken out first,
    // whichever button was pressed, which leaves none behind after a cancel.
    connect(dialog, &QMessageBox::finished, this, [this, dialog, remove] {
        std::optional<scans::ScanRecord> pending = std::move(m_scanPendingDeletion);
        // Needed after the move: a moved-from optional still counts as holding a value.
        m_scanPendingDeletion.reset();
        // Comparing with the one deleting button means that Cancel, Escape and closing the window
        // all leave the scan alone.
        if (dialog->clickedButton() != remove || !pending)
            return;
        const auto deleted = m_scans.deleteScan(*pending);
        if (deleted)
            return;
        // A failed deletion is told: the scan may be gone in part or still be there.
        auto* alert = new QMessageBox(QMessageBox::Critical, QStringLiteral("Не удалось удалить скан"),
                                      QStringLiteral("Не удалось удалить скан"), QMessageBox::NoButton, this);
        alert->setObjectName(QStringLiteral("scanDeletionError"));
        alert->setInformativeText(QString::fromStdString(deleted.error()));
        alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->open();
    });
    dialog->open();
}

// Shows the store's notice once at a time. The object name set below is what the search for an
// open alert relies on, so repeated calls do not stack up boxes.
void SidebarView::showScanNotice()
{
    const std::optional<std::string>& notice = m_scans.libraryNotice();
    if (!notice || findChild<QMessageBox*>(QStringLiteral("scanLibraryNotice")))
        return;
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Библиотека сканов"),
                                  QStringLiteral("Библиотека сканов"), QMessageBox::NoButton, this);
    alert->setObjectName(QStringLiteral("scanLibraryNotice"));
    alert->setInformativeText(QString::fromStdString(*notice));
    alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // The notice is cleared only when the alert is dismissed; otherwise the next call would show
    // the same text again.
    connect(alert, &QMessageBox::finished, this, [this] { m_scans.clearLibraryNotice(); });
    alert->open();
}

} // namespace quor::home
