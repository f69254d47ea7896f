// SPDX-License-Identifier: LicenseRef-Quor
#include "report/ToothReportSheet.h"

#include "report/ReportSheetParts.h"
#include "report/ToothReportBrowser.h"
#include "report/ToothReportPDFSheet.h"

#include "library/LibraryFormatting.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/QuorAIBadge.h"
#include "ui/QuorButton.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "ui/QuorSlider.h"
#include "ui/QuorStatus.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

#include <cmath>

namespace quor::report {

using sheetparts::label;

namespace {

// Drives the dialog in which one tooth, or the crosshair point, becomes browsable series of
// slices. The widgets are built once in the constructor; later the setters change members and call
// refresh(), which rewrites the widgets from those members and then tells the browser and
// listeners. The first showing loads the teeth, which leads to selectTooth() or straight to
// rebuild(). rebuild() hands a request and a fresh cancel token to the build service, and apply()
// takes the result in, unless that token has been cancelled meanwhile.
constexpr double kSpanLower = 4;
// Both ends of each range are even, so a value rounded to even millimetres stays even after
// clamping.
constexpr double kSpanUpper = 24;
constexpr double kFovLower = 12;
constexpr double kFovUpper = 60;
// Shared by the view's fixed size and the ring computed in refresh(); the two must agree or the
// ring would no longer match the image scale.
constexpr double kSheetLocatorSide = 250;

/// The locator: the overview fitted into 250 x 250 over black, the tooth ringed in
/// yellow, clipped to rounded corners.
class LocatorView : public QWidget {
public:
    LocatorView()
    {
        setFixedSize(static_cast<int>(kSheetLocatorSide), static_cast<int>(kSheetLocatorSide));
        setAccessibleName(QStringLiteral("Локатор: место зуба на аксиальном срезе"));
    }
    // Hides QWidget::show() by name, so this call only stores the picture and schedules a repaint.
    // An empty ringDiameter draws no ring.
    void show(const QImage& image, std::optional<double> ringDiameter)
    {
        m_image = image;
        m_ring = ringDiameter;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box(rect());
        QPainterPath clip;
        clip.addRoundedRect(box, 9, 9);
        // The clip has to be set before the fill, or the black would cover the rounded corners
        // too.
        painter.setClipPath(clip);
        painter.fillRect(box, Qt::black);
        if (!m_image.isNull()) {
            // The smaller ratio fits the whole image without distortion: 500 x 400 gives min(0.5,
            // 0.625) = 0.5, so it is drawn 250 x 200 with black bands of 25 above and below.
            const double scale = std::min(box.width() / m_image.width(), box.height() / m_image.height());
            QRectF target(QPointF(), QSizeF(m_image.size()) * scale);
            target.moveCenter(box.center());
            painter.drawImage(target, m_image);
        }
        // The ring is centred on the box, not on a point in the image, so it marks the tooth only
        // if the overview is centred on it.
        if (m_ring) {
            const double r = *m_ring / 2;
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(QColor(0, 0, 0, 178), 2.5)); // the ring's shadow
            painter.drawEllipse(box.center(), r, r);
            painter.setPen(QPen(QColor(255, 204, 0), 1.5));
            painter.drawEllipse(box.center(), r, r);
        }
    }

private:
    QImage m_image;
    // Diameter in widget units, not millimetres; refresh() does the conversion.
    std::optional<double> m_ring;
};

QLabel* note(const QString& text)
{
    auto* result = label(text, ui::uiFont(11), sheetparts::tertiaryText());
    result->setWordWrap(true);
    return result;
}

QLabel* readout()
{
    auto* result = new QLabel;
    result->setTextFormat(Qt::RichText);
    // The fixed width keeps the slider beside it from changing length when the number gains or
    // loses a digit.
    result->setFixedWidth(52);
    result->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return result;
}

} // namespace

