// SPDX-License-Identifier: LicenseRef-Quor
#include "comparisonview/ComparisonLibraryPicker.h"

#include "comparisonview/ComparisonPatientCheck.h"
#include "home/SidebarRowDelegate.h"
#include "library/LibraryFormatting.h"
#include "library/LibraryNode.h"
#include "library/LibrarySearch.h"
#include "library/LibraryStore.h"
#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/QuorBanner.h"
#include "ui/QuorCloseButton.h"
#include "ui/QuorTextField.h"
#include "ui/ScrollAreaStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace quor::comparisonview {

namespace {

// Shows the library as a list from which a series is picked for one side of the comparison.
// `pickerOrderedEntries` filters and orders the patients, `pickerRows` flattens them into rows,
// and `PickerList` paints those and turns a click into a row index. `activateRow` then folds or
// unfolds a row, or hands the series to `onSelect`. Changes of search, loading and folding end in
// `rebuild`, the one place that replaces `m_rows`; the list widget only points at that vector.
std::string trimmedLower(const std::string& text)
{
    return QString::fromStdString(text).trimmed().toLower().toStdString();
}

std::string seriesNumberText(std::int64_t number)
{
    char text[32];
    // Pads to three digits without cutting longer numbers: 7 gives 007 and 1234 stays 1234. The
    // cast matches the format on platforms where the 64-bit type is not long long.
    std::snprintf(text, sizeof text, "%03lld", static_cast<long long>(number));
    return text;
}

std::string modalityOf(const dicom::DicomStudy& study)
{
    // The first series speaks for the whole study; a question mark stands in when there is no
    // series or its modality is empty.
    if (study.series().empty() || study.series().front()->modality().empty())
        return "?";
    return study.series().front()->modality();
}

std::int64_t sliceCountOf(const dicom::DicomSeries& series) { return series.sliceCount(); }

std::string singleCaption(const dicom::DicomStudy& study, const dicom::DicomSeries& series)
{
    const std::string line = library::formatSeriesLine(study, series);
    // Without a date the separator goes too, so the caption never starts with a dot.
    return study.date().empty() ? line : library::formatDicomDate(study.date()) + " · " + line;
}

} // namespace

std::string openElsewhereMark(ComparisonSide side)
{
    // Names the side opposite to the one being picked for, since that is where the series is
    // already open.
    return side == ComparisonSide::primary ? "Открыто справа" : "Открыто слева";
}

std::vector<std::pair<dicom::DicomPatientPtr, std::vector<dicom::DicomStudyPtr>>>
pickerOrderedEntries(const PickerRowInput& input, std::size_t* thisPatientCount)
{
    auto pairs = library::filterPatients(input.patients, input.search);
    // Looked up in the whole library, not in the filtered result, so the grouping still works when
    // the search hides the other side's series.
    const dicom::DicomPatientPtr other =
        input.otherSeriesID ? patientForSeries(*input.otherSeriesID, input.patients) : nullptr;
    std::size_t count = 0;
    if (other) {
        // Moves the other side's patient to the front and keeps the filter's order within both
        // groups. If B and D are the same patient, A, B, C, D becomes B, D, A, C.
        std::stable_partition(pairs.begin(), pairs.end(),
                              [&](const library::PatientMatch& m) { return isSamePatient(*m.first, *other); });
        // Uses the same predicate as the partition, so the count is also the index where the other
        // patients begin. It is 0 when the search has removed this patient.
        count = static_cast<std::size_t>(std::ranges::count_if(
            pairs, [&](const library::PatientMatch& m) { return isSamePatient(*m.first, *other); }));
    }
    if (thisPatientCount)
        *thisPatientCount = count;
    return pairs;
}

