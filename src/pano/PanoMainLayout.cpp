// SPDX-License-Identifier: LicenseRef-Quor
#include "pano/PanoMainLayout.h"

#include "pano/PanoCrossSectionLayout.h"
#include "pano/PanoPainting.h"
#include "pano/PanoView.h"
#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/HoverTooltip.h"
#include "ui/Palette.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "ui/QuorPopover.h"
#include "ui/QuorSegmented.h"
#include "ui/QuorSlider.h"
#include "ui/QuorToolButton.h"
#include "ui/SidewaysWheel.h"
#include "ui/Symbols.h"

#include <QtCore/QPropertyAnimation>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quor::pano {

using ui::Palette;

namespace {

// Builds the main screen of the panoramic view as a column: toolbar, orientation warning, axial
// overview, panorama and the strip of section cards. The widgets share one PanoView, which must
// outlive them: they paint from its getters, send edits back through its methods and public
// fields, and refresh on its stateChanged signal. A change of selection also rebuilds the strip
// and scrolls it to the chosen card. The overview and the panorama each place their picture with
// their own imageRect, which both painting and mouse handling use, so a hit matches what is drawn.
// The toolbar is rebuilt when the width crosses the compact limit.
ui::QuorMenuItem::Options plainItem(const QString& title)
{
    ui::QuorMenuItem::Options options;
    options.title = title;
    return options;
}

QLabel* mutedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(ui::uiFont(12, QFont::Medium));
    // HexArgb writes the alpha into the style sheet; the plain name() would give only the red,
    // green and blue parts and lose the colour's transparency.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                             .arg(Palette::quorTextSecondary().name(QColor::HexArgb)));
    return label;
}

QLabel* readoutLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(ui::uiFont(12, QFont::Normal, true));
    // The fixed width keeps the slider beside it from changing length while it is dragged, for
    // example when the readout goes from 9.5 to 10.0.
    label->setFixedWidth(64);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Palette::quorText().name()));
    return label;
}

/// The popover content: five section sliders, a separator and the panorama filter.
QWidget* makeParametersPanel(PanoView& view)
{
    // The sliders write straight into the view's public fields while they move, and ask for the
    // costly rebuild only when the edit ends. The connections below hold the view by reference and
    // its fields by pointer, so the view has to outlive the panel.
    auto* panel = new QWidget;
    panel->setFixedWidth(380);
    panel->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(14);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(12);
    const volume::Volume& volume = *view.volume();
    const double height = volume.slices * volume.voxelSpacing.z;
    // The Z slider spans half the volume height each way, but at least 10 mm: a 90 mm volume gives
    // -45 to 45, a 12 mm one gives -10 to 10 instead of -6 to 6.
    const double halfZ = std::max(height * 0.5, 10.0);
    struct Row {
        QString label;
        // Points at the view's own field: the slider starts from its value and writes back to it.
        double* field;
        double lower;
        double upper;
        // Set for height and Z, whose finished edit goes to crossFrameEdited; the other rows go to
        // scheduleCrossSections.
        bool frame;
    };
    // The upper limit of the height follows the volume between 40 and 120 mm: a 90 mm volume
    // allows 90, a 30 mm one still 40, and a 200 mm one stops at 120.
    const Row rows[] = {
        {QStringLiteral("Шаг"), &view.spacingMM, 1, 20, false},
        {QStringLiteral("Толщина"), &view.thicknessMM, 0.2, 10, false},
        {QStringLiteral("Ширина"), &view.widthMM, 15, 60, false},
        {QStringLiteral("Высота"), &view.crossHeightMM, 20, std::max(40.0, std::min(120.0, height)), true},
        {QStringLiteral("Z"), &view.zOffsetMM, -halfZ, halfZ, true},
    };
    int r = 0;
    for (const Row& row : rows) {
        grid->addWidget(mutedLabel(row.label, panel), r, 0);
        auto* slider = new ui::QuorSlider(row.lower, row.upper, *row.field, panel);
        grid->addWidget(slider, r, 1);
        QLabel* readout = readoutLabel(panel);
        readout->setText(QString::asprintf("%.1f мм", *row.field));
        grid->addWidget(readout, r, 2);
        // The lambdas outlive this loop and the local rows array, so they take copies of the
        // pointer and the flag instead of a reference to the row.
        double* field = row.field;
        const bool frame = row.frame;
        // Runs on each movement of the slider and is kept cheap: it stores the value and rewrites
        // the readout. No section is recomputed here.
        QObject::connect(slider, &ui::QuorSlider::valueChanged, readout, [field, readout](double value) {
            *field = value;
            readout->setText(QString::asprintf("%.1f мм", value));
        });
        // The signal carries true when an edit begins and false when it ends; the sections are
        // rebuilt only at the end, once per drag.
        QObject::connect(slider, &ui::QuorSlider::editingChanged, panel, [&view, frame](bool editing) {
            if (editing)
                return;
            if (frame)
                view.crossFrameEdited();
            else
                view.scheduleCrossSections();
        });
        ++r;
    }
    // The slider column takes the width that labels and readouts leave.
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    auto* separator = new QWidget(panel);
    separator->setFixedHeight(1);
    separator->setStyleSheet(QStringLiteral("background: rgba(255,255,255,18);"));
    column->addWidget(separator);

    auto* header = new QLabel(QStringLiteral("ФИЛЬТР"), panel);
    QFont headerFont = ui::uiFont(11, QFont::DemiBold, true);
    headerFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    header->setFont(headerFont);
    header->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                              .arg(Palette::quorTextSecondary().name(QColor::HexArgb)));
    column->addWidget(header);
    ui::QuorSegmentedStyle style;
    style.hPad = 12;
    auto* modes = new ui::QuorSegmented({{QStringLiteral("Выкл"), 0}, {QStringLiteral("Резкость"), 1},
                                         {QStringLiteral("Шумоподавление"), 2}},
                                        view.panoFilterMode(), style, panel);
    column->addWidget(modes, 0, Qt::AlignLeft);
    auto* strengthRow = new QWidget(panel);
    auto* strengthGrid = new QGridLayout(strengthRow);
    strengthGrid->setContentsMargins(0, 0, 0, 0);
    strengthGrid->setHorizontalSpacing(10);
    strengthGrid->addWidget(mutedLabel(QStringLiteral("Сила"), strengthRow), 0, 0);
    auto* strength = new ui::QuorSlider(0, 1, view.panoFilterStrength(), strengthRow);
    strengthGrid->addWidget(strength, 0, 1);
    QLabel* strengthReadout = readoutLabel(strengthRow);
    strengthGrid->addWidget(strengthReadout, 0, 2);
    strengthGrid->setColumnStretch(1, 1);
    column->addWidget(strengthRow);
    // Brings the strength row in line with the view: a percentage when a filter is on, a dash and
    // a dimmed, disabled row when it is off. A strength of 0.35 reads as 35%. It is copied into
    // the connections below, which is fine because it holds just the view reference and two widget
    // pointers.
    const auto updateStrength = [&view, strengthRow, strengthReadout] {
        const bool on = view.panoFilterMode() != 0;
        strengthReadout->setText(on ? QString::asprintf("%.0f%%", view.panoFilterStrength() * 100) : QStringLiteral("—"));
        strengthRow->setEnabled(on);
        // A widget owns its graphics effect and deletes the old one when another is set, so making
        // a new effect on each call does not pile them up.
        auto* effect = new QGraphicsOpacityEffect(strengthRow);
        effect->setOpacity(on ? 1.0 : 0.4);
        strengthRow->setGraphicsEffect(effect);
    };
    updateStrength();
    // The mode goes to the view first, because updateStrength reads it back from there.
    QObject::connect(modes, &ui::QuorSegmented::selectionChanged, panel, [&view, updateStrength](const QVariant& value) {
        view.setFilterMode(value.toInt());
        updateStrength();
    });
    QObject::connect(strength, &ui::QuorSlider::valueChanged, panel, [&view, updateStrength](double value) {
        view.setFilterStrength(value);
        updateStrength();
    });
    // While the slider moves, the view gets the new strength and the readout follows; this handler
    // refreshes the panorama picture once the edit is over.
    QObject::connect(strength, &ui::QuorSlider::editingChanged, panel, [&view](bool editing) {
        if (!editing)
            view.refreshPanoramaImage();
    });
    return panel;
}

} // namespace

