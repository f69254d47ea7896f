// SPDX-License-Identifier: LicenseRef-Quor
#include "scanviewer/ScanViewerSheets.h"

#include "library/LibraryFormatting.h"
#include "library/LibraryStore.h"
#include "scanlibrary/ScanLibraryStore.h"
#include "scanviewer/ScanViewerView.h"
#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/QuorBanner.h"
#include "ui/QuorButton.h"
#include "ui/QuorCloseButton.h"
#include "ui/QuorTextField.h"
#include "ui/ScrollAreaStyle.h"
#include "ui/Symbols.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace quor::scanviewer {

namespace {

// Builds two window-modal sheets: the scan library with its search, and the list of CT series a
// scan can be attached to. Both start from makeSheet, whose column the header and the scrolling
// list are added to, and both use ScanSheetRow for a clickable line that calls back into the
// viewer window. The library sheet rebuilds its body when the search or the records change; the
// attach sheet is filled once. The labels made here ignore their width hint, so a long name cannot
// widen a sheet.
QLabel* label(const QString& text, double size, QFont::Weight weight, const QColor& colour, bool mono = false,
              Qt::TextElideMode elide = Qt::ElideRight)
{
    auto* l = new QLabel;
    l->setFont(ui::uiFont(size, weight, mono));
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, colour);
    l->setPalette(palette);
    l->setText(text);
    l->setMinimumWidth(1);
    // Keeps markup characters in names and titles from being read as formatting.
    l->setTextFormat(Qt::PlainText);
    l->setProperty("elide", static_cast<int>(elide));
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
}

/// The icon tile of a scan row: the symbol on white at 9 %, radius 9, a 1-point outline.
class IconTile : public QWidget {
public:
    IconTile(QString symbol, QWidget* parent = nullptr) : QWidget(parent), m_symbol(std::move(symbol))
    {
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards, so that the outline, 1 wide, lies on whole pixels and is not cut
        // off at the widget's edge.
        const QPainterPath tile = ui::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9);
        painter.fillPath(tile, ui::Palette::white(0.09));
        painter.setPen(QPen(ui::Palette::white(0.07), 1));
        painter.drawPath(tile);
        ui::Symbols::paint(painter, QRectF(rect()), m_symbol, 14, ui::Palette::quorTextTertiary());
    }

private:
    QString m_symbol;
};

/// The rounded card the lists sit on: white at 5 %, radius 11, inset 8.
class ListCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The inset of 8 equals the layout margins set in scrollingColumn, so the rows stay within the
    // painted card.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(ui::roundedRect(QRectF(rect()).adjusted(8, 8, -8, -8), 11), ui::Palette::white(0.05));
    }
};

// Returns the sheet without showing it. It deletes itself on closing, so a pointer to it must not
// be used after that. Its layout has to remain a QVBoxLayout, because header and both sheet
// builders cast sheet->layout() to that type without a check.
QDialog* makeSheet(ScanViewerView& window, QSize minimum)
{
    auto* sheet = new QDialog(&window);
    sheet->setObjectName(QStringLiteral("scanViewerSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setMinimumSize(minimum);
    sheet->resize(minimum);
    sheet->setAutoFillBackground(true);
    QPalette palette = sheet->palette();
    palette.setColor(QPalette::Window, QColor(15, 18, 26));
    sheet->setPalette(palette);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return sheet;
}

// Returns the row so that the caller can append a count, a stretch and buttons; they appear in the
// order they are added.
QHBoxLayout* header(QDialog* sheet, const QString& title)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(8);
    auto* titleLabel = label(title, 16, QFont::DemiBold, ui::Palette::quorText());
    // Replaces the Ignored policy set by label, under which the title would claim no width of its
    // own beside the stretch.
    titleLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(titleLabel);
    static_cast<QVBoxLayout*>(sheet->layout())->addLayout(row);
    return row;
}

// Rejecting also frees the sheet, because makeSheet sets WA_DeleteOnClose.
void addClose(QHBoxLayout* row, QDialog* sheet)
{
    auto* close = new ui::QuorCloseButton(QStringLiteral("Закрыть"));
    QObject::connect(close, &ui::QuorControl::clicked, sheet, [sheet] { sheet->reject(); });
    row->addWidget(close);
}

/// A scroll view over a column of rows, on the list card.
QVBoxLayout* scrollingColumn(QWidget* host, QVBoxLayout* into)
{
    auto* card = new ListCard(host);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(8, 8, 8, 8);
    auto* scroll = new QScrollArea(card);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(ui::clearScrollAreaStyle());
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    // The layout has to be in place before setWidget, or the content would not become visible.
    // Rows may still be added to the returned column later.
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);
    scroll->setWidget(content);
    cardLayout->addWidget(scroll);
    into->addWidget(card, 1);
    return column;
}