// The header, settings and browser must all exist before the closing refresh(), which dereferences
// their widgets without null checks. No build starts here; that waits for showEvent().
ToothReportSheet::ToothReportSheet(core::Vec3 center, TeethLoader loadTeeth, BuildService build, ToothGrid toothGrid,
                                   desktop::UserDefaults& defaults, QWidget* parent)
    : QDialog(parent), m_center(center), m_loadTeeth(std::move(loadTeeth)), m_build(std::move(build)),
      m_toothGrid(std::move(toothGrid)), m_defaults(defaults)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Срезы зуба"));
    setFixedSize(sheetparts::sheetSize(QSize(1000, 760), parent));
    sheetparts::paintBackground(*this, ui::Palette::quorSurfaceRaised());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(new ui::QuorHairline);
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    body->addWidget(makeSettings());
    body->addWidget(sheetparts::verticalDivider());
    m_browser = new ToothReportBrowser(*this);
    body->addWidget(m_browser, 1);
    column->addLayout(body, 1);
    refresh();
}

// Covers a sheet destroyed without passing through done(); cancelling a second time does nothing.
ToothReportSheet::~ToothReportSheet()
{
    cancelBuild();
}

QWidget* ToothReportSheet::makeHeader()
{
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(8);
    row->addWidget(sheetparts::symbol(QStringLiteral("rectangle.split.3x3"), devicePixelRatioF()));
    row->addWidget(label(QStringLiteral("Срезы зуба"), ui::uiFont(16, QFont::DemiBold), ui::Palette::quorText()));
    m_label = label({}, ui::uiFont(13), sheetparts::secondaryText());
    row->addWidget(m_label);
    m_headerSpinner = sheetparts::spinner();
    row->addSpacing(4);
    row->addWidget(m_headerSpinner);
    row->addStretch(1);
    m_export = new ui::QuorButton(QStringLiteral("Экспорт в PDF…"), ui::QuorButtonKind::primary);
    m_export->setIcon(QStringLiteral("doc.richtext"));
    m_export->setCompact(true);
    m_export->setHelp(QStringLiteral("Выбрать серии и реквизиты, сохранить или напечатать"));
    connect(m_export, &ui::QuorButton::clicked, this, &ToothReportSheet::openExport);
    auto* close = new ui::QuorButton(QStringLiteral("Закрыть"), ui::QuorButtonKind::ghost);
    close->setCompact(true);
    connect(close, &ui::QuorButton::clicked, this, &QDialog::reject);
    row->addWidget(m_export);
    row->addWidget(close);
    return bar;
}