// The title says "from the file" only if the file carried a window and the suggested window equals
// it. With no volume, no window in the file or a different suggestion it reads "auto".
QString windowPresetThirdTitle(const PanoView& view)
{
    const auto& volume = view.volume();
    if (volume && volume->fileWindow && *volume->fileWindow == volume->suggestedWindow)
        return QStringLiteral("Из файла");
    return QStringLiteral("Авто");
}

// Takes the width first and the centre second, and rounds both to whole numbers: 1500 and 400 give
// "W 1500 / L 400".
QString windowMenuTitle(double width, double center)
{
    return QString::asprintf("W %.0f / L %.0f", width, center);
}

void fillWindowMenu(ui::QuorMenuList& list, PanoView& view)
{
    // The window is written centre first, then width, the reverse of the order in the title: {400,
    // 1500} is W 1500 / L 400.
    list.addItem(plainItem(QStringLiteral("Кость · W 1500 / L 400")), [&view] { view.setWindow({400, 1500}); });
    list.addItem(plainItem(QStringLiteral("Мягкие ткани · W 400 / L 40")), [&view] { view.setWindow({40, 400}); });
    list.addDivider();
    // The title is settled when the menu is filled, but the window is read at the click, hence the
    // second check for a volume.
    list.addItem(plainItem(windowPresetThirdTitle(view)), [&view] {
        if (view.volume())
            view.setWindow(view.volume()->suggestedWindow);
    });
}

// Axial overview

PanoAxialPane::PanoAxialPane(PanoView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    // 240 points where the window has them; in the default 1200 x 800 window the toolbar,
    // the 280-point panorama and the strip's whole cards leave about 215, and squeezing
    // the fixed panorama instead cut its thickness menu off.
    setMinimumHeight(roomyHeight);
    // Without tracking, Qt sends move events only while a button is held, and the cursor could not
    // change when the pointer hovers over a handle.
    setMouseTracking(true);
    connect(&view.markup(), &PanoMarkup::curveChanged, this, qOverload<>(&QWidget::update));
    connect(&view, &PanoView::stateChanged, this, qOverload<>(&QWidget::update));
}

// The size of an axial slice in millimetres: 512 columns of 0.3 mm make 153.6 mm. Without a volume
// it is 1 x 1 rather than 0 x 0, because toView divides by it.
core::Vec2 PanoAxialPane::extent() const
{
    const auto& volume = m_view.volume();
    if (!volume)
        return {1, 1};
    return {volume->cols * volume->voxelSpacing.x, volume->rows * volume->voxelSpacing.y};
}

// The proportions come from millimetres, not from pixel counts, so voxels with different x and y
// spacing do not distort the picture.
QRectF PanoAxialPane::imageRect() const
{
    const core::Vec2 e = extent();
    return fittedRect(e.y > 0 ? e.x / e.y : 1.0, QRectF(rect()));
}

// Maps slice millimetres, counted from the top left corner of the image, linearly into the widget.
// With an extent of 150 mm shown 300 points wide from x = 50, a point at 75 mm lands at x = 200.
// mouseMoveEvent does the reverse and has to change together with it.
QPointF PanoAxialPane::toView(const core::Vec2& mm) const
{
    const QRectF r = imageRect();
    const core::Vec2 e = extent();
    return {r.left() + r.width() * mm.x / e.x, r.top() + r.height() * mm.y / e.y};
}