std::vector<PickerRow> pickerRows(const PickerRowInput& input)
{
    std::size_t thisPatient = 0;
    const auto entries = pickerOrderedEntries(input, &thisPatient);
    // Trimmed first, so a query of spaces alone does not count as a search and does not open every
    // patient.
    const bool searching = !trimmedLower(input.search).empty();
    std::vector<PickerRow> rows;
    // The common last step of the rows that can be chosen: it sets the series id, marks the row if
    // the other side already shows that series, and appends it. With no series on the other side
    // nothing is marked.
    const auto selectable = [&](PickerRow row, const std::string& seriesID) {
        row.seriesID = seriesID;
        row.openElsewhere = input.otherSeriesID && *input.otherSeriesID == seriesID;
        rows.push_back(std::move(row));
    };
    // Needs a study with at least one series, because it reads the first one; the loop below calls
    // it only for studies with exactly one.
    const auto studyRow = [&](const dicom::DicomStudyPtr& study) {
        PickerRow row;
        row.kind = PickerRow::Kind::study;
        // The prefix differs for each kind of row, so ids stay distinct even when two kinds are
        // built from the same series or patient id.
        row.id = "d-" + study->series().front()->id();
        row.title = library::formatDicomDate(study->date());
        row.caption = library::formatSeriesLine(*study, *study->series().front());
        row.modality = modalityOf(*study);
        selectable(std::move(row), study->series().front()->id());
    };
    // Serves two places: right under a patient with a single study, and under an unfolded study
    // header.
    const auto seriesRows = [&](const dicom::DicomStudyPtr& study) {
        for (const dicom::DicomSeriesPtr& series : study->series()) {
            PickerRow row;
            row.kind = PickerRow::Kind::series;
            row.id = "r-" + series->id();
            row.number = seriesNumberText(series->seriesNumber());
            row.title = series->description().empty() ? "Без описания" : series->description();
            row.caption = library::formatSliceCount(sliceCountOf(*series));
            selectable(std::move(row), series->id());
        }
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& [patient, studies] = entries[i];
        const auto section = [&rows](const char* title) {
            PickerRow row;
            row.kind = PickerRow::Kind::section;
            row.title = title;
            rows.push_back(std::move(row));
        };
        // Headings appear only when this patient is in the result; otherwise the list has no
        // sections.
        if (thisPatient > 0 && i == 0)
            section("Этот пациент");
        // Reached only if other patients follow: with 2 matching entries out of 2, `i` never
        // becomes 2 and the second heading is left out.
        if (thisPatient > 0 && i == thisPatient)
            section("Другие пациенты");
        // The shape of the patient's studies decides the nesting: a lone series becomes one row, a
        // lone study lists its series directly, and the rest get a level of studies.
        const library::LibraryNode node = library::LibraryNode::forStudies(studies);
        if (const auto* single = std::get_if<library::LibraryNode::Single>(&node.shape())) {
            PickerRow row;
            row.kind = PickerRow::Kind::single;
            row.id = "s-" + single->series->id();
            row.name = patient->name();
            row.caption = singleCaption(*single->study, *single->series);
            row.modality = modalityOf(*single->study);
            selectable(std::move(row), single->series->id());
            // Such a row is chosen directly, so it gets no patient header and nothing to unfold.
            continue;
        }
        // A search opens every patient it found, so that hits are not hidden in a folded one. The
        // stored set is left alone, and the earlier folding returns once the search is cleared.
        const bool open = searching || input.expandedPatientIDs.contains(patient->id());
        PickerRow header;
        header.kind = PickerRow::Kind::patient;
        header.id = "p-" + patient->id();
        header.patientID = patient->id();
        header.name = patient->name();
        header.caption = library::formatEntryCount(node).value_or("");
        header.open = open;
        rows.push_back(std::move(header));
        // The header is already in the list; a folded patient just contributes no rows below it.
        if (!open)
            continue;
        if (const auto* one = std::get_if<library::LibraryNode::Series>(&node.shape())) {
            // With only one study its header would add a click and no choice, so the series follow
            // the patient at once.
            seriesRows(one->study);
            continue;
        }
        for (const dicom::DicomStudyPtr& study : studies) {
            // An empty study has nothing to choose, and `studyRow` would read a first series that
            // does not exist.
            if (study->series().empty())
                continue;
            // A single series makes the study itself the choice; with two or more a foldable
            // header is needed.
            if (study->series().size() == 1) {
                studyRow(study);
                continue;
            }
            const bool studyOpen = searching || input.expandedStudyIDs.contains(study->id());
            PickerRow row;
            row.kind = PickerRow::Kind::studyHeader;
            row.id = "t-" + study->id();
            row.studyID = study->id();
            row.caption = library::formatDicomDate(study->date()) + " · " +
                          library::formatSeriesCount(static_cast<std::int64_t>(study->series().size()));
            row.open = studyOpen;
            rows.push_back(std::move(row));
            if (studyOpen)
                seriesRows(study);
        }
    }
    return rows;
}