// Fills the member pointers that refresh() later writes to. The widgets are made without a parent
// and get one when their layouts are placed in the sheet.
QWidget* ToothReportSheet::makeSettings()
{
    auto* panel = new QWidget;
    panel->setFixedWidth(278);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(14);

    auto* picker = new QVBoxLayout;
    picker->setSpacing(8);
    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(new ui::QuorSectionLabel(QStringLiteral("Зуб")));
    m_aiBadge = new ui::QuorAIBadge;
    title->addWidget(m_aiBadge);
    title->addStretch(1);
    picker->addLayout(title);
    m_loadingRow = new QWidget;
    auto* loading = new QHBoxLayout(m_loadingRow);
    loading->setContentsMargins(0, 0, 0, 0);
    loading->setSpacing(8);
    loading->addWidget(sheetparts::spinner());
    loading->addWidget(label(QStringLiteral("Модель ищет зубы…"), ui::uiFont(13), sheetparts::secondaryText()));
    loading->addStretch(1);
    picker->addWidget(m_loadingRow);
    m_toothMenu = new ui::QuorMenuButton(
        QStringLiteral("Перекрестие"), 36, QStringLiteral("Зуб, через который идут срезы"), ui::ArrowEdge::bottom,
        [this](ui::QuorMenuList& list) {
            // Runs when the menu asks for its content, so it reads the selection and the teeth as
            // they are then, not as they were when the button was made.
            ui::QuorMenuItem::Options crosshair;
            crosshair.title = QStringLiteral("Перекрестие");
            crosshair.selected = m_selectedFDI == 0;
            list.addItem(crosshair, [this] { selectTooth(0); });
            // Without teeth, or without a grid factory, the crosshair entry is the whole menu.
            if (!m_teeth || m_teeth->frames.empty() || !m_toothGrid)
                return;
            list.addDivider();
            // A set, so a number carried by two frames appears once in the grid.
            std::set<int> found;
            for (const auto& frame : m_teeth->frames)
                found.insert(frame.fdi);
            // The grid keeps the dismiss callback, which may be called after the list is gone; the
            // guarded pointer turns that call into a no-op.
            QPointer<ui::QuorMenuList> menu(&list);
            list.addWidget(m_toothGrid(found, m_selectedFDI, [this](int fdi) { selectTooth(fdi); },
                                       [menu] {
                                           if (menu)
                                               menu->dismiss();
                                       }));
        });
    picker->addWidget(m_toothMenu, 0, Qt::AlignLeft);
    m_pickerNote = note({});
    picker->addWidget(m_pickerNote);
    layout->addLayout(picker);

    m_locator = new QWidget;
    auto* locator = new QVBoxLayout(m_locator);
    locator->setContentsMargins(0, 0, 0, 0);
    locator->setSpacing(8);
    locator->addWidget(new ui::QuorSectionLabel(QStringLiteral("Локатор")));
    locator->addWidget(new LocatorView);
    layout->addWidget(m_locator);

    // Slider and readout are passed as references to pointers, so one lambda lays out both range
    // blocks and sets the matching members. The connections below rely on the slider being set by
    // then.
    const auto rangeBlock = [&](ui::QuorSectionLabel* caption, ui::QuorSlider*& slider, QLabel*& value, double lower,
                                double upper, double initial, const QString& name) {
        auto* block = new QVBoxLayout;
        block->setSpacing(8);
        block->addWidget(caption);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        slider = new ui::QuorSlider(lower, upper, initial);
        slider->setAccessibleName(name);
        value = readout();
        row->addWidget(slider, 1);
        row->addWidget(value);
        block->addLayout(row);
        layout->addLayout(block);
    };
    m_rangeCaption = new ui::QuorSectionLabel(rangeCaption());
    rangeBlock(m_rangeCaption, m_spanSlider, m_spanReadout, kSpanLower, kSpanUpper, m_spanMM,
               QStringLiteral("Диапазон срезов"));
    connect(m_spanSlider, &ui::QuorSlider::valueChanged, this, [this](double v) { setSpanFromSlider(v, false); });
    // Dragging only updates the stored value and the texts. The end of the drag passes the stored
    // value again with released = true; it is already snapped, so snapping leaves it as it is, and
    // one rebuild follows.
    connect(m_spanSlider, &ui::QuorSlider::editingChanged, this, [this](bool editing) {
        if (!editing)
            setSpanFromSlider(m_spanMM, true);
    });
    rangeBlock(new ui::QuorSectionLabel(QStringLiteral("Окно среза")), m_fovSlider, m_fovReadout, kFovLower, kFovUpper,
               m_fovMM, QStringLiteral("Окно среза"));
    connect(m_fovSlider, &ui::QuorSlider::valueChanged, this, [this](double v) { setFovFromSlider(v, false); });
    connect(m_fovSlider, &ui::QuorSlider::editingChanged, this, [this](bool editing) {
        if (!editing)
            setFovFromSlider(m_fovMM, true);
    });
    layout->addStretch(1);
    m_methodNote = note({});
    layout->addWidget(m_methodNote);
    return panel;
}

// An empty result is what the rest of the class treats as crosshair mode: the teeth have not
// arrived, or no frame has the selected number. The frame is returned as a copy, so it stays valid
// if m_teeth is replaced.
std::optional<teeth::ToothFrame> ToothReportSheet::selectedFrame() const
{
    if (!m_teeth)
        return std::nullopt;
    for (const auto& frame : m_teeth->frames)
        if (frame.fdi == m_selectedFDI)
            return frame;
    return std::nullopt;
}

QString ToothReportSheet::reportLabel() const
{
    const auto frame = selectedFrame();
    return frame ? ToothReportText::toothLabel(frame->fdi) : ToothReportText::crosshairLabel();
}

// The pointer leads into m_data and dangles once apply() replaces the report, so don't keep it
// across a rebuild.
const ToothReportData::PlaneSeries* ToothReportSheet::currentSeries() const
{
    if (!m_data || m_seriesIndex < 0 || m_seriesIndex >= static_cast<int>(m_data->planes.size()))
        return nullptr;
    return &m_data->planes[static_cast<std::size_t>(m_seriesIndex)];
}

