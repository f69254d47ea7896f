// SPDX-License-Identifier: LicenseRef-Quor
#include "home/SidebarView.h"

#include "home/PurposeFooter.h"
#include "home/ScanListModel.h"
#include "home/ScanRowDelegate.h"
#include "home/SidebarListModel.h"
#include "home/SidebarRowDelegate.h"
#include "home/SortMenuButton.h"
#include "library/InboxSwitch.h"
#include "library/LibraryStore.h"
#include "scanlibrary/ScanLibraryStore.h"
#include "ui/CancelAsDefault.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/QuorBanner.h"
#include "ui/QuorButton.h"
#include "ui/QuorPopover.h"
#include "ui/QuorStatus.h"
#include "ui/QuorTextField.h"
#include "ui/Symbols.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>

#include <algorithm>
#include <memory>

namespace quor::home {

namespace {

// The colour goes into a copy of the label's own palette, under the role QLabel draws its text
// with, so the other roles keep their values. The label has no parent yet; the layout it is added
// to gives it one.
QLabel* label(const QString& text, const QFont& font, const QColor& colour)
{
    auto* result = new QLabel(text);
    result->setFont(font);
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, colour);
    result->setPalette(palette);
    return result;
}

/// The list's plate: a rounded rectangle of white at 5 %.
class ListPlate : public QWidget {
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

/// The 3 pt loading bar: a white track and an accent capsule of the progress.
class LoadingBar : public QWidget {
public:
    // The fixed height matches the 3 and the corner radius of 1.5 used while painting; change them
    // together or the ends stop being half circles.
    explicit LoadingBar(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(3); }
    // Keeps the value as given, since the range is enforced only in painting. update() merely
    // schedules a repaint, so a burst of progress signals costs few paints.
    void setProgress(double progress)
    {
        m_progress = progress;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track(rect());
        QPainterPath all;
        all.addRoundedRect(track, 1.5, 1.5);
        painter.fillPath(all, ui::Palette::quorFill());
        QPainterPath done;
        // The fill is clamped to the track but never narrower than 3, which keeps a round dot
        // visible at the start. On a track 200 wide, 0.25 gives 50, 0.0 gives 3 and 1.7 gives 200.
        done.addRoundedRect(QRectF(0, 0, std::max(track.width() * std::clamp(m_progress, 0.0, 1.0), 3.0), 3), 1.5,
                            1.5);
        painter.fillPath(done, ui::Palette::quorAccent());
    }

private:
    double m_progress = 0.0;
};

// The store is the connection's context object, so the connection ends with the store and the
// captured reference is not used after it. The title row and the empty library page each get their
// own button from here.
ui::QuorButton* openButton(library::LibraryStore& store, ui::QuorButtonKind kind)
{
    auto* button = new ui::QuorButton(QStringLiteral("Открыть КТ…"), kind);
    button->setCompact(true);
    QObject::connect(button, &ui::QuorButton::clicked, &store, [&store] { store.openWithPanel(true); });
    return button;
}

} // namespace

/// The header of the group at the top of the list, kept in view while its own
/// row is scrolled away; drawn by the list's delegate.
class PinnedHeader : public QWidget {
public:
    // Mouse events pass through to the viewport below, so clicks, hover and the wheel keep working
    // on the rows the copy covers.
    PinnedHeader(QListView& list, QWidget* parent) : QWidget(parent), m_list(list)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    int row() const { return m_row; }
    // The row is not checked here. It has to be valid in the model's current rows, as both
    // painting and pinnedHeaderTitle() use it as an index.
    void setRow(int row)
    {
        m_row = row;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The panel colour goes down first because this widget lies over rows that the list still
        // draws in the same place.
        painter.fillRect(rect(), ui::Palette::quorPanel());
        // The option carries only the rectangle, in this widget's own coordinates; it has no hover
        // or selected state, so the copy is drawn plain whatever the state of the real row.
        QStyleOptionViewItem option;
        option.rect = rect();
        m_list.itemDelegate()->paint(&painter, option, m_list.model()->index(m_row, 0));
    }

private:
    QListView& m_list;
    int m_row = 0;
};

// Builds the column from top to bottom, then connects the stores, then pulls their current
// contents once. That last step matters because the signals report only later changes. A null scan
// store falls back to the shared one; a null inbox only leaves out the send entry in the row
// menus.
SidebarView::SidebarView(library::LibraryStore& store, library::InboxSwitch* inbox,
                         scanlibrary::ScanLibraryStore* scanStore, QWidget* parent)
    : QWidget(parent), m_store(store), m_inbox(inbox),
      m_scans(scanStore ? *scanStore : scanlibrary::ScanLibraryStore::shared()), m_model(new SidebarListModel(this)),
      m_scanModel(new ScanListModel(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Title row.
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(12, 10, 12, 10);
    titleRow->setSpacing(8);
    titleRow->addWidget(label(QStringLiteral("Библиотека"), ui::uiFont(16, QFont::DemiBold), ui::Palette::quorText()));
    m_count = label(QString{}, ui::uiFont(11, QFont::Normal, true), ui::Palette::quorTextSecondary());
    titleRow->addWidget(m_count);
    titleRow->addStretch();
    auto* open = openButton(store, ui::QuorButtonKind::primary);
    open->setIcon(QStringLiteral("square.and.arrow.down"));
    open->setHelp(QStringLiteral("Папка, архив ZIP, RAR или 7z либо отдельный DICOM-файл"));
    titleRow->addWidget(open);
    column->addLayout(titleRow);

    // Section row.
    auto* sectionRow = new QHBoxLayout;
    sectionRow->setContentsMargins(12, 0, 12, 8);
    sectionRow->setSpacing(8);
    m_sectionSwitch = new LibrarySectionSwitch;
    sectionRow->addWidget(m_sectionSwitch);
    sectionRow->addStretch();
    // The section row and the column are kept as members because setInboxButton() and
    // setInboxLists() add widgets to them after construction.
    m_sectionRow = sectionRow;
    m_column = column;
    column->addLayout(sectionRow);

    // Search row.
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 0, 12, 10);
    searchRow->setSpacing(6);
    m_search = new ui::QuorSearchField(QStringLiteral("Пациент, дата, описание"));
    searchRow->addWidget(m_search, 1);
    // The button reads the order from the model when it asks, and a choice goes through setSort(),
    // so the model remains the one place this view keeps the order.
    m_sortButton = new SortMenuButton([this] { return m_model->sort(); }, [this](LibrarySort sort) { setSort(sort); });
    searchRow->addWidget(m_sortButton);
    column->addLayout(searchRow);
    m_headerRule = new ui::QuorHairline;
    column->addWidget(m_headerRule);

    // List area.
    m_area = new QStackedWidget;
    auto* emptyLibrary = new ui::QuorEmptyState(QStringLiteral("tray"), QStringLiteral("Библиотека пуста"),
                                                QStringLiteral("Папка, ZIP, RAR, 7z или файл .dcm"), 14, true,
                                                {openButton(store, ui::QuorButtonKind::ghost)});
    // Clearing goes through setSearch(), so the field and both models are reset together.
    auto* reset = new ui::QuorButton(QStringLiteral("Сбросить поиск"));
    reset->setCompact(true);
    connect(reset, &ui::QuorButton::clicked, this, [this] { setSearch(QString{}); });
    auto* nothingFound = new ui::QuorEmptyState(QStringLiteral("magnifyingglass"), QStringLiteral("Ничего не найдено"),
                                                QStringLiteral("Проверьте фамилию или дату"), 14, true, {reset});
    auto* listPage = new QWidget;
    auto* listPadding = new QVBoxLayout(listPage);
    listPadding->setContentsMargins(8, 0, 8, 8);
    auto* plate = new ListPlate;
    auto* plateLayout = new QVBoxLayout(plate);
    plateLayout->setContentsMargins(0, 0, 0, 0);
    m_list = new QListView;
    m_list->setModel(m_model);
    // setItemDelegate() does not take ownership; the list as parent is what deletes the delegate.
    m_list->setItemDelegate(new SidebarRowDelegate(*m_model, m_list));
    // Rows may differ in height. With uniform sizes the view would measure one row and use that
    // height for the rest.
    m_list->setUniformItemSizes(false);
    m_list->setFrameShape(QFrame::NoFrame);
    // Without tracking, the view gets move events only while a button is held, and hover would not
    // follow the pointer.
    m_list->setMouseTracking(true);
    // Scrolling by pixels lets a row stand partly above the top edge, which the gradual push in
    // refreshPinnedHeader() depends on.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows keep no selection of their own: it follows the store's selected series.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // The list and its viewport each fill their own background, so both are turned off to let the
    // plate show through.
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    // A slim indicator on the plate, always shown, in place of the platform's trough.
    m_list->setStyleSheet(QStringLiteral(
        "QListView { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 2px 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 56); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QListView::customContextMenuRequested, this, &SidebarView::showRowMenu);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { rowClicked(index.row()); });
    plateLayout->addWidget(m_list);
    // As a child of the viewport, the copy shares the coordinates of visualRect() and indexAt(),
    // so positions need no mapping.
    m_pinnedHeader = new PinnedHeader(*m_list, m_list->viewport());
    m_pinnedHeader->setObjectName(QStringLiteral("pinnedHeader"));
    m_pinnedHeader->hide();
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &SidebarView::refreshPinnedHeader);
    // The range can change without the value, for instance when rows fold or the view is resized,
    // and the rows at the top may then differ.
    connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, &SidebarView::refreshPinnedHeader);
    // The pinned copy names a row by its index, which a rebuild makes stale:
    // hide it at once, and place it again once the list has laid out its rows.
    connect(m_model, &QAbstractItemModel::modelReset, m_pinnedHeader, &QWidget::hide);
    connect(m_model, &QAbstractItemModel::modelReset, this, &SidebarView::refreshPinnedHeader, Qt::QueuedConnection);
    listPadding->addWidget(plate);
    // The page order must follow ListState: refreshList() casts the state straight to a page
    // index, so 0 is the empty library, 1 nothing found and 2 the list.
    m_area->addWidget(emptyLibrary);
    m_area->addWidget(nothingFound);
    m_area->addWidget(listPage);
    m_sections = new QStackedWidget;
    // Page 0 is the CT section and page 1 the scans; the section switch's handler below relies on
    // this order.
    m_sections->addWidget(m_area);
    m_sections->addWidget(makeScanArea());
    column->addWidget(m_sections, 1);

    // Loading row.
    m_loading = new QWidget;
    auto* loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->setContentsMargins(12, 8, 12, 8);
    loadingColumn->setSpacing(6);
    auto* loadingLine = new QHBoxLayout;
    m_loadingMessage = label(QString{}, ui::uiFont(11), ui::Palette::quorTextSecondary());
    m_loadingPercent = label(QString{}, ui::uiFont(11, QFont::Normal, true), ui::Palette::quorTextSecondary());
    loadingLine->addWidget(m_loadingMessage, 1);
    loadingLine->addSpacing(8);
    loadingLine->addWidget(m_loadingPercent);
    loadingColumn->addLayout(loadingLine);
    m_loadingBar = new LoadingBar;
    loadingColumn->addWidget(m_loadingBar);
    column->addWidget(m_loading);

    // Footer.
    column->addWidget(new ui::QuorHairline);
    column->addWidget(new PurposeFooter);

    // Both models are filtered whichever section is visible, so switching sections needs no new
    // search. The models come before the refreshes, because listState() picks its page from the
    // filtered model.
    connect(m_search, &ui::QuorSearchField::textChanged, this, [this](const QString& text) {
        m_model->setSearch(text);
        m_scanModel->setSearch(text);
        refreshList();
        refreshScans();
    });
    // The sort order applies to the CT model alone, so its button is hidden for scans. The search
    // text stays as it is and only the placeholder changes.
    connect(m_sectionSwitch, &LibrarySectionSwitch::sectionChanged, this, [this](LibrarySection section) {
        m_sections->setCurrentIndex(section == LibrarySection::ct ? 0 : 1);
        m_sortButton->setVisible(section == LibrarySection::ct);
        m_search->editor()->setPlaceholderText(section == LibrarySection::ct ? QStringLiteral("Пациент, дата, описание")
                                                                             : QStringLiteral("Пациент, название"));
    });
    // The CT side is refreshed as well, because the total and the section counts include the
    // scans.
    connect(&m_scans, &scanlibrary::ScanLibraryStore::recordsChanged, this, [this] {
        m_scanModel->setRecords(m_scans.records());
        refreshScans();
        refreshList();
    });
    connect(&m_scans, &scanlibrary::ScanLibraryStore::libraryNoticeChanged, this, &SidebarView::showScanNotice);
    m_scanModel->setRecords(m_scans.records());
    refreshScans();
    showScanNotice();
    connect(&store, &library::LibraryStore::patientsChanged, this, [this](const auto& patients) {
        m_model->setPatients(patients);
        refreshList();
    });
    // Loading affects two places: the loading row itself, and the list area, which does not show
    // the empty library page while a load runs.
    connect(&store, &library::LibraryStore::isLoadingChanged, this, [this] {
        refreshList();
        refreshLoading();
    });
    connect(&store, &library::LibraryStore::libraryDeletionErrorChanged, this, &SidebarView::showDeletionError);
    connect(&store, &library::LibraryStore::loadingProgressChanged, this, &SidebarView::refreshLoading);
    connect(&store, &library::LibraryStore::loadingMessageChanged, this, &SidebarView::refreshLoading);
    connect(&store, &library::LibraryStore::selectedSeriesIDChanged, this, &SidebarView::refreshSelection);
    // A reset drops the view's selection and may move the selected series to another row, so the
    // selection is looked up again even though the store's choice has not changed.
    connect(m_model, &QAbstractItemModel::modelReset, this, &SidebarView::refreshSelection);
    m_model->setPatients(store.patients());
    refreshList();
    refreshLoading();
}

// The order of the tests matters. An empty library wins over a search without hits, so an empty
// store with text in the field still shows the empty library. While a load runs with no patients
// and no search, the result is the list, blank above the loading row.
SidebarView::ListState SidebarView::listState() const
{
    if (m_store.patients().empty() && !m_store.isLoading())
        return ListState::emptyLibrary;
    if (m_model->searching() && m_model->empty())
        return ListState::nothingFound;
    return ListState::list;
}

// The models get the text directly, so the filter is up to date on return whether or not the field
// reports the change by its signal.
void SidebarView::setSearch(const QString& search)
{
    m_search->setText(search);
    m_model->setSearch(search);
    m_scanModel->setSearch(search);
    refreshList();
    refreshScans();
}

QString SidebarView::search() const
{
    return m_search->text();
}

void SidebarView::setSort(LibrarySort sort)
{
    m_model->setSort(sort);
    refreshList();
}

// Asks for the explicit hidden flag rather than visibility, which would be false for as long as
// the window itself is not shown.
bool SidebarView::loadingRowShown() const
{
    return !m_loading->isHidden();
}

// The row already ends in a stretch, so a widget added now lands at the far end, away from the
// section switch.
void SidebarView::setInboxButton(QWidget* button)
{
    m_sectionRow->addWidget(button);
}

// Does nothing without a factory, for a row out of range, for a row without a study, or for a
// study outside the library folder, the same condition rowMenu() uses.
void SidebarView::openSendPanel(int row)
{
    if (!m_sendPanelFactory || row < 0 || row >= static_cast<int>(m_model->rows().size()))
        return;
    const dicom::DicomStudyPtr study = m_model->rows()[static_cast<std::size_t>(row)].study;
    if (!study || !study->libraryFolder())
        return;
    if (m_sendPopover)
        m_sendPopover->close();
    // The stored name of the first patient holding this study.
    std::string patientName;
    // Studies are matched by id, not by pointer. If no patient holds the study, the name handed to
    // the panel stays empty.
    for (const dicom::DicomPatientPtr& patient : m_store.patients())
        if (std::ranges::any_of(patient->studies(), [&study](const auto& s) { return s->id() == study->id(); })) {
            patientName = patient->name();
            break;
        }
    // The panel's close action reaches the popover made after it.
    auto holder = std::make_shared<QPointer<ui::QuorPopover>>();
    // Until the popover is stored in the holder, the close action does nothing. The QPointer turns
    // null when the popover is deleted, so a call that comes late does nothing either.
    QWidget* content = m_sendPanelFactory(study, patientName, [holder] {
        if (*holder)
            (*holder)->close();
    });
    auto* popover = new ui::QuorPopover(content, ui::ArrowEdge::trailing);
    *holder = popover;
    m_sendPopover = popover;
    // Hidden by a click elsewhere it goes too, not only when closed.
    connect(popover, &ui::QuorPopover::closed, popover, &QObject::deleteLater);
    // visualRect() is in viewport coordinates; the corner is mapped to the screen for showAt() and
    // the size carries over unchanged.
    const QRect rowRect = m_list->visualRect(m_model->index(row));
    popover->showAt(QRect(m_list->viewport()->mapToGlobal(rowRect.topLeft()), rowRect.size()));
}

void SidebarView::setInboxLists(QWidget* arrivals, QWidget* departures)
{
    // Under the header's rule, above the list area.
    const int after = m_column->indexOf(m_headerRule) + 1;
    // Both go in at the same index, so the one inserted last ends up on top. With the rule at
    // index 3, departures enter at 4, then arrivals enter at 4 and push departures to 5 and the
    // sections to 6.
    m_column->insertWidget(after, departures);
    m_column->insertWidget(after, arrivals);
}

QString SidebarView::countText() const
{
    // Counts the whole of both stores, regardless of the search: 120 patients and 5 scans read
    // 125, even when the list shows two rows.
    return QString::number(m_store.patients().size() + m_scans.records().size());
}

void SidebarView::refreshList()
{
    m_count->setText(countText());
    m_sectionSwitch->setCounts(m_store.patients().size(), m_scans.records().size());
    m_area->setCurrentIndex(static_cast<int>(listState()));
}

void SidebarView::refreshLoading()
{
    m_loading->setVisible(m_store.isLoading());
    m_loadingMessage->setText(QString::fromStdString(m_store.loadingMessage()));
    const double progress = m_store.loadingProgress();
    // The cast cuts off the fraction, so 0.999 reads 99% and 100% appears only once the progress
    // reaches 1.
    m_loadingPercent->setText(QString::number(static_cast<int>(progress * 100)) + u'%');
    // The member is a plain QWidget because LoadingBar is local to this source file. The cast
    // holds as long as the constructor creates that type.
    static_cast<LoadingBar*>(m_loadingBar)->setProgress(progress);
}

void SidebarView::rowClicked(int row)
{
    if (row < 0 || row >= static_cast<int>(m_model->rows().size()))
        return;
    const SidebarRow& clicked = m_model->rows()[static_cast<std::size_t>(row)];
    // The series is tested before the kind, so a patient or study row that carries a series opens
    // it instead of folding.
    if (clicked.series) {
        // Opening may load for a while; the click does not wait, and the row
        // shows as selected once the store selects the series.
        m_store.openSeries(clicked.seriesID());
        return;
    }
    // Group headers fall through here, and a click on them changes nothing.
    if (clicked.kind == SidebarRow::Kind::patient || clicked.kind == SidebarRow::Kind::study)
        m_model->toggleExpanded(clicked.id);
}

std::optional<QString> SidebarView::pinnedHeaderTitle() const
{
    if (m_pinnedHeader->isHidden())
        return std::nullopt;
    // Indexing is valid because a model reset hides the copy first, so a visible copy refers to a
    // row of the current list.
    return m_model->rows()[static_cast<std::size_t>(m_pinnedHeader->row())].title;
}

// Takes the row at the viewport's top edge and walks back to the nearest header, which names the
// group being read. The copy appears only when that header is at least partly scrolled off. Runs
// on scroll and range changes, and queued after a model reset.
void SidebarView::refreshPinnedHeader()
{
    const QModelIndex top = m_list->indexAt(QPoint(4, 0));
    const auto& rows = m_model->rows();
    const auto isHeader = [&rows](int row) { return rows[static_cast<std::size_t>(row)].kind == SidebarRow::Kind::header; };
    // No row at the top, as in an empty list, gives -1, which skips the walk and ends in hiding
    // the copy.
    int header = top.isValid() ? top.row() : -1;
    while (header >= 0 && !isHeader(header))
        --header;
    // No group above, or its own header row stands whole at the top: no copy.
    if (header < 0 || m_list->visualRect(m_model->index(header)).top() >= 0) {
        m_pinnedHeader->hide();
        return;
    }
    const int height = m_list->itemDelegate()->sizeHint(QStyleOptionViewItem(), m_model->index(header)).height();
    // The next group's header pushes this one up and out as it arrives.
    int y = 0;
    // Only rows starting within the copy's height can touch it, so the loop stops at the first one
    // below and stays short in long lists. With a height of 24 and the next header at 10, y
    // becomes -14: the copy's lower edge meets the new header at 10.
    for (int next = top.row() + 1; next < static_cast<int>(rows.size()); ++next) {
        const int nextTop = m_list->visualRect(m_model->index(next)).top();
        if (nextTop >= height)
            break;
        if (isHeader(next)) {
            y = nextTop - height;
            break;
        }
    }
    m_pinnedHeader->setRow(header);
    m_pinnedHeader->setGeometry(0, y, m_list->viewport()->width(), height);
    m_pinnedHeader->show();
    m_pinnedHeader->raise();
}

std::optional<int> SidebarView::selectedRow() const
{
    const std::optional<std::string>& selected = m_store.selectedSeriesID();
    return selected ? m_model->rowOfSeries(*selected) : std::nullopt;
}

// Copies the store's choice into the view. With no series selected, or none of its rows in the
// list, the old highlight is cleared instead of staying on a wrong row.
void SidebarView::refreshSelection()
{
    QItemSelectionModel* selection = m_list->selectionModel();
    const std::optional<int> row = selectedRow();
    if (!row) {
        selection->clearSelection();
        return;
    }
    // NoSelection bars only the user's input; the selection model still accepts this call.
    // ClearAndSelect removes the former row in the same step.
    selection->select(m_model->index(*row), QItemSelectionModel::ClearAndSelect);
}

// The menu is returned unshown and deletes itself when closed. A null result means the row has no
// menu; an index of -1, from a point outside the rows, ends there too.
QMenu* SidebarView::rowMenu(int row)
{
    if (row < 0 || row >= static_cast<int>(m_model->rows().size()))
        return nullptr;
    // Only studies inside the internal library can be deleted from it; a series
    // row stands for its whole study.
    const dicom::DicomStudyPtr study = m_model->rows()[static_cast<std::size_t>(row)].study;
    if (!study || !study->libraryFolder())
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The switch is read each time a menu is built, so turning it on or off shows in the next menu
    // opened.
    if (m_inbox && m_inbox->isOn()) {
        // The program gives the send panel; without it (tests) the entry stays disabled.
        // Drawn in the menu's own text colour: the menu is the platform's, light or dark.
        QAction* send = menu->addAction(
            QIcon(QPixmap::fromImage(ui::Symbols::image(QStringLiteral("paperplane"), 13,
                                                        menu->palette().color(QPalette::WindowText)))),
            QStringLiteral("Отправить коллеге…"));
        send->setEnabled(static_cast<bool>(m_sendPanelFactory));
        connect(send, &QAction::triggered, this, [this, row] { openSendPanel(row); });
    }
    QAction* remove = menu->addAction(
        QIcon(QPixmap::fromImage(ui::Symbols::image(QStringLiteral("trash"), 13, ui::QuorPalette::danger()))),
        QStringLiteral("Удалить из библиотеки"));
    // Captures the study rather than the row, so the entry still means the same study if the list
    // is rebuilt while the menu is open.
    connect(remove, &QAction::triggered, this, [this, study] { setStudyPendingDeletion(study); });
    return menu;
}

// The point arrives in viewport coordinates, so it serves indexAt() directly and is mapped from
// the viewport for the screen. popup() returns at once; the chosen entry acts through its own
// signal.
void SidebarView::showRowMenu(const QPoint& at)
{
    if (QMenu* menu = rowMenu(m_list->indexAt(at).row()))
        menu->popup(m_list->viewport()->mapToGlobal(at));
}

// Nothing is deleted here. The study is held as pending, the dialog opens without blocking, and
// the finished handler decides. Passing null just clears the pending study and asks nothing.
void SidebarView::setStudyPendingDeletion(dicom::DicomStudyPtr study)
{
    m_studyPendingDeletion = std::move(study);
    if (!m_studyPendingDeletion)
        return;
    auto* dialog = new QMessageBox(QMessageBox::Warning, QStringLiteral("Удалить исследование из библиотеки?"),
                                   QStringLiteral("Удалить исследование из библиотеки?"), QMessageBox::NoButton, this);
    dialog->setObjectName(QStringLiteral("studyDeletion"));
    dialog->setInformativeText(QStringLiteral("Будут удалены DICOM-файлы и связанная разметка этой серии. Исходные "
                                              "файлы вне библиотеки Quor не затрагиваются."));
    QPushButton* remove = dialog->addButton(QStringLiteral("Удалить исследование"), QMessageBox::DestructiveRole);
    ui::addCancelAsDefault(*dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The result code is not meaningful for buttons added by text, so the clicked button is
    // compared with the remove button. Both still exist at this point, as the dialog is deleted
    // only after it has closed.
    connect(dialog, &QMessageBox::finished, this, [this, dialog, remove] {
        // Delete first, then clear; Escape or closing the window only clears.
        if (dialog->clickedButton() == remove && m_studyPendingDeletion)
            m_store.deleteStudy(m_studyPendingDeletion);
        m_studyPendingDeletion.reset();
    });
    dialog->open();
}

// Runs on every change of the error, including its clearing, which returns at the first test. The
// lookup by object name keeps a second alert from stacking on an open one, so it must match the
// name set below.
void SidebarView::showDeletionError()
{
    const std::optional<std::string>& error = m_store.libraryDeletionError();
    if (!error || findChild<QMessageBox*>(QStringLiteral("deletionError")))
        return;
    auto* alert = new QMessageBox(QMessageBox::Critical, QStringLiteral("Не удалось полностью удалить исследование"),
                                  QStringLiteral("Не удалось полностью удалить исследование"), QMessageBox::NoButton,
                                  this);
    alert->setObjectName(QStringLiteral("deletionError"));
    alert->setInformativeText(QString::fromStdString(*error));
    alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // However the alert is closed, the store's error is cleared, so a later failure counts as a
    // new one.
    connect(alert, &QMessageBox::finished, this, [this] { m_store.setLibraryDeletionError(std::nullopt); });
    alert->open();
}

} // namespace quor::home