namespace {

// The one source of row heights. The list's total height, the hit test and the painting all add
// these up, so a height changed anywhere else would send clicks to the wrong row.
double rowHeight(PickerRow::Kind kind)
{
    switch (kind) {
    case PickerRow::Kind::section: return 30;
    case PickerRow::Kind::single: return 60;
    case PickerRow::Kind::patient: return 36;
    case PickerRow::Kind::studyHeader: return 32;
    case PickerRow::Kind::study: return 48;
    case PickerRow::Kind::series: return 34;
    }
    return 30;
}

// The indent shows the depth: 10 for top rows, 30 for studies, 58 for series. Series right under a
// patient use 58 as well.
double leadingOf(PickerRow::Kind kind)
{
    switch (kind) {
    case PickerRow::Kind::studyHeader:
    case PickerRow::Kind::study: return 30;
    case PickerRow::Kind::series: return 58;
    default: return 10;
    }
}

// Writes the modality on a black tile; no image of the study is read for it. Pen, brush and font
// stay changed afterwards, so callers set their own before drawing on.
void paintThumbnail(QPainter& p, const QRectF& box, double radius, const std::string& modality)
{
    p.setPen(QPen(ui::Palette::quorStroke(), 1));
    p.setBrush(Qt::black);
    p.drawRoundedRect(box, radius, radius);
    p.setFont(ui::uiFont(11, QFont::Medium, true));
    p.setPen(ui::Palette::quorTextSecondary());
    p.drawText(box, Qt::AlignCenter, QString::fromStdString(modality));
}

} // namespace

/// The painted list of rows inside the picker's scroll area.
class PickerList final : public QWidget {
public:
    explicit PickerList(ComparisonLibraryPicker& picker) : QWidget(nullptr), m_picker(picker)
    {
        // Without tracking, Qt sends move events only while a button is held, and hovering would
        // go unnoticed.
        setMouseTracking(true);
    }

    void setRows(const std::vector<PickerRow>* rows, const std::string& query, bool loading)
    {
        // Keeps a pointer, not a copy: the vector must outlive this widget's use of it, and after
        // each change of its rows this method has to run again to bring the height up to date.
        m_rows = rows;
        m_query = QString::fromStdString(query);
        m_loading = loading;
        // 6 above the first row and 6 below the last. A section and a patient give 12 + 30 + 36 =
        // 78. The scroll area takes its range from this height.
        double h = 12;
        for (const PickerRow& row : *m_rows)
            h += rowHeight(row.kind);
        setMinimumHeight(static_cast<int>(std::ceil(h)));
        update();
    }