// Finds the closest control point whose drawn circle holds the position; 5.5 is also the radius
// used in paintEvent. The comparison admits equality, so of two points at the same distance the
// later one wins, which is the one painted on top. Returns nothing when no handle is hit.
std::optional<std::size_t> PanoAxialPane::handleAt(const QPointF& position) const
{
    const auto& points = m_view.markup().curve().controlPoints;
    std::optional<std::size_t> best;
    double bestDistance = 5.5;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double d = QLineF(toView(points[i]), position).length();
        if (d <= bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

void PanoAxialPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QRectF r = imageRect();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_view.axialImage().isNull())
        painter.drawImage(r, m_view.axialImage());
    painter.setRenderHint(QPainter::Antialiasing);

    const volume::PanoramicCurve& curve = m_view.markup().curve();
    // The curve is drawn as a polyline through its spline samples; with fewer than two there is no
    // line to draw, but the control points still appear below.
    const volume::PanoramicCurve::Samples samples = curve.sampleSpline(24);
    if (samples.points.size() >= 2) {
        QPolygonF path;
        for (const core::Vec2& point : samples.points)
            path << toView(point);
        painter.setPen(QPen(Palette::withOpacity(Palette::quorAccent(), 0.85), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(path);
    }
    const auto& sections = m_view.crossSections();
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const PanoCrossSection& section = sections[i];
        const SectionMarkStyle style =
            sectionMarkStyle(i, m_view.selectedSectionID() == section.id, section.isPinned);
        // The mark reaches half of the view's width setting to either side of the section centre
        // along u: 30 mm gives 15 mm each way. Only x and y are used, since the pane looks along
        // z.
        const core::Vec3 half = section.uMM * (m_view.widthMM / 2);
        const QPointF a = toView({section.centerMM.x - half.x, section.centerMM.y - half.y});
        const QPointF b = toView({section.centerMM.x + half.x, section.centerMM.y + half.y});
        // A selected section overrides the section's own colour and gets the widest line. Of the
        // others, labelled ones stand out in opacity and width, so a dense row of sections stays
        // readable.
        QPen pen(style.selected ? Palette::quorText()
                                : Palette::withOpacity(style.colour, style.labelled ? 0.5 : 0.22),
                 style.selected ? 2 : (style.labelled ? 1 : 0.5), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        painter.setPen(pen);
        painter.drawLine(a, b);
        // The number stands at the +u end of the mark and counts from 1, as on the cards of the
        // strip and on the panorama.
        if (style.labelled)
            paintSectionNumber(painter, b, static_cast<int>(i) + 1,
                               style.selected ? Palette::quorText() : Palette::withOpacity(style.colour, 0.8));
    }
    // The handles come after the curve and the section marks, so that neither covers them: a
    // filled disc first, then a white ring of the same radius.
    for (const core::Vec2& point : curve.controlPoints) {
        const QPointF centre = toView(point);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::quorAccent());
        painter.drawEllipse(centre, 5.5, 5.5);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Palette::withOpacity(Qt::white, 0.9), 1.5));
        painter.drawEllipse(centre, 5.5, 5.5);
    }

    // Captions: the arch at the bottom left, the hint at the bottom right.
    const QFont title = ui::uiFont(12, QFont::Medium);
    const QFont count = ui::uiFont(11, QFont::Normal, true);
    const QString countText = QStringLiteral("%1 точек").arg(curve.controlPoints.size());
    const QString titleText = QStringLiteral("Дуга · Axial");
    const QFontMetricsF titleMetrics(title);
    const QFontMetricsF countMetrics(count);
    // From left to right: margin 10, dot 6, gap 6, title, gap 6, count, margin 10. The first three
    // make the 22 points at which the title starts below, and the dot's centre at 13 is the margin
    // plus its radius of 3.
    const double plateWidth = 10 + 6 + 6 + titleMetrics.horizontalAdvance(titleText) + 6 +
                              countMetrics.horizontalAdvance(countText) + 10;
    const double plateHeight = titleMetrics.height() + 12;
    const QRectF plate(10, height() - 10 - plateHeight, plateWidth, plateHeight);
    paintGlassPlate(painter, plate);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::quorAxial());
    painter.drawEllipse(QPointF(plate.left() + 13, plate.center().y()), 3, 3);
    painter.setFont(title);
    painter.setPen(Palette::quorText());
    const double textX = plate.left() + 22;
    painter.drawText(QRectF(textX, plate.top(), plateWidth, plateHeight), Qt::AlignVCenter | Qt::AlignLeft, titleText);
    painter.setFont(count);
    painter.setPen(Palette::quorTextSecondary());
    painter.drawText(QRectF(textX + titleMetrics.horizontalAdvance(titleText) + 6, plate.top(), plateWidth, plateHeight),
                     Qt::AlignVCenter | Qt::AlignLeft, countText);
    const QFont hintFont = ui::uiFont(11);
    const QString hint = QStringLiteral("Перетащите точки дуги");
    const QFontMetricsF hintMetrics(hintFont);
    paintGlassText(painter, {width() - 10 - hintMetrics.horizontalAdvance(hint) - 20, height() - 10 - hintMetrics.height() - 12},
                   false, hint, hintFont, Palette::quorTextSecondary());
}

// Starts a drag only on a handle. The pointer position and the point's original place are both
// remembered, because each later move is computed from the press and not from the previous move,
// so rounding does not build up.
void PanoAxialPane::mousePressEvent(QMouseEvent* event)
{
    m_dragIndex = handleAt(event->position());
    if (!m_dragIndex)
        return;
    m_pressAt = event->position();
    m_startPoint = m_view.markup().curve().controlPoints[*m_dragIndex];
}

void PanoAxialPane::mouseMoveEvent(QMouseEvent* event)
{
    // With no handle held, a move just picks the cursor.
    if (!m_dragIndex) {
        setCursor(handleAt(event->position()) ? Qt::OpenHandCursor : Qt::ArrowCursor);
        return;
    }
    const QRectF r = imageRect();
    if (r.width() <= 0 || r.height() <= 0)
        return;
    // The handle moves by the pointer's translation from the press, so grabbing it off
    // centre does not make it jump; the point never leaves the image.
    const QPointF start = toView(m_startPoint) + (event->position() - m_pressAt);
    const core::Vec2 e = extent();
    // Clamps in widget points, then goes back to millimetres. With the image from x = 50 to 350
    // and an extent of 150 mm, a handle that started at 200 and was moved by 30 gives 230, so 180
    // / 300 * 150 = 90 mm; one moved out to 400 is held at 350, which is 150 mm.
    const double x = (std::clamp(start.x(), r.left(), r.right()) - r.left()) / r.width() * e.x;
    const double y = (std::clamp(start.y(), r.top(), r.bottom()) - r.top()) / r.height() * e.y;
    m_view.curveDragChanged(*m_dragIndex, {x, y});
}

