// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/OrtoCephLibraryView.h"

#include "cephview/CephImport.h"

#include "ceph/CephSourceRecord.h"
#include "ceph/CephSourceStore.h"
#include "ceph/OrtoCephAnalysis.h"
#include "desktop/BackgroundTask.h"
#include "desktop/QtText.h"
#include "ui/CancelAsDefault.h"
#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/QuorPanelButton.h"
#include "ui/QuorTextField.h"
#include "ui/Symbols.h"

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtCore/QTimeZone>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QStyledItemDelegate>

#include <fstream>
#include <sstream>

namespace quor::cephview {
namespace {

using desktop::qText;

// The data each list row carries. refresh() writes these roles, RowDelegate paints from them, and
// the click handlers read idRole to find the library entry again. Numbering starts at Qt::UserRole
// so none of them collides with a role Qt itself uses.
enum Role { idRole = Qt::UserRole, titleRole, nameRole, dateRole, currentRole };

// Shifts a count from 2001-01-01 UTC to the Unix epoch, then formats it in local time. For example
// 0 becomes 978307200000 ms, midnight UTC on 1 January 2001, which a zone west of UTC shows as the
// evening before.
QString dateText(double secondsSince2001)
{
    const qint64 unixMs = qint64((secondsSince2001 + 978307200.0) * 1000.0);
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(unixMs).toLocalTime();
    const QLocale locale;
    return locale.toString(moment.date(), QStringLiteral("d MMMM yyyy")) + QLatin1Char(' ') +
           locale.toString(moment.time(), QLocale::ShortFormat);
}

/// One library row: thumbnail 96 × 72, title (with "Открыт"), file name and date.
class RowDelegate : public QStyledItemDelegate {
public:
    // Holds the view's thumbnail hash by reference, not a copy, so a picture inserted after the
    // row was built appears on the next repaint without touching the list items.
    RowDelegate(const QHash<QString, QImage>& thumbnails, QObject* parent)
        : QStyledItemDelegate(parent), m_thumbnails(thumbnails)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // 88 pixels in all: paint() trims 4 above and below for the row, then leaves 4 more above
        // and below the 72 pixel thumbnail. Change the two together or the thumbnail and text
        // leave the row.
        return {option.rect.width(), 72 + 8 + 8};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // For an item at y = 0 the row spans 4 to 84 and the thumbnail 8 to 80. The selection
        // shape is widened by 4 on both sides, so it stays 4 pixels inside the item's edges.
        const QRectF row = QRectF(option.rect).adjusted(8, 4, -8, -4);
        if (option.state & QStyle::State_Selected) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(ui::Palette::withOpacity(ui::Palette::quorAccent(), 0.22));
            painter->drawPath(ui::roundedRect(row.adjusted(-4, 0, 4, 0), 9));
        }
        const QRectF thumb(row.left(), row.top() + 4, 96, 72);
        const QPainterPath frame = ui::roundedRect(thumb, 9);
        painter->fillPath(frame, ui::Palette::quorBackground());
        // An id without a thumbnail yields a null image, which is how a picture still loading and
        // one that failed to build both end up with the symbol below.
        const QImage image = m_thumbnails.value(index.data(idRole).toString());
        if (!image.isNull()) {
            // The inner save and restore confine the rounded clip to the picture. Without them the
            // frame line would be cut along its middle and the text to the right would not be
            // drawn at all.
            painter->save();
            painter->setClipPath(frame);
            // Fits the whole picture and centres it without cropping: 2000 × 1600 becomes 90 × 72,
            // leaving 3 pixels of background on the left and right.
            const QSizeF fitted = QSizeF(image.size()).scaled(thumb.size(), Qt::KeepAspectRatio);
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(QRectF(thumb.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), image);
            painter->restore();
        } else {
            ui::Symbols::paint(*painter, thumb, QStringLiteral("photo"), 24, ui::Palette::quorTextSecondary(),
                               QFont::Light);
        }
        painter->setPen(QPen(ui::Palette::quorStroke(), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(frame);

        const double x = thumb.right() + 14;
        const double width = row.right() - x;
        painter->setFont(ui::uiFont(16, QFont::Medium));
        painter->setPen(ui::Palette::quorText());
        const QFontMetricsF titleMetrics(painter->font());
        // The 60 pixels are held back for the mark drawn after the title, in rows without the mark
        // too, so titles are cut at the same width whichever entry is current. With 574 pixels of
        // text width a title gets 514.
        const QString title = titleMetrics.elidedText(index.data(titleRole).toString(), Qt::ElideRight, width - 60);
        const double titleY = row.top() + 10;
        // drawText with a point takes the baseline, so the ascent is added to turn a top edge into
        // a baseline. The lines below do the same with their own font metrics.
        painter->drawText(QPointF(x, titleY + titleMetrics.ascent()), title);
        if (index.data(currentRole).toBool()) {
            painter->setFont(ui::uiFont(11, QFont::Medium));
            painter->setPen(ui::Palette::quorAccent());
            // Placed after the elided title's real width, using the title's metrics and baseline
            // although the font is now smaller, so both texts stand on one line.
            painter->drawText(QPointF(x + titleMetrics.horizontalAdvance(title) + 8, titleY + titleMetrics.ascent()),
                              QStringLiteral("Открыт"));
        }
        painter->setFont(ui::uiFont(12));
        painter->setPen(ui::Palette::quorTextSecondary());
        const QFontMetricsF small(painter->font());
        const double nameY = titleY + titleMetrics.height() + 6;
        painter->drawText(QPointF(x, nameY + small.ascent()),
                          small.elidedText(index.data(nameRole).toString(), Qt::ElideRight, width));
        painter->drawText(QPointF(x, nameY + small.height() + 6 + small.ascent()), index.data(dateRole).toString());
        painter->restore();
    }

private:
    const QHash<QString, QImage>& m_thumbnails;
};

} // namespace

// Builds the PNG for one row from the entry's folder alone: source.json gives the record, and the
// record's source id gives the picture's file name. It touches no widget or library object,
// because loadThumbnails() runs it as a background task. A missing, unreadable or non-imported
// source gives nullopt, never an error message.
std::optional<QByteArray> OrtoCephLibraryThumbnail::thumbnailPNGData(const std::filesystem::path& sourcesFolder,
                                                                    const std::string& id)
{
    // The id becomes part of a path below, so it is checked before the path is built.
    if (!ceph::isValidOrtoCephLibraryID(id))
        return std::nullopt;
    // A library id is its own folder name.
    const std::filesystem::path folder = sourcesFolder / ceph::CephSourceStore::cephSourceFolderName(id);
    std::ifstream in(folder / "source.json", std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const auto record = ceph::CephSourceRecord::decode(bytes.str());
    if (!record || record->kind != ceph::CephSourceKind::imported)
        return std::nullopt;
    const std::string png = (folder / (ceph::CephSourceStore::cephSourceFolderName(record->sourceID) + ".png")).string();
    QImageReader reader(QString::fromUtf8(png.data(), qsizetype(png.size())));
    // Applies the orientation stored in the picture's metadata while reading, so the sizes
    // measured below are those of the upright picture.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // The row shows the film as the screen does.
    if (isSixteenBitFilm(image))
        image = stretchedGrey8(image);
    // A quick sampling to four times the size first, then the smooth filter: the
    // smooth filter over the whole picture would cost half as much as its decoding.
    const int longer = std::max(image.width(), image.height());
    // If maxPixelSize were 100, a 3000 × 2400 picture would go to 400 × 320 here and to 100 × 80
    // in the next step. One of 300 × 240 would skip this step, and one of 80 × 60 would keep its
    // size.
    if (longer > 4 * maxPixelSize)
        image = image.scaled(4 * maxPixelSize, 4 * maxPixelSize, Qt::KeepAspectRatio, Qt::FastTransformation);
    // The longer side is measured again because the step above may have replaced the image.
    // Smaller pictures are not enlarged.
    if (std::max(image.width(), image.height()) > maxPixelSize)
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return out;
}

// Edits a title but neither saves nor closes by itself: the trimmed title goes to onSave, and the
// caller ends the dialog from its callbacks. Both callbacks may be empty.
OrtoCephLibraryRenameView::OrtoCephLibraryRenameView(const QString& title, std::function<void(const QString&)> onSave,
                                                     std::function<void()> onCancel, QWidget* parent)
    : OrtoCephSheet(parent), m_onSave(std::move(onSave))
{
    setFixedWidth(420);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* glass = new ui::QuorGlass(20, ui::QuorGlassWeight::large, this);
    outer->addWidget(glass);
    auto* column = new QVBoxLayout(glass);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    column->addWidget(cephSheetLabel(QStringLiteral("Название ТРГ"), 18, QFont::DemiBold, ui::Palette::quorText(), glass));
    m_field = new ui::QuorTextField(QStringLiteral("Название снимка"), glass);
    m_field->setText(title);
    column->addWidget(m_field);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new ui::QuorPanelButton(QStringLiteral("Отмена"), {}, glass);
    cancel->setHelp(QStringLiteral("Оставить прежнее название"));
    m_save = new ui::QuorPanelButton(QStringLiteral("Сохранить"), {}, glass);
    m_save->setHelp(QStringLiteral("Сохранить название снимка"));
    m_save->setProminent(true);
    row->addWidget(cancel);
    row->addWidget(m_save);
    column->addLayout(row);
    // Saving has the same condition here as on the button, so the default action cannot send a
    // blank title while the button is disabled.
    setDefaultAction([this] { saveTitle(); }, [this] { return canSave(); });
    setCancelAction([onCancel] {
        if (onCancel)
            onCancel();
    });
    connect(cancel, &ui::QuorControl::clicked, this, [this] { runCancelAction(); });
    connect(m_save, &ui::QuorControl::clicked, this, [this] { saveTitle(); });
    connect(m_field, &ui::QuorTextField::textChanged, this, [this] { m_save->setEnabled(canSave()); });
    // The field got its text before textChanged was connected, so the button's first state has to
    // be set by hand.
    m_save->setEnabled(canSave());
}

QString OrtoCephLibraryRenameView::title() const { return m_field->text(); }
void OrtoCephLibraryRenameView::setTitle(const QString& title)
{
    m_field->setText(title);
    // Set directly, so the button matches the new text without relying on the field to signal a
    // change made in code.
    m_save->setEnabled(canSave());
}

// A title of spaces counts as empty.
bool OrtoCephLibraryRenameView::canSave() const { return !m_field->text().trimmed().isEmpty(); }

// Hands on the title without outer spaces, so "  ТРГ 1 " is saved as "ТРГ 1". The empty check is
// repeated because this method does not depend on its callers having asked canSave().
void OrtoCephLibraryRenameView::saveTitle()
{
    const QString trimmed = m_field->text().trimmed();
    if (!trimmed.isEmpty() && m_onSave)
        m_onSave(trimmed);
}

// Builds the widgets, connects them and only then reads the library. The view keeps a reference to
// the library, so the library must outlive it. Import, open and close are left to the callbacks in
// actions, each of which may be empty.
OrtoCephLibraryView::OrtoCephLibraryView(OrtoCephLibrary& library, std::optional<std::string> currentID,
                                         Actions actions, std::filesystem::path sourcesFolder, QWidget* parent)
    : OrtoCephSheet(parent), m_library(library), m_currentID(std::move(currentID)), m_actions(std::move(actions)),
      m_sourcesFolder(std::move(sourcesFolder))
{
    setFixedSize(760, 590);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(24);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    titles->addWidget(cephSheetLabel(QStringLiteral("Библиотека ТРГ"), 24, QFont::DemiBold, ui::Palette::quorText(), this));
    titles->addWidget(cephSheetLabel(QStringLiteral("Снимки, импортированные из PDF и изображений"), 13, QFont::Normal,
                                     ui::Palette::quorTextSecondary(), this));
    header->addLayout(titles);
    header->addStretch(1);
    m_add = new ui::QuorPanelButton(QStringLiteral("Добавить ТРГ"), QStringLiteral("plus"), this);
    m_add->setHelp(QStringLiteral("Добавить снимок из PDF или изображения"));
    header->addWidget(m_add, 0, Qt::AlignTop);
    column->addLayout(header);

    m_searchField = new ui::QuorSearchField(QStringLiteral("Название или имя файла"), this);
    column->addWidget(m_searchField);
    m_errorLabel = cephSheetLabel({}, 13, QFont::Normal, ui::Palette::quorDanger(), this);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorLabel->setWordWrap(true);
    column->addWidget(m_errorLabel);

    auto* areaHost = new QWidget(this);
    // Holds the two placeholders and the list, of which one is shown at a time; refresh() chooses.
    m_area = new QStackedLayout(areaHost);
    m_emptyLibrary = cephEmptyState(QStringLiteral("photo.on.rectangle.angled"), QStringLiteral("Пока нет снимков"),
                                    QStringLiteral("Добавьте ТРГ из PDF или изображения. Снимок и его разметка "
                                                   "сохранятся здесь для следующего открытия."),
                                    areaHost);
    m_noMatch = cephEmptyState(QStringLiteral("magnifyingglass"), QStringLiteral("Снимки не найдены"),
                               QStringLiteral("Попробуйте другое название или имя файла."), areaHost);
    m_list = new QListWidget(areaHost);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: rgba(255,255,255,5); border: 1px solid "
                                         "rgba(255,255,255,31); border-radius: 14px; }"));
    m_list->setItemDelegate(new RowDelegate(m_thumbnails, m_list));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_area->addWidget(m_emptyLibrary);
    m_area->addWidget(m_noMatch);
    m_area->addWidget(m_list);
    column->addWidget(areaHost, 1);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    auto* close = new ui::QuorPanelButton(QStringLiteral("Закрыть"), {}, this);
    close->setHelp(QStringLiteral("Закрыть библиотеку"));
    m_count = cephSheetLabel({}, 12, QFont::Normal, ui::Palette::quorTextSecondary(), this);
    m_count->setContentsMargins(8, 0, 0, 0);
    m_rename = new ui::QuorPanelButton(QStringLiteral("Переименовать"), QStringLiteral("pencil"), this);
    m_rename->setHelp(QStringLiteral("Изменить название снимка"));
    m_delete = new ui::QuorPanelButton(QStringLiteral("Удалить"), QStringLiteral("trash"), this);
    m_delete->setHelp(QStringLiteral("Удалить выбранный снимок из библиотеки"));
    m_open = new ui::QuorPanelButton(QStringLiteral("Открыть ТРГ"), {}, this);
    m_open->setHelp(QStringLiteral("Открыть выбранный снимок"));
    footer->addWidget(close);
    footer->addWidget(m_count);
    footer->addStretch(1);
    footer->addWidget(m_rename);
    footer->addWidget(m_delete);
    footer->addWidget(m_open);
    column->addLayout(footer);