    std::optional<std::size_t> rowAt(double y) const
    {
        // Starts at the same 6 as the painting does; the two must change together.
        double top = 6;
        for (std::size_t i = 0; m_rows && i < m_rows->size(); ++i) {
            const double h = rowHeight((*m_rows)[i].kind);
            // The upper edge belongs to the row and the lower edge to the next one: a first row of
            // height 30 takes 6 up to but not including 36. The padding belongs to no row.
            if (y >= top && y < top + h)
                return i;
            top += h;
        }
        return std::nullopt;
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const auto hovered = rowAt(event->position().y());
        // Repaints only when the pointer crosses into another row, not on every move.
        if (hovered != m_hovered) {
            m_hovered = hovered;
            update();
        }
    }
    void leaveEvent(QEvent*) override
    {
        m_hovered.reset();
        update();
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // Only the height counts, so the full width of a row reacts. Whether the row may be used
        // at all is decided in `activateRow`.
        if (const auto row = rowAt(event->position().y()))
            m_picker.activateRow(*row);
    }
    void paintEvent(QPaintEvent* event) override
    {
        // There are no rows until the first `setRows`.
        if (!m_rows)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        double top = 6;
        const QRectF visible = event->rect();
        for (std::size_t i = 0; i < m_rows->size(); ++i) {
            const PickerRow& row = (*m_rows)[i];
            const double h = rowHeight(row.kind);
            const QRectF box(0, top, width(), h);
            // Advanced before the visibility test, so that skipped rows still take up their space.
            top += h;
            // Rows outside the area to be repainted are passed over, which keeps scrolling through
            // a long library cheap.
            if (!box.intersects(visible))
                continue;
            // With nothing hovered the optional is empty and equals no index.
            paintRow(p, row, box, m_hovered == i);
        }
    }

private:
    void paintRow(QPainter& p, const PickerRow& row, const QRectF& box, bool hovered)
    {
        const QColor primary = ui::Palette::quorText();
        const QColor secondary = ui::Palette::quorTextSecondary();
        // Headings are finished here, before hover and indent are worked out and before the
        // painter's state is saved, so this early return leaves nothing to restore.
        if (row.kind == PickerRow::Kind::section) {
            QFont font = ui::uiFont(11, QFont::DemiBold, true);
            font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
            p.setFont(font);
            p.setPen(secondary);
            p.drawText(box.adjusted(12, 8, -12, -4), Qt::AlignLeft | Qt::AlignBottom,
                       QString::fromStdString(row.title).toUpper());
            return;
        }
        // These three kinds carry a series id; patients and study headers only fold.
        const bool selectable = row.kind == PickerRow::Kind::single || row.kind == PickerRow::Kind::study ||
                                row.kind == PickerRow::Kind::series;
        // Decides just the hover highlight, and must agree with the cases `activateRow` ignores,
        // or a dead row would light up.
        const bool disabled = m_loading || (selectable && row.openElsewhere);
        const QRectF chrome = box.adjusted(4, 1, -4, -1);
        if (hovered && !disabled) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 13));
            p.drawRoundedRect(chrome, 9, 9);
        }
        // Paired with the restore at the end, which keeps the reduced opacity from reaching later
        // rows. The switch must therefore leave by break, not return.
        p.save();
        if (selectable && row.openElsewhere)
            p.setOpacity(0.45);
        QRectF content = chrome.adjusted(leadingOf(row.kind), 0, -10, 0);
        QString mark;
        if (selectable && row.openElsewhere) {
            mark = QString::fromStdString(openElsewhereMark(m_picker.side()));
            p.setFont(ui::uiFont(11, QFont::Medium));
            const double w = QFontMetricsF(p.font()).horizontalAdvance(mark);
            p.setPen(secondary);
            p.drawText(QRectF(content.right() - w, content.top(), w, content.height()), Qt::AlignVCenter, mark);
            // Cuts the mark's width and a gap of 8 from the content, so the texts laid out below
            // end before the mark.
            content.setRight(content.right() - w - 8);
        }
        const auto chevron = [&](QRectF at, bool open) {
            // Saves again because the move and the turn apply to the arrow alone. It is drawn
            // pointing right about its own centre, and 90 degrees clockwise make it point down.
            p.save();
            p.translate(at.center());
            p.rotate(open ? 90 : 0);
            p.setPen(QPen(secondary, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({QPointF(-2, -4), QPointF(2, 0), QPointF(-2, 4)}));
            p.restore();
        };
        switch (row.kind) {
        case PickerRow::Kind::single: {
            // The 40-point tile is centred on the row; the name goes above the centre line and the
            // caption below it, cut with an ellipsis at the remaining width.
            const QRectF thumb(content.left(), content.center().y() - 20, 40, 40);
            paintThumbnail(p, thumb, 9, row.modality);
            const QRectF text(thumb.right() + 9, content.top(), content.right() - thumb.right() - 9, content.height());
            home::paintRowName(p, QRectF(text.left(), text.center().y() - 19, text.width(), 19),
                               QString::fromStdString(library::formatPersonName(row.name)), m_query);
            p.setFont(ui::uiFont(11, QFont::Normal, true));
            p.setPen(secondary);
            p.drawText(QRectF(text.left(), text.center().y() + 2, text.width(), 16), Qt::AlignLeft | Qt::AlignTop,
                       p.fontMetrics().elidedText(QString::fromStdString(row.caption), Qt::ElideRight,
                                                  static_cast<int>(text.width())));
            break;
        }
        case PickerRow::Kind::patient: {
            chevron(QRectF(content.left(), content.top(), 12, content.height()), row.open);
            p.setFont(ui::uiFont(11, QFont::Normal, true));
            const QString count = QString::fromStdString(row.caption);
            // The count is measured first and keeps its full width. The name gets the rest: with
            // 400 of content and a count of 50 that is 400 - 18 - 50 - 6 = 326, where 18 holds the
            // arrow.
            const double w = QFontMetricsF(p.font()).horizontalAdvance(count);
            p.setPen(secondary);
            p.drawText(QRectF(content.right() - w, content.top(), w, content.height()), Qt::AlignVCenter, count);
            home::paintRowName(p, QRectF(content.left() + 18, content.top(), content.width() - 18 - w - 6, content.height()),
                               QString::fromStdString(library::formatPersonName(row.name)), m_query);
            break;
        }
        case PickerRow::Kind::studyHeader:
            chevron(QRectF(content.left(), content.top(), 12, content.height()), row.open);
            p.setFont(ui::uiFont(11, QFont::Normal, true));
            p.setPen(secondary);
            p.drawText(content.adjusted(20, 0, 0, 0), Qt::AlignVCenter, QString::fromStdString(row.caption));
            break;
        case PickerRow::Kind::study: {
            const QRectF thumb(content.left(), content.center().y() - 14, 28, 28);
            paintThumbnail(p, thumb, 7, row.modality);
            const QRectF text(thumb.right() + 9, content.top(), content.right() - thumb.right() - 9, content.height());
            p.setFont(ui::uiFont(12, QFont::Normal, true));
            p.setPen(primary);
            p.drawText(QRectF(text.left(), text.center().y() - 17, text.width(), 16), Qt::AlignLeft | Qt::AlignBottom,
                       QString::fromStdString(row.title));
            p.setFont(ui::uiFont(11, QFont::Normal, true));
            p.setPen(secondary);
            p.drawText(QRectF(text.left(), text.center().y() + 1, text.width(), 16), Qt::AlignLeft | Qt::AlignTop,
                       p.fontMetrics().elidedText(QString::fromStdString(row.caption), Qt::ElideRight,
                                                  static_cast<int>(text.width())));
            break;
        }
        case PickerRow::Kind::series: {
            p.setFont(ui::uiFont(11, QFont::Normal, true));
            const QFontMetricsF metrics(p.font());
            const QString number = QString::fromStdString(row.number);
            const QString count = QString::fromStdString(row.caption);
            // Number and slice count are measured first and shown whole; the description takes
            // what lies between, less a gap of 8 on each side, and is the part that gets
            // shortened.
            const double nw = metrics.horizontalAdvance(number);
            const double cw = metrics.horizontalAdvance(count);
            p.setPen(secondary);
            p.drawText(QRectF(content.left(), content.top(), nw, content.height()), Qt::AlignVCenter, number);
            p.drawText(QRectF(content.right() - cw, content.top(), cw, content.height()), Qt::AlignVCenter, count);
            p.setPen(primary);
            const QRectF desc(content.left() + nw + 8, content.top(), content.width() - nw - 8 - cw - 8, content.height());
            p.drawText(desc, Qt::AlignVCenter,
                       metrics.elidedText(QString::fromStdString(row.title), Qt::ElideRight, desc.width()));
            break;
        }
        // Already handled above; the case is listed so that the switch names every kind.
        case PickerRow::Kind::section: break;
        }
        p.restore();
    }

    ComparisonLibraryPicker& m_picker;
    const std::vector<PickerRow>* m_rows = nullptr;
    QString m_query;
    bool m_loading = false;
    std::optional<std::size_t> m_hovered;
};