const ToothReportData::Thumb* ToothReportSheet::currentThumb() const
{
    const auto* series = currentSeries();
    if (!series || m_sliceIndex < 0 || m_sliceIndex >= static_cast<int>(series->thumbs.size()))
        return nullptr;
    return &series->thumbs[static_cast<std::size_t>(m_sliceIndex)];
}

ToothReportRequest ToothReportSheet::request() const
{
    return {m_center, reportLabel(), m_spanMM, m_fovMM, selectedFrame()};
}

// The range is changed only when a frame matches, so going back to the crosshair keeps the last
// span and window.
void ToothReportSheet::selectTooth(int fdi)
{
    m_selectedFDI = fdi;
    if (const auto frame = selectedFrame()) {
        // Adds a 2 mm margin and rounds up to an even number: a width of 7.5 gives 9.5 / 2 = 4.75,
        // up to 5, so 10 mm. The window below does the same with 8 mm: a length of 21 gives 14.5,
        // up to 15, so 30 mm.
        m_spanMM = std::min(kSpanUpper, std::max(kSpanLower, 2 * std::ceil((frame->widthMM + 2) / 2)));
        m_fovMM = std::min(kFovUpper, std::max(kFovLower, 2 * std::ceil((frame->lengthMM + 8) / 2)));
    }
    rebuild();
}

// The flag is set before the pointer is released. The build callback holds its own reference to
// the token, so it still sees the cancellation after the reset.
void ToothReportSheet::cancelBuild()
{
    if (m_cancel)
        m_cancel->cancel();
    m_cancel.reset();
}

// The order matters: the old token is cancelled before m_cancel is overwritten, and the building
// state is shown before the service is called. m_data is left alone, so the previous report stays
// on screen meanwhile.
void ToothReportSheet::rebuild()
{
    cancelBuild();
    const ToothReportRequest request = this->request();
    m_building = true;
    auto cancel = std::make_shared<ToothReportCancel>();
    m_cancel = cancel;
    refresh();
    // With no service, an empty report takes the normal path through apply(), which also clears
    // the building flag.
    if (!m_build) {
        apply(ToothReportData::empty(request.label));
        return;
    }
    const QPointer<ToothReportSheet> self(this);
    // The callback checks the token of its own build, not m_cancel, which may already belong to a
    // newer one.
    m_build(request, cancel, [self, cancel](ToothReportData result) {
        // A newer build, or a closed sheet, owns the state now: drop the result whole.
        if (!self || cancel->isCancelled())
            return;
        self->apply(std::move(result));
    });
}

void ToothReportSheet::apply(ToothReportData result)
{
    // The slice shown now, by its offset: a rebuild keeps the user at the same depth.
    const auto* thumb = currentThumb();
    const bool keeps = thumb != nullptr;
    // The offset is copied out because thumb points into the report that the next line replaces.
    const double keep = keeps ? thumb->offsetMM : 0.0;
    m_data = std::move(result);
    ++m_dataGeneration;
    // The chosen series survives a rebuild as long as its index exists in the new report;
    // otherwise the first one is shown.
    if (m_seriesIndex < 0 || m_seriesIndex >= static_cast<int>(m_data->planes.size()))
        m_seriesIndex = 0;
    // Depth is matched by offset, not by index, since a new span shifts the indices. On the slice
    // at 3 mm, a new series ending at 2 mm has nothing within 0.5 mm, so the default slice is
    // taken.
    std::optional<int> same;
    if (const auto* series = currentSeries(); keeps && series)
        for (std::size_t i = 0; i < series->thumbs.size() && !same; ++i)
            if (std::abs(series->thumbs[i].offsetMM - keep) < 0.5)
                same = static_cast<int>(i);
    m_sliceIndex = same ? *same : defaultSliceIndex(m_seriesIndex);
    m_building = false;
    m_cancel.reset();
    refresh();
}