// A release that follows no grabbed handle is ignored, so the view hears of the end of a drag only
// if one was started.
void PanoAxialPane::mouseReleaseEvent(QMouseEvent*)
{
    if (!m_dragIndex)
        return;
    // Cleared before the view is told, so the pane is already out of the drag when anything reacts
    // to the call.
    m_dragIndex.reset();
    m_view.curveDragEnded();
}

// Panorama

namespace {

/// A layer thickness as the menu and its caption write it: the single slice (under 2 mm)
/// with its tenth, "1.5 мм", the slabs whole, "25 мм".
QString panoramaThicknessText(double thicknessMM)
{
    return thicknessMM < 2 ? QString::asprintf("%.1f мм", thicknessMM) : QString::asprintf("%.0f мм", thicknessMM);
}

} // namespace

QString panoramaLayerText(double thicknessMM)
{
    return QStringLiteral("слой ") + panoramaThicknessText(thicknessMM);
}

namespace {

/// The layer-thickness menu's face: a cream dot, "Панорама", the layer and a chevron on glass.
class ThicknessMenu : public ui::QuorMenuHost {
public:
    ThicknessMenu(PanoView& view, Content content, QWidget* parent)
        : ui::QuorMenuHost(ui::ArrowEdge::top, QStringLiteral("Толщина развёртки: чем тоньше, тем резче слой по кривой"),
                           std::nullopt, std::move(content), parent),
          m_view(view)
    {
    }
    // The width repeats the steps of paintHostFace: 10 + 6 + 6 up to the first text, 6 after each
    // text, then the chevron and a margin of 10. A change to the spacing in one has to be made in
    // the other, or the face is cut or leaves a gap.
    QSize sizeHint() const override
    {
        const double width = 10 + 6 + 6 + QFontMetricsF(title()).horizontalAdvance(QStringLiteral("Панорама")) + 6 +
                             QFontMetricsF(layer()).horizontalAdvance(layerText()) + 6 + ui::Symbols::side(9) + 10;
        return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(QFontMetricsF(title()).height() + 12))};
    }

protected:
    void paintHostFace(QPainter& painter, bool open) override
    {
        // The inset of half a point centres the 1-point accent outline inside the widget instead
        // of letting half of it fall off the edge.
        const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        paintGlassPlate(painter, plate);
        if (open) {
            painter.setPen(QPen(Palette::quorAccent(), 1));
            painter.drawPath(ui::roundedRect(plate, 9));
        }
        double x = 10;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::quorCream());
        painter.drawEllipse(QPointF(x + 3, plate.center().y()), 3, 3);
        x += 12;
        // Draws one piece of text and moves x past it and the gap of 6, so the order of the calls
        // is the order on the plate. The extra point of width leaves slack for the fractional text
        // width.
        const auto text = [&](const QString& value, const QFont& font, const QColor& colour) {
            painter.setFont(font);
            painter.setPen(colour);
            const double w = QFontMetricsF(font).horizontalAdvance(value);
            painter.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, value);
            x += w + 6;
        };
        text(QStringLiteral("Панорама"), title(), Palette::quorText());
        text(layerText(), layer(), Palette::quorTextSecondary());
        ui::Symbols::paint(painter, QRectF(x, 0, ui::Symbols::side(9), height()), QStringLiteral("chevron.down"), 9,
                           Palette::quorTextSecondary(), QFont::DemiBold);
    }

private:
    static QFont title() { return ui::uiFont(12, QFont::Medium); }
    static QFont layer() { return ui::uiFont(11, QFont::Normal, true); }
    // Read from the view each time, so the width hint changes with the thickness; whoever changes
    // the value has to call adjustSize on the menu.
    QString layerText() const { return panoramaLayerText(m_view.panoramaThicknessMM); }
    PanoView& m_view;
};

} // namespace

PanoramaPane::PanoramaPane(PanoView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    // 280 points where the window has them. A laptop's 720-point window cannot hold the
    // toolbar, the axial overview, a 280-point panorama and the strip's whole cards: a
    // fixed height then overflowed under the strip, which covered the panorama's lower
    // edge and its thickness menu. The panorama gives up the points instead.
    setMinimumHeight(leastHeight);
    setMaximumHeight(preferredHeight);
    // With the Maximum policy the height hint is an upper bound: the pane may be squeezed down to
    // its least height but does not grow past the preferred one.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // The callback runs when the menu is filled, not here, so m_thickness is already set when an
    // item uses it.
    m_thickness = new ThicknessMenu(
        view,
        [this](ui::QuorMenuList& list) {
            for (const double value : {1.5, 8.0, 15.0, 25.0, 40.0}) {
                ui::QuorMenuItem::Options options = plainItem({});
                options.title = panoramaThicknessText(value) + (value < 2 ? QStringLiteral(" (срез)") : QString());
                // Compared with a tolerance because the thickness is a floating-point value; a
                // thickness that is not in the list leaves no item marked.
                options.selected = std::abs(m_view.panoramaThicknessMM - value) < 0.01;
                // The new thickness is stored before the request, so the panorama is asked for
                // with it. The button is then resized, as "25 мм" and "1.5 мм" differ in width.
                list.addItem(options, [this, value] {
                    m_view.panoramaThicknessMM = value;
                    m_view.requestPanorama();
                    m_thickness->adjustSize();
                    update();
                });
            }
        },
        this);
    connect(&view, &PanoView::stateChanged, this, [this] {
        m_thickness->adjustSize();
        m_thickness->update();
        update();
    });
}