ComparisonLibraryPicker::ComparisonLibraryPicker(library::LibraryStore& store, ComparisonSide side, bool isLoading,
                                                 std::optional<std::string> otherSeriesID, QWidget* parent)
    : QWidget(parent), m_store(store), m_side(side), m_isLoading(isLoading), m_otherSeriesID(std::move(otherSeriesID))
{
    // A child smaller than the picker, so the dimmed backdrop stays visible and clickable around
    // it.
    m_panel = new ui::QuorGlass(14, ui::QuorGlassWeight::large, this);
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 10, 10, 10);
    header->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Библиотека"), m_panel);
    title->setFont(ui::uiFont(16, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color: rgb(242,244,248);"));
    header->addWidget(title);
    m_count = new QLabel(m_panel);
    m_count->setFont(ui::uiFont(11, QFont::Normal, true));
    m_count->setStyleSheet(QStringLiteral("color: rgba(242,244,248,204);"));
    header->addWidget(m_count);
    header->addStretch(1);
    auto* close = new ui::QuorCloseButton(QStringLiteral("Закрыть"), m_panel);
    connect(close, &ui::QuorCloseButton::clicked, this, [this] {
        // Both conditions are read at the time of the click, so `onClose` may be assigned after
        // construction.
        if (!m_isLoading && onClose)
            onClose();
    });
    m_close = close;
    header->addWidget(close);
    column->addLayout(header);

    auto* search = new ui::QuorSearchField(QStringLiteral("Пациент, дата, описание"), m_panel);
    connect(search, &ui::QuorSearchField::textChanged, this, [this](const QString& text) {
        // Each change of the text filters again at once.
        m_search = text.toStdString();
        rebuild();
    });
    m_searchField = search;
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(14, 0, 14, 10);
    searchRow->addWidget(search);
    column->addLayout(searchRow);

    m_scroll = new QScrollArea(m_panel);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Lets the list take the width of the viewport, while its minimum height still makes it
    // scroll.
    m_scroll->setWidgetResizable(true);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: rgba(255,255,255,13); border-radius: 6px; }"
                                           " QScrollArea > QWidget > QWidget { background: transparent; }") +
                            ui::thinScrollBarStyle());
    m_list = new PickerList(*this);
    // The list was created without a parent; the scroll area takes ownership of it here.
    m_scroll->setWidget(m_list);
    auto* listRow = new QVBoxLayout;
    listRow->setContentsMargins(8, 8, 8, 8);
    listRow->addWidget(m_scroll, 1);
    column->addLayout(listRow, 1);
    // Kept so that `rebuild` can put the empty-state widget where the list is.
    m_listLayout = listRow;
    // Comes after all the widgets exist, as `rebuild` uses the counter, the close button, the list
    // and its layout.
    rebuild();
}