QWidget* scanRowContent(const scans::ScanRecord& record)
{
    auto* content = new QWidget;
    // Mouse events pass through the icon and the labels to the ScanSheetRow around them, which
    // handles hover, click and context menu.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new IconTile(record.kind == scans::ScanRecordKind::exocadHTML ? QStringLiteral("safari")
                                                                                 : QStringLiteral("view.3d")));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addWidget(label(QString::fromStdString(library::formatPersonName(record.patientName)), 14, QFont::DemiBold,
                           ui::Palette::quorText()));
    auto* title = label(QString::fromStdString(record.title), 12, QFont::Normal, ui::Palette::quorTextSecondary());
    lines->addWidget(title);
    lines->addWidget(label(QString::fromStdString(scanRowDetails(record)), 11, QFont::Normal,
                           ui::Palette::quorTextTertiary(), true));
    row->addLayout(lines, 1);
    return content;
}

// Adds one row for each record that passes the current search, in the order filteredScanRecords
// returns them.
void fillScanRows(ScanViewerView& window, QVBoxLayout* column, QDialog* sheet)
{
    const auto& all = window.library().records();
    const std::vector<scans::ScanRecord> shown = filteredScanRecords(all, window.state().scanSearch);
    for (const scans::ScanRecord& record : shown) {
        // The record is captured by value, since the row outlives the filtered list made in this
        // call.
        auto* row = new ScanSheetRow(scanRowContent(record), [&window, record] { window.openLibraryRecord(record); });
        QObject::connect(row, &ScanSheetRow::contextMenuAsked, sheet, [&window, record, sheet](QPoint at) {
            QMenu menu(sheet);
            QAction* remove = menu.addAction(QStringLiteral("Удалить"));
            remove->setIcon(QIcon(QPixmap::fromImage(ui::Symbols::image(QStringLiteral("trash"), 13, ui::Palette::quorDanger()))));
            // exec waits until the menu closes and returns null when it is dismissed, so only a
            // real choice of the entry leads to the deletion request.
            if (menu.exec(at) == remove)
                window.askDeleteRecord(record);
        });
        column->addWidget(row);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    column->addStretch(1);
}

} // namespace

// The layout makes the row the parent of content, so content is deleted together with the row. An
// empty action is allowed; a click then does nothing.
ScanSheetRow::ScanSheetRow(QWidget* content, std::function<void()> action, QWidget* parent)
    : QWidget(parent), m_action(std::move(action))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 6, 14, 6);
    layout->addWidget(content, 1);
}

void ScanSheetRow::paintEvent(QPaintEvent*)
{
    if (!m_hover)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(ui::roundedRect(QRectF(rect()).adjusted(4, 0, -4, 0), 9), ui::Palette::white(0.09));
}

void ScanSheetRow::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void ScanSheetRow::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

void ScanSheetRow::mouseReleaseEvent(QMouseEvent*)
{
    // The action runs on the next pass of the event loop, because it may close the sheet or
    // rebuild the list and so delete this row while its mouse event is still being handled. With
    // the row as the timer's context, the action is dropped if the row is deleted first.
    if (m_action)
        QTimer::singleShot(0, this, m_action);
}

// Passes on the global position, which is what QMenu::exec expects.
void ScanSheetRow::contextMenuEvent(QContextMenuEvent* event)
{
    emit contextMenuAsked(event->globalPos());
}