QSize PanoramaPane::sizeHint() const { return {QWidget::sizeHint().width(), preferredHeight}; }

// Before there is a slice, a 4 : 1 frame stands in for it, so the Z line and its drag have a
// rectangle to work with.
QRectF PanoramaPane::imageRect() const
{
    const auto& slice = m_view.panoramaSlice();
    const double aspect =
        slice && slice->width >= 1 && slice->height >= 1 ? static_cast<double>(slice->width) / slice->height : 4.0;
    return fittedRect(aspect, QRectF(rect()));
}

// Offset 0 lies in the middle and positive offsets lie higher: for a volume 100 mm high, +20 mm
// gives 0.5 - 0.2 = 0.3 of the image height from the top. The clamp keeps the line on the picture
// when the offset exceeds half the height, and the floor of 1 mm avoids a division by zero.
double PanoramaPane::zLineY() const
{
    const QRectF r = imageRect();
    const auto& volume = m_view.volume();
    const double height = volume ? std::max(volume->voxelSpacing.z * volume->slices, 1.0) : 1.0;
    return r.top() + r.height() * std::clamp(0.5 - m_view.zOffsetMM / height, 0.0, 1.0);
}

void PanoramaPane::resizeEvent(QResizeEvent*)
{
    // Sized first, because the position at the bottom left is worked out from the button's height.
    m_thickness->adjustSize();
    m_thickness->move(10, height() - 10 - m_thickness->height());
}

void PanoramaPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QRectF r = imageRect();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_view.panoramaImage().isNull())
        painter.drawImage(r, m_view.panoramaImage());
    const auto& slice = m_view.panoramaSlice();
    if (slice && slice->width > 0 && slice->height > 0) {
        PanoramaOverlay overlay;
        overlay.canals = PanoCrossSectionLayout::drawableCanals(m_view.canals());
        overlay.implants = m_view.implants();
        // The overlay uses the curve that belongs to the slice on screen. The curve in the markup
        // may have been edited since, and canals and implants would then be placed against a
        // different arch from the one in the picture; it serves only when the slice has no curve
        // of its own.
        overlay.curve = m_view.panoramaSliceCurve().value_or(m_view.markup().curve());
        overlay.pixelMM = slice->pixelSize[0];
        overlay.imageWidth = slice->width;
        overlay.imageHeight = slice->height;
        overlay.slabThicknessMM = m_view.panoramaThicknessMM;
        if (const auto& volume = m_view.volume())
            overlay.volumeHeightMM = volume->voxelSpacing.z * volume->slices;
        paintPanoramaOverlay(painter, r, overlay);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // The sections are placed by their share of the arc length, so a curve of zero length, which
    // would mean a division by zero, gets no marks.
    const double length = m_view.markup().curve().length();
    if (length > 0) {
        const auto& sections = m_view.crossSections();
        for (std::size_t i = 0; i < sections.size(); ++i) {
            const PanoCrossSection& section = sections[i];
            const SectionMarkStyle style =
                sectionMarkStyle(i, m_view.selectedSectionID() == section.id, section.isPinned);
            // A section at 30 mm on a curve of 120 mm stands a quarter of the way across the
            // image.
            const double x = r.left() + r.width() * section.arcPositionMM / length;
            painter.setPen(QPen(style.selected ? Palette::quorText()
                                               : Palette::withOpacity(style.colour, style.labelled ? 0.35 : 0.15),
                                style.selected ? 1.5 : 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            // The line begins 14 points below the top edge, which leaves room for the number
            // placed at 7.
            painter.drawLine(QPointF(x, r.top() + 14), QPointF(x, r.bottom()));
            if (style.labelled)
                paintSectionNumber(painter, {x, r.top() + 7}, static_cast<int>(i) + 1,
                                   style.selected ? Palette::quorText() : Palette::withOpacity(style.colour, 0.75));
        }
    }
    const double y = zLineY();
    QPen dashed(Palette::quorAccent(), 1.2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Qt counts dash lengths in pen widths, so dividing by the width of 1.2 gives dashes of 6
    // points and gaps of 4.
    dashed.setDashPattern({6 / 1.2, 4 / 1.2});
    painter.setPen(dashed);
    painter.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    const QFont font = ui::uiFont(11, QFont::Normal, true);
    // The sign is written for positive values too: 3.4 reads as "Z +3 мм".
    const QString text = QString::asprintf("Z %+.0f мм", m_view.zOffsetMM);
    const double symbol = ui::Symbols::side(9);
    const QFontMetricsF metrics(font);
    QRectF plate(0, 0, 8 + symbol + 5 + metrics.horizontalAdvance(text) + 8, metrics.height() + 8);
    // The plate sits just above the Z line near the right edge of the image and moves up and down
    // with the line.
    plate.moveCenter({r.right() - 56, y - 14});
    paintGlassPlate(painter, plate);
    ui::Symbols::paint(painter, QRectF(plate.left() + 8, plate.top(), symbol, plate.height()),
                       QStringLiteral("arrow.up.and.down"), 9, Palette::quorAccent(), QFont::Bold);
    painter.setFont(font);
    painter.setPen(Palette::quorText());
    painter.drawText(QRectF(plate.left() + 8 + symbol + 5, plate.top(), plate.width(), plate.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
}

// Turns a click into an arc position and selects the nearest section. On a 100 mm curve with
// sections every 10 mm, a click at 0.37 of the width aims at 37 mm and takes the one at 40. Clicks
// beside the image are ignored, and on a tie the earlier section stays.
void PanoramaPane::clickAt(const QPointF& position)
{
    const auto& sections = m_view.crossSections();
    const QRectF r = imageRect();
    if (sections.empty() || r.width() <= 0)
        return;
    const double t = (position.x() - r.left()) / r.width();
    if (!(t >= 0 && t <= 1))
        return;
    const double target = t * m_view.markup().curve().length();
    const PanoCrossSection* nearest = &sections.front();
    for (const PanoCrossSection& section : sections) {
        if (std::abs(section.arcPositionMM - target) < std::abs(nearest->arcPositionMM - target))
            nearest = &section;
    }
    m_view.selectOrExpandSection(nearest->id);
}

void PanoramaPane::mousePressEvent(QMouseEvent* event)
{
    // A press within 10 points above or below the Z line starts a Z drag. Any other press only
    // waits for the release, which then counts as a click.
    const QRectF r = imageRect();
    const QRectF strip(r.left(), zLineY() - 10, r.width(), 20);
    m_draggingZ = strip.contains(event->position());
}

void PanoramaPane::mouseMoveEvent(QMouseEvent* event)
{
    // The view receives a share of the image height, 0 at the top and 1 at the bottom; false says
    // that the drag is still going on.
    const QRectF r = imageRect();
    if (m_draggingZ && r.height() > 0)
        m_view.dragZ((event->position().y() - r.top()) / r.height(), false);
}

void PanoramaPane::mouseReleaseEvent(QMouseEvent* event)
{
    const QRectF r = imageRect();
    // The end of a Z drag sends the last position with true and returns, so that letting go of the
    // line does not also select a section.
    if (m_draggingZ) {
        m_draggingZ = false;
        if (r.height() > 0)
            m_view.dragZ((event->position().y() - r.top()) / r.height(), true);
        return;
    }
    clickAt(event->position());
}

// Strip

namespace {

/// One card: the thumbnail with canals and implants, its border and caption.
class SectionCard : public QWidget {
public:
    SectionCard(PanoView& view, const PanoCrossSection& section, int number, QWidget* parent)
        : QWidget(parent), m_view(view), m_section(section), m_number(number)
    {
        // The picture is 130 x 180 points, followed by a gap of 2 and a caption line of 16; the
        // strip's scrolling relies on the same 130.
        setFixedSize(130, 180 + 2 + 16);
        if (section.isPinned)
            ui::hoverTooltip(this, QStringLiteral("Срез с измерением на прежней кривой — остался на своём месте"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF picture(0, 0, 130, 180);
        painter.fillRect(picture, Qt::black);
        // The selection is asked from the view at each paint, not stored in the card, so a repaint
        // is enough to move the highlight.
        const bool selected = m_view.selectedSectionID() == m_section.id;
        const auto& thumbs = m_view.thumbnails();
        const double aspect = m_section.slice.height >= 1
                                  ? static_cast<double>(m_section.slice.width) / m_section.slice.height
                                  : 1.0;
        const QRectF fitted = fittedRect(aspect, picture);
        // A section whose thumbnail is not in the map yet shows black with its overlay; the
        // picture appears with a later repaint.
        if (const auto it = thumbs.find(m_section.id); it != thumbs.end()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(fitted, it->second);
        }
        // The overlay is gathered at each paint, so a change to canals or implants shows without
        // rebuilding the card. Implants are filtered by half the section's own width, measured
        // from its centre line.
        SectionOverlay overlay;
        overlay.plane = m_section.plane();
        overlay.canals = PanoCrossSectionLayout::drawableCanals(m_view.canals());
        overlay.implants =
            PanoCrossSectionLayout::implantsInSection(m_view.implants(), overlay.plane, m_section.widthMM() / 2);
        overlay.ordinals = m_view.implantOrdinals();
        // An implant's axis runs on past its body: it stays on the picture, off the caption.
        painter.save();
        painter.setClipRect(picture);
        paintSectionOverlay(painter, {fitted, m_section.widthMM(), m_section.heightMM()}, overlay);
        painter.restore();
        // Selection outranks pinning: a pinned card that is selected gets the accent colour. The
        // caption below follows the same order.
        QColor border = Qt::transparent;
        if (selected)
            border = Palette::quorAccent();
        else if (m_section.isPinned)
            border = Palette::withOpacity(Palette::quorWarning(), 0.6);
        painter.setPen(QPen(border, 2));
        // The inset of 1 keeps the 2-point border wholly inside the picture.
        painter.drawPath(ui::roundedRect(picture.adjusted(1, 1, -1, -1), 4));

        const QColor caption = selected ? Palette::quorAccent()
                               : m_section.isPinned ? Palette::quorWarning()
                                                    : QColor(166, 176, 190);
        QString text = QString::asprintf("#%d · %.1f мм", m_number, m_section.arcPositionMM);
        QRectF line(0, 182, 130, 16);
        painter.setFont(ui::uiFont(11, QFont::Normal, true));
        const double textWidth = QFontMetricsF(painter.font()).horizontalAdvance(text);
        // Centres the caption together with the ruler of a pinned card, which takes 10 points and
        // a gap of 3. A text 80 points wide starts at 25 on a plain card; on a pinned one the
        // ruler starts at 18.5 and the text at 31.5.
        double x = (130 - textWidth - (m_section.isPinned ? 13 : 0)) / 2;
        if (m_section.isPinned) {
            ui::Symbols::paint(painter, QRectF(x, 182, 10, 16), QStringLiteral("ruler"), 9, caption, QFont::DemiBold);
            x += 13;
        }
        painter.setPen(caption);
        painter.drawText(QRectF(x, line.top(), textWidth + 2, line.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Only a release inside the card counts, so dragging off it before letting go cancels the
        // click.
        if (rect().contains(event->position().toPoint()))
            m_view.selectOrExpandSection(m_section.id);
    }

private:
    PanoView& m_view;
    // The card's own copy of the section, which stays valid if the view replaces its list while
    // this card is still alive.
    PanoCrossSection m_section;
    int m_number;
};

} // namespace

CrossSectionStrip::CrossSectionStrip(PanoView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row is stretched to the viewport when the cards are fewer than fit; beyond that it keeps
    // its own width and scrolls.
    m_scroll->setWidgetResizable(true);
    m_scroll->setStyleSheet(QStringLiteral("background: black;"));
    // The thin light scroll bar of the program's other dark lists: the black sheet above
    // left the platform's bar as a white outline under the cards.
    m_scroll->horizontalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:horizontal { background: transparent; height: 8px; margin: 0 2px 2px 2px; }"
        "QScrollBar::handle:horizontal { background: rgba(255, 255, 255, 56); border-radius: 3px; min-width: 24px; }"
        "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"
        "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: transparent; }"));
    m_row = new QWidget;
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setContentsMargins(8, 6, 8, 6);
    m_rowLayout->setSpacing(4);
    // The stretch stays the last item and pushes the cards to the left; rebuild counts on it when
    // it inserts in front of the last item.
    m_rowLayout->addStretch(1);
    m_scroll->setWidget(m_row);
    // A mouse wheel over the cards moves along the arch to the sections past the edge,
    // a card (and the gap after it) a notch.
    ui::scrollSidewaysByWheel(*m_scroll, 130 + 4);
    layout->addWidget(m_scroll);
    // Room for a whole card: picture 180, gap and caption 18, the row's top and bottom margins 12,
    // and 14 more, which holds the 8-pixel scroll bar.
    setMinimumHeight(180 + 18 + 12 + 14);
    connect(&view, &PanoView::stateChanged, m_row, qOverload<>(&QWidget::update));
    // Rebuilt first, so that the scroll position is worked out for the sections now in the view.
    connect(&view, &PanoView::selectionChanged, this, [this] {
        rebuild();
        scrollToSelection();
    });
    rebuild();
}

void CrossSectionStrip::rebuild()
{
    for (QObject* child : m_row->children()) {
        // The row's layout is also among the children, and the cast passes over it. The cards go
        // through deleteLater, which leaves the list being walked unchanged and does not destroy a
        // card whose mouse handler may still be running.
        if (auto* card = qobject_cast<QWidget*>(child))
            card->deleteLater();
    }
    const auto& sections = m_view.crossSections();
    // Each card is inserted just before the closing stretch, so they keep the order of the
    // sections and are numbered from 1.
    for (std::size_t i = 0; i < sections.size(); ++i)
        m_rowLayout->insertWidget(m_rowLayout->count() - 1,
                                  new SectionCard(m_view, sections[i], static_cast<int>(i) + 1, m_row));
}

void CrossSectionStrip::scrollToSelection()
{
    const auto& sections = m_view.crossSections();
    // The identifiers are compared as optionals: with nothing selected no section matches, and the
    // strip stays where it is.
    const auto it = std::ranges::find(sections, m_view.selectedSectionID(),
                                      [](const PanoCrossSection& s) { return std::optional<core::Uuid>(s.id); });
    if (it == sections.end())
        return;
    const int index = static_cast<int>(it - sections.begin());
    // Cards start after the left margin of 8 and repeat every 134 points, so index 5 begins at
    // 678. The layout's margin and spacing and the card width have to agree with these numbers.
    const int left = 8 + index * (130 + 4);
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    const int viewport = m_scroll->viewport()->width();
    // Moves no further than needed. In a viewport of 600 points at position 0, the card at 678
    // ends at 808, so the target is 208; a card hidden on the left is brought to the left edge,
    // and one in full view leaves the target at the current value.
    int target = bar->value();
    if (left < target)
        target = left;
    else if (left + 130 > target + viewport)
        target = left + 130 - viewport;
    // No start value is set, so the animation begins at the bar's current position. It belongs to
    // the bar and deletes itself when it stops.
    auto* animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::OutQuad);
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The layout

PanoMainLayout::PanoMainLayout(PanoView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_toolbarHost = new QWidget(this);
    // The bar may be squeezed: the window's width decides between the wide and compact bar.
    m_toolbarHost->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* toolbarRow = new QHBoxLayout(m_toolbarHost);
    toolbarRow->setContentsMargins(260, 10, 210, 6);
    column->addWidget(m_toolbarHost);

    m_warning = new QWidget(this);
    auto* warningRow = new QHBoxLayout(m_warning);
    warningRow->setContentsMargins(16, 0, 16, 6);
    auto* glass = new ui::QuorGlass(9, ui::QuorGlassWeight::small, m_warning);
    auto* glassRow = new QHBoxLayout(glass);
    glassRow->setContentsMargins(12, 6, 12, 6);
    glassRow->setSpacing(8);
    auto* dot = new QLabel(QStringLiteral("●"), glass);
    dot->setStyleSheet(QStringLiteral("color: rgb(255,196,0); font-size: 8pt; background: transparent;"));
    glassRow->addWidget(dot);
    auto* text = new QLabel(QStringLiteral("Серия хранится не в аксиальной плоскости или «вниз головой» — панорама и "
                                           "срезы могут быть повёрнуты. Для «Пано» откройте основную аксиальную серию."),
                            glass);
    text->setWordWrap(true);
    text->setFont(ui::uiFont(12));
    text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Palette::quorText().name()));
    glassRow->addWidget(text, 1);
    warningRow->addWidget(glass);
    column->addWidget(m_warning);
    m_warning->setVisible(view.needsOrientationWarning());

    m_axial = new PanoAxialPane(view, this);
    // The overview and the strip share the spare height equally; the panorama has no stretch and
    // is governed by its own limits.
    column->addWidget(m_axial, 1);
    m_panorama = new PanoramaPane(view, this);
    column->addWidget(m_panorama);
    m_strip = new CrossSectionStrip(view, this);
    column->addWidget(m_strip, 1);
    connect(&view, &PanoView::stateChanged, this, &PanoMainLayout::refresh);
    // Comes after the panes and the warning, because buildToolbar ends with refresh, which uses
    // them.
    buildToolbar(false);
    refresh();
}

void PanoMainLayout::buildToolbar(bool compact)
{
    // Called on each resize, so it returns at once unless the mode changes; otherwise the buttons
    // would be recreated all through a window drag.
    if (m_compact == compact)
        return;
    m_compact = compact;
    if (m_toolbar) {
        // Deletion waits for the event loop, so the old bar is hidden at once and does not show
        // beside the new one. The button pointers are all replaced below.
        m_toolbar->hide();
        m_toolbar->deleteLater();
    }
    auto* row = static_cast<QHBoxLayout*>(m_toolbarHost->layout());
    // The compact bar gains 70 points of room: 45 on the left and 25 on the right.
    row->setContentsMargins(compact ? 215 : 260, 10, compact ? 185 : 210, 6);
    m_toolbar = new ui::QuorGlassBar(14, 10, 100, m_toolbarHost);
    row->addWidget(m_toolbar);
    QHBoxLayout* bar = m_toolbar->row();
    bar->setSpacing(compact ? 4 : 8);
    const double height = compact ? 30 : 36;
    const double icon = compact ? 15 : 17;
    m_windowMenu = new ui::QuorMenuButton(windowMenuTitle(m_view.window().width, m_view.window().center), height, QStringLiteral("Окно и уровень яркости"),
                                          ui::ArrowEdge::bottom,
                                          [this](ui::QuorMenuList& list) { fillWindowMenu(list, m_view); }, m_toolbar);
    bar->addWidget(m_windowMenu);
    if (!compact)
        bar->addWidget(new ui::QuorGroupDivider(m_toolbar));
    m_paramsButton = new ui::QuorToolButton(
        {QStringLiteral("slider.horizontal.3"), std::nullopt, compact ? QString() : QStringLiteral("Срезы"), height, icon, 46},
        m_toolbar);
    m_paramsButton->setHelp(QStringLiteral("Поперечные срезы: шаг, толщина, ширина, высота, Z и фильтр развёртки"));
    // A new panel is built for each click, so its sliders start from the view's present values.
    connect(m_paramsButton, &ui::QuorControl::clicked, this, [this] {
        auto* popover = new ui::QuorPopover(makeParametersPanel(m_view), ui::ArrowEdge::bottom);
        popover->setAttribute(Qt::WA_DeleteOnClose);
        m_paramsButton->setActive(true);
        // The button is the context of the connection, so if a rebuild of the toolbar deletes it
        // while the popover is open, the connection goes with it.
        connect(popover, &ui::QuorPopover::closed, m_paramsButton, [this] { m_paramsButton->setActive(false); });
        popover->showAt(QRect(m_paramsButton->mapToGlobal(QPoint(0, 0)), m_paramsButton->size()));
    });
    bar->addWidget(m_paramsButton);
    if (!compact)
        bar->addWidget(new ui::QuorGroupDivider(m_toolbar));
    m_curveButton = new ui::QuorToolButton(
        {QStringLiteral("scribble.variable"), std::nullopt, compact ? QString() : QStringLiteral("Кривая"), height, icon, 46},
        m_toolbar);
    connect(m_curveButton, &ui::QuorControl::clicked, this, [this] { m_view.setShowCurveEditor(!m_view.showCurveEditor()); });
    bar->addWidget(m_curveButton);
    ui::QuorToolButton::Options autoOptions;
    autoOptions.label = compact ? QString() : QStringLiteral("Авто-кривая");
    autoOptions.height = height;
    autoOptions.iconSize = icon;
    autoOptions.minWidth = 46;
    autoOptions.ai = true;
    m_autoButton = new ui::QuorToolButton(autoOptions, m_toolbar);
    m_autoButton->setHelp(QStringLiteral("Кривая через зубы, найденные моделью AI. Сверьте её с зубным рядом на обзоре "
                                         "(Ctrl+Z — вернуть прежнюю)"));
    connect(m_autoButton, &ui::QuorControl::clicked, this, [this] { m_view.runAutoCurve(); });
    bar->addWidget(m_autoButton);
    // Gives the new buttons their state at once, without waiting for the view's next signal.
    refresh();
}

void PanoMainLayout::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A width of 999 points gives the compact bar, 1000 the wide one. This runs before the
    // overview is fitted, because the height of the toolbar enters that sum.
    buildToolbar(width() < 1000);
    fitAxialToRoom();
}

void PanoMainLayout::fitAxialToRoom()
{
    // Below the 160 points a window lower than about 580 points (960 x 540 of a 1920 x 1080
    // screen at 200 %, the window's own 680 x 520 minimum) cannot hold with the toolbar,
    // the least panorama and the strip's whole cards: the column ran past the window's
    // edge and took the strip's captions and scroll bar with it. There the overview gives
    // up the points down to a least height of its own.
    int others = m_toolbarHost->sizeHint().height() + PanoramaPane::leastHeight + m_strip->minimumHeight();
    // Asks whether the warning would show once this widget is shown; isVisible would be false
    // before the window appears, and the warning's height would be left out.
    if (m_warning->isVisibleTo(this))
        others += m_warning->sizeHint().height();
    // Only the minimum is set: what is left after the others, held between the squeezed and the
    // roomy height. In a tall window the overview still grows beyond it through its stretch.
    m_axial->setMinimumHeight(
        std::clamp(height() - others, PanoAxialPane::squeezedHeight, PanoAxialPane::roomyHeight));
}

void PanoMainLayout::refresh()
{
    // The checks on the toolbar's buttons allow a refresh before they exist.
    if (m_windowMenu)
        m_windowMenu->setTitle(windowMenuTitle(m_view.window().width, m_view.window().center));
    if (m_curveButton) {
        m_curveButton->setActive(m_view.showCurveEditor());
        m_curveButton->setHelp(m_view.showCurveEditor()
                                   ? QStringLiteral("Скрыть аксиальный обзор с кривой")
                                   : QStringLiteral("Показать аксиальный обзор: кривую правят перетаскиванием точек"));
    }
    if (m_autoButton) {
        // While a search for the curve runs, the button shows it and takes no clicks, so a second
        // one cannot be started from here.
        m_autoButton->setBusy(m_view.autoCurveRunning());
        m_autoButton->setEnabled(!m_view.autoCurveRunning());
    }
    m_axial->setVisible(m_view.showCurveEditor());
    m_warning->setVisible(m_view.needsOrientationWarning());
    // Comes after the warning is shown or hidden, since its height counts towards the room taken.
    fitAxialToRoom();
}

} // namespace quor::pano