    connect(m_add, &ui::QuorControl::clicked, this, [this] {
        if (m_actions.onImport)
            m_actions.onImport();
    });
    connect(close, &ui::QuorControl::clicked, this, [this] { runCancelAction(); });
    connect(m_rename, &ui::QuorControl::clicked, this, [this] {
        if (const auto entry = selectedEntry())
            askRename(*entry);
    });
    connect(m_delete, &ui::QuorControl::clicked, this, [this] {
        if (const auto entry = selectedEntry())
            askDelete(*entry);
    });
    connect(m_open, &ui::QuorControl::clicked, this, &OrtoCephLibraryView::openSelected);
    connect(m_searchField, &ui::QuorSearchField::textChanged, this, [this](const QString& text) { setSearchText(text); });
    // Keeps the id rather than the row number, since refresh() rebuilds the rows and a search
    // shifts them. The guard ignores the row changes refresh() causes itself, and a negative row
    // means there is no current item.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_filling || row < 0)
            return;
        m_selectedID = m_list->item(row)->data(idRole).toString().toStdString();
        refresh();
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const std::string id = item->data(idRole).toString().toStdString();
        // The row holds only an id and display texts, so the entry is looked up afresh; if it has
        // left the library, the double click does nothing.
        if (const auto entry = std::ranges::find(m_library.entries(), id, &Entry::id); entry != m_library.entries().end())
            open(*entry);
    });
    connect(m_list, &QListWidget::customContextMenuRequested, this, [this](QPoint at) {
        QListWidgetItem* item = m_list->itemAt(at);
        if (!item)
            return;
        const std::string id = item->data(idRole).toString().toStdString();
        const auto found = std::ranges::find(m_library.entries(), id, &Entry::id);
        if (found == m_library.entries().end())
            return;
        // A copy, because the menu's actions can rename or delete the entry and so change the list
        // that found points into. The lambdas copy it again for the same reason.
        const Entry entry = *found;
        QMenu menu(this);
        menu.addAction(QStringLiteral("Открыть ТРГ"), this, [this, entry] { open(entry); });
        menu.addAction(QStringLiteral("Переименовать…"), this, [this, entry] { askRename(entry); });
        menu.addAction(QStringLiteral("Удалить из библиотеки…"), this, [this, entry] { askDelete(entry); });
        // The position arrives in viewport coordinates, as itemAt() expects, so it is the viewport
        // and not the list that maps it to the screen.
        menu.exec(m_list->viewport()->mapToGlobal(at));
    });
    // Changes made elsewhere, such as an import started by the add button, reach the window
    // through this signal. The selection is repaired first, then pictures are requested for
    // entries that have none.
    connect(&m_library, &OrtoCephLibrary::entriesChanged, this, [this] {
        keepSelectionVisible();
        loadThumbnails();
    });

    setDefaultAction([this] { openSelected(); }, [this] { return selectedEntry().has_value(); });
    setCancelAction([this] {
        if (m_actions.onClose)
            m_actions.onClose();
    });
    // Must stay last: a reload that changes the entries emits entriesChanged, whose handler
    // already uses the list, labels and buttons made above.
    reloadAndSelect();
}