int ToothReportSheet::defaultSliceIndex(int s) const
{
    if (!m_data || s < 0 || s >= static_cast<int>(m_data->planes.size()))
        return 0;
    const auto& thumbs = m_data->planes[static_cast<std::size_t>(s)].thumbs;
    // The first slice within half a millimetre of the centre wins. If there is none, the middle
    // index is used: 11 slices give 5, and an empty series gives 0.
    for (std::size_t i = 0; i < thumbs.size(); ++i)
        if (std::abs(thumbs[i].offsetMM) < 0.5)
            return static_cast<int>(i);
    return static_cast<int>(thumbs.size() / 2);
}

void ToothReportSheet::stepSlice(int step)
{
    const auto* series = currentSeries();
    if (!series || series->thumbs.empty())
        return;
    const int n = static_cast<int>(series->thumbs.size());
    // Stops at the ends instead of wrapping: with 11 slices, index 9 and step 4 give 10. A step
    // that changes nothing returns without a refresh.
    const int next = std::min(std::max(m_sliceIndex + step, 0), n - 1);
    if (next == m_sliceIndex)
        return;
    m_sliceIndex = next;
    refresh();
}

// The index is stored unchecked; if it is out of range, the slice becomes 0 and currentSeries()
// returns null.
void ToothReportSheet::chooseSeries(int index)
{
    m_seriesIndex = index;
    m_sliceIndex = defaultSliceIndex(index);
    refresh();
}

void ToothReportSheet::setSliceIndex(double value)
{
    const auto* series = currentSeries();
    // With no current series the count is 0, which clamps to index 0.
    const int next = clampSliceIndex(value, series ? static_cast<int>(series->thumbs.size()) : 0);
    if (next == m_sliceIndex)
        return;
    m_sliceIndex = next;
    refresh();
}

void ToothReportSheet::setSpanFromSlider(double value, bool released)
{
    // Snapping happens during the drag as well, so the readout shows the value a build would use.
    m_spanMM = snapEvenMM(value, kSpanLower, kSpanUpper);
    refresh();
    if (released)
        rebuild();
}

void ToothReportSheet::setFovFromSlider(double value, bool released)
{
    m_fovMM = snapEvenMM(value, kFovLower, kFovUpper);
    refresh();
    if (released)
        rebuild();
}

int ToothReportSheet::clampSliceIndex(double value, int count)
{
    // NaN and infinities become 0 before the cast to int, which would be undefined for them. With
    // 11 slices, 2.5 gives 3 and 14.2 gives 10.
    const double rounded = std::isfinite(value) ? std::round(value) : 0.0;
    return static_cast<int>(std::min(static_cast<double>(std::max(count - 1, 0)), std::max(rounded, 0.0)));
}

double ToothReportSheet::snapEvenMM(double value, double lower, double upper)
{
    // For example, 10.9 becomes 5.45, then 5, then 10, while 11 becomes 5.5, then 6, then 12. The
    // result stays even only if both limits are even.
    return std::min(upper, std::max(lower, 2 * std::round(value / 2)));
}

QString ToothReportSheet::rangeCaption() const
{
    if (selectedFrame())
        return QStringLiteral("Корональные и сагиттальные");
    // Slices lie 1 mm apart with both ends included, hence the extra one: a span of 10 runs from
    // -5 to +5 and counts 11.
    return QStringLiteral("Диапазон · ") +
           QString::fromStdString(library::formatSliceCount(static_cast<std::int64_t>(std::round(m_spanMM)) + 1));
}

void ToothReportSheet::openExport()
{
    // Refuses while a build runs, as m_data is then still the previous report, and while an export
    // sheet is already open.
    if (!m_data || m_building || m_pdfSheet)
        return;
    m_pdfSheet = new ToothReportPDFSheet(*m_data, m_defaults, this);
    m_pdfSheet->setAttribute(Qt::WA_DeleteOnClose);
    // The export sheet deletes itself on closing and m_pdfSheet is a raw pointer, so it must be
    // cleared here or showsPDF() and done() would use a dead object.
    connect(m_pdfSheet, &QDialog::finished, this, [this] {
        m_pdfSheet = nullptr;
        refresh();
    });
    m_pdfSheet->open();
    refresh();
}

void ToothReportSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_browser->setFocus();
    // The flag makes the load happen once per sheet; showing it again keeps the teeth and the
    // report.
    if (!m_teethRequested) {
        m_teethRequested = true;
        loadTeeth();
    }
}

