// SPDX-License-Identifier: LicenseRef-Quor
#include "view3d/VolumeOrientationLabels.h"

#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/QuorStatus.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace quor::view3d {

// Paints two overlays of the 3-D view: the patient letters at its edges and a hint card for the
// lens. The letters are derived from the camera rotation and the volume orientation at paint time,
// so a state change just stores the inputs and asks for a repaint. The card is driven by a fade
// whose value sets its opacity and whose end hides the widget. Its size and its painting measure
// the same rows with the same fonts and gaps, and must be changed together.
std::string VolumeOrientationLabels::edgeLabel(ViewEdge edge, const Float3x3& rotation, const Float3x3& voxelToLPS)
{
    const Float3 c0 = rotation.columns[0];
    const Float3 c1 = rotation.columns[1];
    // Column 0 points to the right of the screen and column 1 to its bottom, so left and top take
    // the negated columns.
    const Float3 direction = edge == ViewEdge::left ? -c0 : edge == ViewEdge::right ? c0 : edge == ViewEdge::top ? -c1 : c1;
    // Unit length makes the weights comparable with the fixed threshold below, whatever the scale
    // of the matrix.
    const Float3 w = (voxelToLPS * direction).normalized();
    struct Candidate {
        float weight;
        const char* letter;
    };
    std::array<Candidate, 3> candidates{Candidate{std::abs(w.x), w.x < 0 ? "R" : "L"},
                                        Candidate{std::abs(w.y), w.y < 0 ? "A" : "P"},
                                        Candidate{std::abs(w.z), w.z < 0 ? "I" : "S"}};
    // A stable sort keeps the x, y, z order for equal weights, so the label does not depend on the
    // sort's inner workings.
    std::ranges::stable_sort(candidates, [](const Candidate& a, const Candidate& b) { return a.weight > b.weight; });
    std::string label = candidates[0].letter;
    // The threshold is the sine of about 22 degrees. A direction turned 30 degrees from L towards
    // P weighs 0.87 and 0.5 and reads "LP"; at 20 degrees the second weight is 0.34 and only "L"
    // remains.
    if (candidates[1].weight >= 0.38f)
        label += candidates[1].letter;
    return label;
}

VolumeOrientationLabels::VolumeOrientationLabels(QWidget* parent) : QWidget(parent)
{
    // Mouse events pass through to what lies beneath, so the overlay does not block dragging in
    // the view.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VolumeOrientationLabels::setState(const Float3x3& rotation, const Float3x3& voxelToLPS, bool hasOrientation,
                                       double bottomInset)
{
    // Exact comparison is enough here: it spares a repaint when the same state is handed over
    // again.
    if (rotation == m_rotation && voxelToLPS == m_voxelToLPS && hasOrientation == m_hasOrientation &&
        bottomInset == m_bottomInset)
        return;
    m_rotation = rotation;
    m_voxelToLPS = voxelToLPS;
    m_hasOrientation = hasOrientation;
    m_bottomInset = bottomInset;
    update();
}

namespace {

void drawOutlined(QPainter& painter, const QPointF& topLeft, const QString& text)
{
    const QFontMetricsF metrics(painter.font());
    // Text drawn at a point sits on its baseline, so the ascent is added to make the given point
    // the top left corner.
    const QPointF base = topLeft + QPointF(0, metrics.ascent());
    painter.setPen(Qt::black);
    // Four black copies, each one pixel off, form the outline; the white text has to come last to
    // lie on top of them.
    for (const QPointF offset : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)})
        painter.drawText(base + offset, text);
    painter.setPen(Qt::white);
    painter.drawText(base, text);
}

} // namespace

void VolumeOrientationLabels::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // Without an orientation the letters would claim directions nobody knows, so the note replaces
    // them and painting ends there.
    if (!m_hasOrientation) {
        // The note on glass, top centre.
        const QString text = QStringLiteral("Ориентация не определена");
        const QFont font = ui::uiFont(11);
        const QFontMetricsF metrics(font);
        const double dot = 7.0;
        // Across: padding 8, the dot, a gap of 5, the text, padding 8. The text below starts at
        // the same offset of 20.
        const QSizeF size(8 + dot + 5 + metrics.horizontalAdvance(text) + 8, 4 + metrics.height() + 4);
        const QRectF box(r.center().x() - size.width() / 2, 8, size.width(), size.height());
        ui::paintGlass(painter, box, 9, ui::glassLook(ui::QuorGlassWeight::small));
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::statusColour(ui::QuorStatus::warn));
        painter.drawEllipse(QRectF(box.left() + 8, box.center().y() - dot / 2, dot, dot));
        painter.setFont(font);
        painter.setPen(ui::Palette::quorText());
        painter.drawText(QRectF(box.left() + 8 + dot + 5, box.top(), box.width(), box.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text);
        return;
    }
    painter.setFont(ui::uiFont(13, QFont::Black));
    const QFontMetricsF metrics(painter.font());
    const auto label = [&](ViewEdge edge) {
        return QString::fromStdString(edgeLabel(edge, m_rotation, m_voxelToLPS));
    };
    const double h = metrics.height();
    const QString left = label(ViewEdge::left);
    const QString right = label(ViewEdge::right);
    const QString top = label(ViewEdge::top);
    const QString bottom = label(ViewEdge::bottom);
    drawOutlined(painter, {8, r.center().y() - h / 2}, left);
    drawOutlined(painter, {r.width() - 8 - metrics.horizontalAdvance(right), r.center().y() - h / 2}, right);
    drawOutlined(painter, {r.center().x() - metrics.horizontalAdvance(top) / 2, 8}, top);
    // The inset lifts the bottom letter clear of the lower edge: in a view 200 high with an inset
    // of 46 and a text height of 20, its top lies at 134.
    drawOutlined(painter, {r.center().x() - metrics.horizontalAdvance(bottom) / 2, r.height() - m_bottomInset - h},
                 bottom);
}