// Advances the counter so that a thumbnail task still running finds its generation outdated and
// drops its result.
OrtoCephLibraryView::~OrtoCephLibraryView() { ++*m_generation; }

void OrtoCephLibraryView::setSearchText(const QString& text)
{
    if (text == m_search)
        return;
    // Stored before the field is written: setting the field's text can signal back into this
    // method, and the comparison above then ends the second call at once.
    m_search = text;
    if (m_searchField->text() != text)
        m_searchField->setText(text);
    keepSelectionVisible();
}

// Entries whose title or original file name matches the search, in library order. They are copies,
// so a caller can keep them across a library change.
std::vector<ceph::OrtoCephLibraryEntry> OrtoCephLibraryView::filteredEntries() const
{
    std::vector<Entry> out;
    for (const Entry& entry : m_library.entries())
        if (cephSearchMatches(qText(entry.title), m_search) || cephSearchMatches(qText(entry.originalName), m_search))
            out.push_back(entry);
    return out;
}

// The selection counts only while the search shows it. If "b" is selected and the search leaves
// only "a", the result is nullopt, so a hidden entry cannot be opened, renamed or deleted by the
// buttons.
std::optional<ceph::OrtoCephLibraryEntry> OrtoCephLibraryView::selectedEntry() const
{
    if (!m_selectedID)
        return std::nullopt;
    const auto visible = filteredEntries();
    const auto found = std::ranges::find(visible, *m_selectedID, &Entry::id);
    return found == visible.end() ? std::nullopt : std::optional(*found);
}