void ToothReportSheet::loadTeeth()
{
    const QPointer<ToothReportSheet> self(this);
    const auto arrived = [self](teeth::ReportTeeth teeth) {
        if (!self)
            return;
        // The teeth must be stored before selectTooth(), which looks the frame up in m_teeth.
        // Either branch starts exactly one build, since selectTooth() rebuilds by itself.
        self->m_teeth = std::move(teeth);
        if (const auto frame = teeth::ReportTeeth::frameNear(self->m_teeth->frames, self->m_center))
            self->selectTooth(frame->fdi);
        else
            self->rebuild();
    };
    if (m_loadTeeth)
        m_loadTeeth(arrived);
    else
        arrived(teeth::ReportTeeth::empty());
}

void ToothReportSheet::done(int result)
{
    cancelBuild();
    m_building = false;
    // Rejecting the export sheet runs its finished handler, which refreshes this sheet; the
    // building flag is therefore cleared first.
    if (m_pdfSheet)
        m_pdfSheet->reject();
    QDialog::done(result);
}

// Writes the members out to the widgets and computes no new state, so it can be called after any
// change.
void ToothReportSheet::refresh()
{
    const bool toothMode = selectedFrame().has_value();
    m_label->setText(reportLabel());
    m_headerSpinner->setVisible(m_building);
    m_export->setEnabled(m_data && !m_building);
    const bool found = m_teeth && !m_teeth->frames.empty();
    m_aiBadge->setVisible(found);
    // Teeth that arrived empty also end the loading row; only the note below then differs.
    m_loadingRow->setVisible(!m_teeth);
    m_toothMenu->setVisible(m_teeth.has_value());
    m_toothMenu->setTitle(toothMode ? ToothReportText::toothLabel(m_selectedFDI) : QStringLiteral("Перекрестие"));
    m_pickerNote->setVisible(m_teeth.has_value());
    m_pickerNote->setText(found ? QStringLiteral("Номера — по разметке модели AI. Срезы идут по оси выбранного зуба.")
                                : QStringLiteral("Модель не нашла зубов — срезы через перекрестие."));
    const bool locator = m_data && m_data->overview;
    m_locator->setVisible(locator);
    if (locator) {
        std::optional<double> ring;
        // Converts millimetres to widget units and adds 8, a gap of 4 on each side: a 10 mm mark
        // in a 100 mm overview gives 250 x 10 / 100 + 8 = 33. The test above avoids dividing by
        // zero.
        if (m_data->overviewMarkMM > 0 && m_data->overviewFovMM > 0)
            ring = kSheetLocatorSide * m_data->overviewMarkMM / m_data->overviewFovMM + 8;
        // LocatorView has no Q_OBJECT, so findChildren cannot select it by type; it is picked out
        // with dynamic_cast instead.
        for (auto* view : m_locator->findChildren<QWidget*>())
            if (auto* locatorView = dynamic_cast<LocatorView*>(view))
                locatorView->show(*m_data->overview, ring);
    }
    m_rangeCaption->setText(rangeCaption());
    m_spanSlider->setValue(m_spanMM);
    m_fovSlider->setValue(m_fovMM);
    // The span is even, so half of it is whole and the cast drops nothing: 10 shows as ±5.
    m_spanReadout->setText(ui::readoutText(QStringLiteral("±") + QString::number(static_cast<long long>(m_spanMM / 2)),
                                           QStringLiteral("мм"), 12));
    m_fovReadout->setText(
        ui::readoutText(QString::number(static_cast<long long>(m_fovMM)), QStringLiteral("мм"), 12));
    m_methodNote->setText(
        toothMode ? QString::asprintf("Шаг среза — 1 мм. Аксиальные — по всей длине зуба (≈ %.0f мм).",
                                      selectedFrame()->lengthMM)
                  : QStringLiteral("Шаг среза — 1 мм. Срезы через перекрестие по трём плоскостям MPR."));
    m_browser->refresh();
    // Emitted last, so listeners find the widgets and the browser already in step with the
    // members.
    emit stateChanged();
}

} // namespace quor::report