const std::vector<VolumeLensHint::Row>& VolumeLensHint::rows()
{
    // Built on first use and kept, so references to the rows stay valid.
    static const std::vector<Row> list{{QStringLiteral("Alt + прокрутка"), QStringLiteral("размер круга")}};
    return list;
}

VolumeLensHint::VolumeLensHint(QWidget* parent) : QWidget(parent), m_fade(new ui::Tween(0.0, this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_fade, &ui::Tween::changed, this, [this] {
        // The target is checked too, because a fade-in also starts near zero and must not hide the
        // card again.
        if (m_fade->target() == 0.0 && m_fade->value() <= 0.001)
            hide(); // faded out
        update();
    });
    hide();
    QStringList texts;
    for (const Row& row : rows())
        texts << row.control << row.effect;
    // The card is painted by hand, so its text is given to assistive tools as one joined name.
    setAccessibleName(texts.join(QLatin1Char(' ')));
}

QSize VolumeLensHint::sizeHint() const
{
    const QFontMetricsF bold(ui::uiFont(12, QFont::DemiBold));
    const QFontMetricsF plain(ui::uiFont(12));
    double controlWidth = 0;
    double effectWidth = 0;
    for (const Row& row : rows()) {
        controlWidth = std::max(controlWidth, bold.horizontalAdvance(row.control));
        effectWidth = std::max(effectWidth, plain.horizontalAdvance(row.effect));
    }
    const double rowHeight = std::max(bold.height(), plain.height());
    const auto n = static_cast<double>(rows().size());
    // There is one gap of 6 fewer than there are rows. Conversion to whole pixels rounds to
    // nearest, and the extra pixel makes up for a size rounded down.
    return QSizeF(12 + controlWidth + 14 + effectWidth + 12, 8 + n * rowHeight + (n - 1) * 6 + 8).toSize() +
           QSize(1, 1);
}

void VolumeLensHint::setShown(bool shown)
{
    const double target = shown ? 1.0 : 0.0;
    // Compares targets, not the current value, so a repeated call in the middle of a fade does not
    // restart it.
    if (m_fade->target() == target)
        return;
    // The widget must be visible before the fade-in, or nothing would be painted. Hiding waits for
    // the end of the fade-out and is done by the handler in the constructor.
    if (shown)
        show();
    m_fade->animateTo(target, ui::Curve::bezier(0.2, 0.16, 1.0, 0.3, 1.0));
}

double VolumeLensHint::opacity() const
{
    return m_fade->value();
}

void VolumeLensHint::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Applies to everything painted after it, so glass and text fade as one.
    painter.setOpacity(m_fade->value());
    ui::paintGlass(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, ui::glassLook(ui::QuorGlassWeight::medium));
    const QFont bold = ui::uiFont(12, QFont::DemiBold);
    const QFont plain = ui::uiFont(12);
    const QFontMetricsF boldMetrics(bold);
    double controlWidth = 0;
    // The widest control sets where the second column begins, which lines up the effects of
    // different rows.
    for (const Row& row : rows())
        controlWidth = std::max(controlWidth, boldMetrics.horizontalAdvance(row.control));
    const double rowHeight = std::max(boldMetrics.height(), QFontMetricsF(plain).height());
    double y = 8;
    for (const Row& row : rows()) {
        painter.setFont(bold);
        painter.setPen(ui::Palette::quorText());
        painter.drawText(QRectF(12, y, controlWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, row.control);
        painter.setFont(plain);
        QColor effect = ui::Palette::quorText();
        effect.setAlphaF(0.8f);
        painter.setPen(effect);
        painter.drawText(QRectF(12 + controlWidth + 14, y, width(), rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         row.effect);
        y += rowHeight + 6;
    }
}

} // namespace quor::view3d