// The id is not checked here. One that is unknown or filtered out leaves no row current and
// disables the entry buttons.
void OrtoCephLibraryView::setSelectedID(std::optional<std::string> id)
{
    m_selectedID = std::move(id);
    refresh();
}

std::optional<QString> OrtoCephLibraryView::emptyTitle() const
{
    // Tested first, because an empty library also has no filtered entries and would otherwise be
    // reported as a failed search.
    if (m_library.entries().empty())
        return QStringLiteral("Пока нет снимков");
    if (filteredEntries().empty())
        return QStringLiteral("Снимки не найдены");
    return std::nullopt;
}

QString OrtoCephLibraryView::countText() const
{
    // Counts the whole library, not the matches: with 12 entries of which 3 match, it still says
    // 12.
    return QStringLiteral("Всего: %1").arg(m_library.entries().size());
}

// Reads the index again and picks the first selection: the entry already open if it is visible,
// otherwise the first visible one. With a, b, c listed and c open, c is selected; with nothing
// open, a is. After a failed reload the message is shown and the entries the library still holds
// are listed.
void OrtoCephLibraryView::reloadAndSelect()
{
    if (auto reloaded = m_library.reload(); reloaded)
        m_error.reset();
    else
        m_error = qText(reloaded.error().message());
    const auto visible = filteredEntries();
    if (m_currentID && std::ranges::find(visible, *m_currentID, &Entry::id) != visible.end())
        m_selectedID = m_currentID;
    else
        m_selectedID = visible.empty() ? std::nullopt : std::optional(visible.front().id);
    // Called even if the reload succeeded, since entriesChanged comes only on a real change and an
    // unchanged index would otherwise leave a new window unfilled.
    refresh();
    loadThumbnails();
}