// The search text lives in the window's state and not in the sheet, so a newly built sheet starts
// with the last search.
QDialog* makeLibrarySheet(ScanViewerView& window)
{
    QDialog* sheet = makeSheet(window, {620, 520});
    auto* column = static_cast<QVBoxLayout*>(sheet->layout());
    QHBoxLayout* top = header(sheet, QStringLiteral("Сканы"));
    auto* count = label(QString::number(window.library().records().size()), 11, QFont::Normal,
                        ui::Palette::quorTextTertiary(), true);
    count->setObjectName(QStringLiteral("scanCount"));
    count->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    top->addWidget(count);
    top->addStretch(1);
    auto* open = new ui::QuorButton(QStringLiteral("Открыть скан…"), ui::QuorButtonKind::primary);
    open->setIcon(QStringLiteral("square.and.arrow.down"));
    open->setCompact(true);
    // The sheet closes first and the scan panel opens on the next pass of the event loop. The
    // timer's context is the window, since a timer tied to the sheet would be lost with it.
    QObject::connect(open, &ui::QuorControl::clicked, sheet, [&window, sheet] {
        sheet->reject();
        QTimer::singleShot(0, &window, [&window] { window.openScanPanel(); });
    });
    top->addWidget(open);
    addClose(top, sheet);

    auto* search = new ui::QuorSearchField(QStringLiteral("Пациент, дата, название"));
    search->setText(QString::fromStdString(window.state().scanSearch));
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(14, 0, 14, 10);
    searchRow->addWidget(search);
    column->addLayout(searchRow);

    // The content is rebuilt on every change of the search or the records.
    auto* body = new QWidget(sheet);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(body, 1);
    // The lambda holds plain pointers to the sheet's widgets. Both connections below name the
    // sheet as their context, so they end with it and rebuild is not called on deleted widgets.
    auto rebuild = [&window, sheet, body, bodyLayout, count] {
        while (QLayoutItem* item = bodyLayout->takeAt(0)) {
            // deleteLater and not delete: the rebuild may be set off from a row's own menu
            // handler, and that row must outlive the handler. The layout item is not in use there
            // and can go at once.
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
        // Counts the whole library, whatever the search lets through.
        count->setText(QString::number(window.library().records().size()));
        const auto& records = window.library().records();
        // Tested before the search, because an empty library also gives an empty search result but
        // needs the hint to import and not the one to check the search text.
        if (records.empty()) {
            bodyLayout->addWidget(new ui::QuorEmptyState(QStringLiteral("view.3d"), QStringLiteral("Сканов нет"),
                                                         QStringLiteral("Импортируйте STL, PLY, OBJ, ZIP или exocad HTML"),
                                                         14, false, {}, body));
        } else if (filteredScanRecords(records, window.state().scanSearch).empty()) {
            bodyLayout->addWidget(new ui::QuorEmptyState(QStringLiteral("magnifyingglass"),
                                                         QStringLiteral("Ничего не найдено"),
                                                         QStringLiteral("Проверьте фамилию, дату или название"), 14,
                                                         false, {}, body));
        } else {
            fillScanRows(window, scrollingColumn(body, bodyLayout), sheet);
        }
    };
    // First fill; the search field got its text before the connection below existed, so nothing
    // has triggered a rebuild yet.
    rebuild();
    QObject::connect(search, &ui::QuorSearchField::textChanged, sheet, [&window, rebuild](const QString& text) {
        // Stored first, since rebuild reads the search text from the window's state and not from
        // the field.
        window.setScanSearch(text.toStdString());
        rebuild();
    });
    QObject::connect(&window.library(), &scanlibrary::ScanLibraryStore::recordsChanged, sheet, rebuild);
    return sheet;
}

// Walks patients, studies and series, with a heading for each patient and a clickable row for each
// series. Nothing here listens for changes of the store, so the list shows what the store held
// when the sheet was built.
QDialog* makeAttachSheet(ScanViewerView& window)
{
    QDialog* sheet = makeSheet(window, {560, 440});
    auto* column = static_cast<QVBoxLayout*>(sheet->layout());
    QHBoxLayout* top = header(sheet, QStringLiteral("Прикрепить к КТ"));
    top->addStretch(1);
    addClose(top, sheet);
    const auto& patients = window.store().patients();
    if (patients.empty()) {
        column->addWidget(new ui::QuorEmptyState(QStringLiteral("tray"), QStringLiteral("Исследований КТ нет"),
                                                 QStringLiteral("Откройте КТ в Quor — оно появится в этом списке"), 14,
                                                 false, {}, sheet),
                          1);
        // Returns early with the sheet complete: header, close button and the empty state.
        return sheet;
    }
    QVBoxLayout* list = scrollingColumn(sheet, column);
    for (const auto& patient : patients) {
        auto* section = label(QString::fromStdString(library::formatPersonName(patient->name())), 12, QFont::DemiBold,
                              ui::Palette::quorTextSecondary());
        // The side margins of 14 equal those in ScanSheetRow, so the patient's name lines up with
        // the rows below it.
        section->setContentsMargins(14, 10, 14, 4);
        list->addWidget(section);
        for (const auto& study : patient->studies()) {
            for (const auto& series : study->series()) {
                auto* content = new QWidget;
                content->setAttribute(Qt::WA_TransparentForMouseEvents);
                auto* lines = new QVBoxLayout(content);
                lines->setContentsMargins(0, 0, 0, 0);
                lines->setSpacing(2);
                // A study without a description still gets a title, so its row does not start with
                // a blank line.
                const QString title = study->description().empty() ? QStringLiteral("КТ")
                                                                   : QString::fromStdString(study->description());
                lines->addWidget(label(title, 13, QFont::Medium, ui::Palette::quorText()));
                lines->addWidget(label(QString::fromStdString(library::formatDicomDate(study->date()) + " · "
                                                              + series->description()),
                                       11, QFont::Normal, ui::Palette::quorTextTertiary(), true));
                // The click works on copies and so does not depend on the patient and series
                // objects still existing. The name is passed on as stored, not in the formatted
                // form shown in the heading.
                const std::string seriesID = series->id();
                const std::string rawName = patient->name();
                list->addWidget(new ScanSheetRow(content, [&window, seriesID, rawName] {
                    window.attachScanToSeries(seriesID, rawName);
                }));
            }
        }
    }
    list->addStretch(1);
    return sheet;
}

} // namespace quor::scanviewer