void ComparisonLibraryPicker::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    rebuild();
}

void ComparisonLibraryPicker::setOtherSeriesID(std::optional<std::string> id)
{
    m_otherSeriesID = std::move(id);
    rebuild();
}

void ComparisonLibraryPicker::setSearch(const std::string& text)
{
    // The cast holds because the constructor stores a search field in this pointer. The two lines
    // after it make the result independent of whether the field reports a change, which it may not
    // do for an equal text.
    static_cast<ui::QuorSearchField*>(m_searchField)->setText(QString::fromStdString(text));
    m_search = text;
    rebuild();
}

void ComparisonLibraryPicker::expandThisPatient()
{
    std::size_t count = 0;
    // The expansion sets are left empty, since the order does not depend on them. The patients to
    // open are the first `count` entries, and they are only added, never folded.
    const auto entries = pickerOrderedEntries({m_store.patients(), m_search, {}, {}, m_otherSeriesID, m_side}, &count);
    for (std::size_t i = 0; i < count && i < entries.size(); ++i)
        m_expandedPatientIDs.insert(entries[i].first->id());
}

void ComparisonLibraryPicker::rebuild()
{
    const PickerRowInput input{m_store.patients(), m_search, m_expandedPatientIDs, m_expandedStudyIDs, m_otherSeriesID,
                               m_side};
    const bool hasEntries = !pickerOrderedEntries(input, nullptr).empty();
    // Acts when the list appears: on the first build, or when entries return after a search
    // without hits. On other rebuilds a patient the user has folded stays folded, even if the
    // other side's series changes.
    if (hasEntries && !m_listShown)
        expandThisPatient();
    m_listShown = hasEntries;
    // Made after the expansion above, so a patient just opened shows its contents in the same
    // pass.
    m_rows = pickerRows({m_store.patients(), m_search, m_expandedPatientIDs, m_expandedStudyIDs, m_otherSeriesID, m_side});
    // Counts the patients of the whole library, whatever the search leaves visible.
    m_count->setText(QString::number(m_store.patients().size()));
    m_close->setEnabled(!m_isLoading);

    // The empty state is made anew on each rebuild. Deleting the widget also takes it out of the
    // layout, and deleting null on the first pass does nothing.
    delete m_empty;
    m_empty = nullptr;
    // Asked first, because an empty library has no entries either and would otherwise be reported
    // as a search without hits.
    if (m_store.patients().empty())
        m_empty = new ui::QuorEmptyState(QStringLiteral("tray"), QStringLiteral("Библиотека пуста"),
                                         QStringLiteral("Папка, ZIP, RAR, 7z или файл .dcm"), 14, true, {}, m_panel);
    else if (!hasEntries)
        m_empty = new ui::QuorEmptyState(QStringLiteral("magnifyingglass"), QStringLiteral("Ничего не найдено"),
                                         QStringLiteral("Проверьте фамилию или дату"), 14, true, {}, m_panel);
    // The list and the empty state take turns in the same layout; exactly one of them is shown.
    m_scroll->setVisible(!m_empty);
    if (m_empty)
        m_listLayout->addWidget(m_empty, 1);
    // Has to follow the new rows, so the height fits them. The query is trimmed and lower-cased
    // just as in the test for an active search.
    m_list->setRows(&m_rows, trimmedLower(m_search), m_isLoading);
}