// Keeps the selection while it is visible and otherwise moves it to the first visible entry, not
// to a neighbour: deleting b from a, b, c selects a. Unlike reloadAndSelect(), it gives the open
// entry no preference.
void OrtoCephLibraryView::keepSelectionVisible()
{
    const auto visible = filteredEntries();
    if (!m_selectedID || std::ranges::find(visible, *m_selectedID, &Entry::id) == visible.end())
        m_selectedID = visible.empty() ? std::nullopt : std::optional(visible.front().id);
    refresh();
}

void OrtoCephLibraryView::open(const Entry& entry)
{
    if (m_actions.onOpen)
        m_actions.onOpen(entry);
}

void OrtoCephLibraryView::openSelected()
{
    if (const auto entry = selectedEntry())
        open(*entry);
}

void OrtoCephLibraryView::applyRename(const Entry& entry, const QString& title)
{
    // A named variable, because the string_view passed to rename() points into these bytes and
    // they must live until the call returns.
    const QByteArray text = title.toUtf8();
    if (auto renamed = m_library.rename(entry.id, std::string_view(text.data(), std::size_t(text.size()))); renamed)
        m_error.reset();
    else
        m_error = qText(renamed.error().message());
    // A rename that fails or changes nothing need not emit entriesChanged, so the error line is
    // brought up to date here.
    refresh();
}

// Deletes without asking; askDelete() is the step that asks. The id is passed on as a view, so the
// entry must be the caller's own copy and not an element of the library's list, which the removal
// changes.
void OrtoCephLibraryView::confirmDelete(const Entry& entry)
{
    if (auto removed = m_library.remove(entry.id); removed) {
        m_error.reset();
        keepSelectionVisible();
    } else {
        m_error = qText(removed.error().message());
        refresh();
    }
}

void OrtoCephLibraryView::askRename(const Entry& entry)
{
    // Declared before it is assigned so that both callbacks can capture it by reference. They run
    // only inside exec(), while this variable still exists and already points to the sheet.
    OrtoCephLibraryRenameView* sheet = nullptr;
    sheet = new OrtoCephLibraryRenameView(
        qText(entry.title),
        [this, entry, &sheet](const QString& title) {
            // The sheet closes whether or not the rename succeeded; a failure is shown in the
            // library window's error line.
            applyRename(entry, title);
            sheet->done(QDialog::Accepted);
        },
        [&sheet] { sheet->done(QDialog::Rejected); }, this);
    sheet->exec();
    // The sheet is a child of this view, so without this each rename would leave a hidden sheet
    // behind until the library closes.
    sheet->deleteLater();
}

void OrtoCephLibraryView::askDelete(const Entry& entry)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Удалить снимок из библиотеки?"),
                    QStringLiteral("«") + qText(entry.title) +
                        QStringLiteral("» и сохранённая разметка будут удалены из библиотеки. Исходный файл на "
                                       "диске останется без изменений."),
                    QMessageBox::NoButton, this);
    QPushButton* remove = box.addButton(QStringLiteral("Удалить"), QMessageBox::DestructiveRole);
    ui::addCancelAsDefault(box);
    box.exec();
    // Only a click on the delete button itself deletes. Closing the box in another way gives a
    // different button or none.
    if (box.clickedButton() == remove)
        confirmDelete(entry);
}