void ComparisonLibraryPicker::activateRow(std::size_t index)
{
    // While loading, folding is blocked along with choosing. The bounds test covers an index that
    // no longer fits the present rows.
    if (m_isLoading || index >= m_rows.size())
        return;
    // Refers into `m_rows`, which `rebuild` replaces, so the branches that rebuild must return
    // without touching `row` again.
    const PickerRow& row = m_rows[index];
    switch (row.kind) {
    case PickerRow::Kind::section: return;
    case PickerRow::Kind::patient:
        // `erase` returns how many it removed: 1 means the patient was open and is now folded, 0
        // means it was folded and gets inserted. During a search the change shows only after the
        // search is cleared.
        if (!m_expandedPatientIDs.erase(row.patientID))
            m_expandedPatientIDs.insert(row.patientID);
        rebuild();
        return;
    case PickerRow::Kind::studyHeader:
        if (!m_expandedStudyIDs.erase(row.studyID))
            m_expandedStudyIDs.insert(row.studyID);
        rebuild();
        return;
    case PickerRow::Kind::single:
    case PickerRow::Kind::study:
    case PickerRow::Kind::series:
        // A series open on the other side cannot be chosen a second time; the click is dropped
        // without a message.
        if (row.openElsewhere)
            return;
        // The side goes along with the series, so one handler can serve the pickers of both sides.
        if (onSelect)
            onSelect(row.seriesID, m_side);
        return;
    }
}

void ComparisonLibraryPicker::mousePressEvent(QMouseEvent* event)
{
    // A click on the backdrop (outside the panel) closes the picker unless a request runs.
    if (!m_panel->geometry().contains(event->position().toPoint()) && !m_isLoading && onClose)
        onClose();
}

void ComparisonLibraryPicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ui::Palette::quorScrim());
}

void ComparisonLibraryPicker::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The panel is placed by hand, outside any layout, so every change of size has to place it
    // again.
    layoutPanel();
}

void ComparisonLibraryPicker::layoutPanel()
{
    // At most 480 wide, with 12 free on each side in a narrow window: a width of 1000 gives 480
    // starting at 260, a width of 400 gives 376 starting at 12. The inner maximum keeps the size
    // at 1 or more when the picker is tiny.
    const int w = std::min(480, std::max(width() - 24, 1));
    const int h = std::min(560, std::max(height() - 24, 1));
    m_panel->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

} // namespace quor::comparisonview