// Redraws the whole window from the library, the search, the selected id and the error. It changes
// none of these, so it can be called after any change to them.
void OrtoCephLibraryView::refresh()
{
    const auto visible = filteredEntries();
    // Clearing the list and setting the current row both emit currentRowChanged. Without the flag
    // the handler would call refresh() again from inside itself and could replace the selected id
    // halfway through the rebuild.
    m_filling = true;
    m_list->clear();
    int selectedRow = -1;
    for (std::size_t i = 0; i < visible.size(); ++i) {
        const Entry& entry = visible[i];
        auto* item = new QListWidgetItem(m_list);
        item->setData(idRole, qText(entry.id));
        item->setData(titleRole, qText(entry.title));
        item->setData(nameRole, qText(entry.originalName));
        item->setData(dateRole, dateText(entry.importedAt));
        item->setData(currentRole, m_currentID == entry.id);
        item->setData(Qt::AccessibleTextRole, qText(entry.title));
        if (m_selectedID == entry.id)
            selectedRow = int(i);
    }
    // Stays -1 when the selected id is not among the visible entries, which leaves the list
    // without a current row.
    m_list->setCurrentRow(selectedRow);
    m_filling = false;

    if (m_library.entries().empty())
        m_area->setCurrentWidget(m_emptyLibrary);
    else if (visible.empty())
        m_area->setCurrentWidget(m_noMatch);
    else
        m_area->setCurrentWidget(m_list);
    m_errorLabel->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
    m_count->setText(countText());
    const bool empty = m_library.entries().empty();
    // The highlighted button is the likely next step: adding while the library is empty, opening
    // once it has entries.
    m_add->setProminent(empty);
    m_open->setProminent(!empty);
    const bool selected = selectedEntry().has_value();
    m_rename->setEnabled(selected);
    m_delete->setEnabled(selected);
    m_open->setEnabled(selected);
}

// Starts one background task for each entry without a cached picture. Each call makes earlier
// results outdated: if tasks for a and b are running when c is imported, their late pictures are
// dropped, and the new round requests a, b and c. A picture that failed is not cached, so the next
// call tries it again.
void OrtoCephLibraryView::loadThumbnails()
{
    const int generation = ++*m_generation;
    // A weak pointer lets a finished task see that the counter is gone without keeping it alive
    // after the view.
    const std::weak_ptr<int> alive = m_generation;
    QPointer<OrtoCephLibraryView> self(this);
    for (const Entry& entry : m_library.entries()) {
        const QString key = qText(entry.id);
        if (m_thumbnails.contains(key))
            continue;
        // The worker gets its own copies of the id and folder, so it reads neither the library's
        // list nor this view while the main thread may be changing them.
        const std::string id = entry.id;
        const std::filesystem::path folder = m_sourcesFolder;
        desktop::runInBackground(
            "ceph thumbnail", this, [id, folder] { return OrtoCephLibraryThumbnail::thumbnailPNGData(folder, id); },
            [self, alive, generation, key](desktop::BackgroundResult<std::optional<QByteArray>> png) {
                // A thumbnail that failed to build keeps its placeholder; a view that
                // reloaded meanwhile takes no late picture.
                const auto current = alive.lock();
                // The first test is for a failed task, the second for a task that ran but found no
                // picture. The counter is read only after lock() has shown that it still exists.
                if (!png || !*png || !self || !current || *current != generation)
                    return;
                QImage image;
                if (!image.loadFromData(**png, "PNG"))
                    return;
                self->m_thumbnails.insert(key, image);
                // A repaint is enough, because the delegate looks the picture up in the hash;
                // refresh() would needlessly rebuild the rows.
                self->m_list->viewport()->update();
                emit self->thumbnailReady(key);
            });
    }
}

} // namespace quor::cephview
