// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/OrthoPaneChrome.h"

#include "workspace/panes/PaneText.h"
#include "workspace/panes/VerticalLineWriter.h"

#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QtCore/QHash>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

namespace quor::workspace::OrthoPaneChrome {
namespace {

// The four chip constants are read by both headingChipRect and paintHeadingChip, so a change here
// moves the box and its contents together. The density readout shares edgeInset but has its own
// padding.
constexpr double chipHeightPadding = 6.0;
constexpr double chipSidePadding = 10.0;
constexpr double chipSpacing = 6.0;
constexpr double edgeInset = 10.0;

QFont titleFont() { return ui::uiFont(12, QFont::Medium); }
QFont sliceFont() { return ui::uiFont(11, QFont::Normal, true); }
QFont noteFont() { return ui::uiFont(11, QFont::Medium); }
QFont letterFont() { return ui::uiFont(13, QFont::Black); }

/// The fonts of the chrome's labels.
enum class ChromeFont { title, slice, note, letter };

// Callers pass only the enumerators; the return after the switch covers any other value with the
// title font.
QFont fontOf(ChromeFont font)
{
    switch (font) {
    case ChromeFont::title: return titleFont();
    case ChromeFont::slice: return sliceFont();
    case ChromeFont::note: return noteFont();
    case ChromeFont::letter: return letterFont();
    }
    return titleFont();
}

/// What a measured label is keyed by: which of the chrome's fonts (each made the same way
/// every time: cheaper to tell apart than by its key string, which spells every size out),
/// the screen's dots per inch, as part of the metrics, and the text, or the font's height.
struct ChromeTextKey {
    // Equality compares the dots per inch exactly, so a change of screen density misses the old
    // entries and measures anew.
    ChromeFont font = ChromeFont::title;
    double dpi = 0.0;
    QString text;
    // When set, the text is left empty, so one entry per font and density serves every height
    // request.
    bool height = false;
    bool operator==(const ChromeTextKey&) const = default;
};

// QHash finds this by argument-dependent lookup. It must cover no field that operator== ignores,
// or equal keys could land in different buckets and be measured again.
size_t qHash(const ChromeTextKey& key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, static_cast<int>(key.font), key.dpi, key.text, key.height);
}

/// A label's advance or (`height`) the font's line height on screen: the panes measure the
/// same few labels on every repaint and layout (heading chips, direction letters), and
/// shaping them each time is most of what the chrome costs.
double chromeTextMeasure(ChromeFont font, const QString& text, bool height)
{
    static QHash<ChromeTextKey, double> measured; // main thread only, as the panes
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the density is 0.0, which still forms a usable key.
    ChromeTextKey key{font, screen ? screen->logicalDotsPerInch() : 0.0, height ? QString() : text, height};
    if (const auto found = measured.constFind(key); found != measured.constEnd())
        return *found;
    // Slice labels change while scrolling, so the table would grow without a bound. At 512 entries
    // it is emptied whole and the labels in use are measured again on their next request.
    if (measured.size() >= 512)
        measured.clear();
    const QFontMetricsF metrics(fontOf(font));
    const double value = height ? metrics.height() : metrics.horizontalAdvance(text);
    measured.insert(std::move(key), value);
    return value;
}

double chromeTextAdvance(ChromeFont font, const QString& text) { return chromeTextMeasure(font, text, false); }
double chromeTextHeight(ChromeFont font) { return chromeTextMeasure(font, {}, true); }

QString chipSymbol(const OrthoPaneInputs& pane)
{
    return pane.isFocused ? QStringLiteral("arrow.down.right.and.arrow.up.left") : QStringLiteral("arrow.up.forward");
}

// Advances of the two texts, the side of the symbol square and the tallest content, all before
// padding.
struct ChipParts {
    double title = 0.0;
    double slice = 0.0;
    double symbol = 0.0;
    double height = 0.0;
};

// The box and the painting both take their sizes from here, which keeps the text inside the glass
// that headingChipRect measured.
ChipParts chipParts(const OrthoPaneInputs& pane)
{
    ChipParts parts;
    parts.title = chromeTextAdvance(ChromeFont::title, QString::fromStdString(pane.title));
    parts.slice = chromeTextAdvance(ChromeFont::slice, QString::fromStdString(pane.sliceLabel));
    // A zero side drops the symbol out of the height below; the width and the painting test the
    // same flag themselves.
    parts.symbol = pane.focusControlEnabled ? ui::Symbols::side(9) : 0.0;
    // The 6.0 is the diameter of the colour dot, so the chip is never lower than its dot.
    parts.height = std::max(
        {chromeTextHeight(ChromeFont::title), chromeTextHeight(ChromeFont::slice), 6.0, parts.symbol});
    return parts;
}

// Four black copies shifted by one unit form the outline, and the white copy must come last to
// cover their overlap. The caller sets the font and restores the pen.
void paintOutlinedText(QPainter& painter, const QRectF& box, Qt::Alignment align, const QString& text)
{
    painter.setPen(Qt::black);
    for (const QPointF offset : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)})
        drawPaneText(painter, box.translated(offset), static_cast<int>(align.toInt()), text);
    painter.setPen(Qt::white);
    drawPaneText(painter, box, static_cast<int>(align.toInt()), text);
}

} // namespace

// The test is for presence, not for value: a density of 0 reads "HU: 0", and only a missing one
// shows the dash. The readout's box is measured from this same string.
QString huReadoutText(std::optional<int> hu)
{
    return QStringLiteral("HU: ") + (hu ? QString::number(*hu) : QStringLiteral("—"));
}

QString focusHelpText(bool isFocused, const std::optional<std::string>& help)
{
    // A help text that is present wins even when it is empty; only an absent one falls back to the
    // text for the focus state.
    if (help)
        return QString::fromStdString(*help);
    return isFocused ? QStringLiteral("Свернуть до 4 окон") : QStringLiteral("Раскрыть на весь экран");
}

// The tolerance is two points on screen turned into a distance, so it shrinks as the pane zooms
// in: at 0.25 mm per point the limit is 0.5, inclusive. No entry gives false.
bool showsEntryMarker(const std::optional<core::Vec3>& entry, const PaneGeometry& g)
{
    return entry && std::abs(g.distanceFromPlane(*entry)) <= 2.0 * g.mmPerPoint;
}

// The reach to each side of the crosshair, not the whole length: a 400 by 300 pane gives 480. With
// a unit direction, a horizontal or vertical line then passes both edges wherever the crosshair
// sits in the pane.
double crossLineReach(double width, double height) { return 1.2 * std::max(width, height); }

std::vector<CrossLine> crossLines(const OrthoPaneInputs& pane, const PaneGeometry& g)
{
    const double reach = crossLineReach(g.width, g.height);
    // The crosshair is a fraction of the pane: (0.5, 0.25) in a 400 by 300 pane is the point (200,
    // 75). A line with direction (1, 0) then runs from (680, 75) to (-280, 75), and the painter's
    // clip trims it.
    const QPointF x0(g.width * pane.crosshair.x(), g.height * pane.crosshair.y());
    std::vector<CrossLine> lines;
    lines.reserve(pane.lines.size());
    for (const DentalLine& line : pane.lines) {
        const QPointF d(line.direction.x * reach, line.direction.y * reach);
        lines.push_back({line.color, x0 + d, x0 - d});
    }
    return lines;
}

void paintCrossLines(QPainter& painter, const OrthoPaneInputs& pane, const PaneGeometry& g)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const CrossLine& line : crossLines(pane, g)) {
        QPen pen(ui::Palette::withOpacity(line.color, 0.45), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        // A vertical line costs the raster engine a span per row, a horizontal one a span per
        // pixel; written directly they are the same pixels at a fraction of the time.
        const QRect paneRect(0, 0, static_cast<int>(std::ceil(g.width)), static_cast<int>(std::ceil(g.height)));
        // A writer that returns true has dealt with the line, and anything both decline is stroked
        // by the painter below. Each line must be put down once only: at 0.45 opacity a second
        // pass would make it visibly stronger.
        if (writeVerticalLine(painter, QLineF(line.from, line.to), pen, paneRect) ||
            writeHorizontalLine(painter, QLineF(line.from, line.to), pen, paneRect))
            continue;
        painter.setPen(pen);
        painter.drawLine(line.from, line.to);
    }
    painter.restore();
}

// Paints from the back forward: halo, translucent fill, then the white ring. The ring's 2-point
// pen reaches radius 8 and the halo 8.5, which is the reach kHandleReach states. Both the uncached
// path and the cached images come from here, so they look alike.
void paintRotateHandleDirect(QPainter& painter, QPointF position)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(position - QPointF(7, 7), QSizeF(14, 14));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 64)); // the 1.5-point shadow, drawn as a soft halo
    painter.drawEllipse(circle.adjusted(-1.5, -1.5, 1.5, 1.5));
    painter.setBrush(ui::Palette::withOpacity(Qt::black, 0.25));
    painter.drawEllipse(circle);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 2.0));
    painter.drawEllipse(circle);
    painter.restore();
}

namespace {

// A handle is the same few antialiased circles wherever it sits: each one is rendered once
// per scale and position within its device pixel into a transparent image, then laid over
// at whole device pixels (the same picture up to 8-bit rounding).
struct HandleImageKey {
    double scale = 1;
    // Both phases lie from 0 up to but not including 1 and are compared exactly, so handles share
    // an image only when they sit at the same fraction of a pixel.
    double phaseX = 0; // where the centre lies within its device pixel
    double phaseY = 0;
    bool operator==(const HandleImageKey&) const = default;
};

constexpr std::size_t kHandleImageEntries = 64;
// Equals the circle's radius of 7 plus the 1.5 halo in paintRotateHandleDirect. If the drawing
// grows, this must grow with it, or the cached images cut off its edge.
constexpr double kHandleReach = 8.5; // halo radius, points

// The mutex guards the vector alone. Images are copied out under the lock and drawn after it is
// released, which is cheap because QImage shares its pixels.
struct HandleImageCache {
    std::mutex mutex;
    std::vector<std::pair<HandleImageKey, QImage>> entries; // most recently used first
};

HandleImageCache& handleImageCache()
{
    static HandleImageCache cache;
    return cache;
}

} // namespace

double rotateHandleReach()
{
    return kHandleReach;
}

std::size_t rotateHandleImageEntries()
{
    HandleImageCache& cache = handleImageCache();
    const std::lock_guard lock(cache.mutex);
    return cache.entries.size();
}

void paintRotateHandles(QPainter& painter, std::span<const HandleHit> handles)
{
    const QPaintEngine* engine = painter.paintEngine();
    const QTransform device = painter.deviceTransform();
    const double scale = device.m11();
    // A cached image stands in for direct drawing only on the raster engine, with plain blending
    // at full opacity and one positive scale on both axes. Rotation, mirroring or uneven scaling
    // would need a different picture. The limit of 8 bounds the image size: there the margin is 69
    // and the side 139 pixels.
    const bool keeps = engine && engine->type() == QPaintEngine::Raster &&
                       painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
                       painter.opacity() == 1.0 && device.type() <= QTransform::TxScale && scale > 0 &&
                       device.m22() == scale && scale <= 8;
    if (!keeps) {
        for (const HandleHit& handle : handles)
            paintRotateHandleDirect(painter, handle.position);
        return;
    }
    // The extra pixel leaves room for the phase and for antialiasing. At scale 2 the margin is 17
    // + 1 = 18 and the side 37, so the centre's pixel has 18 pixels on each side.
    const double margin = std::ceil(kHandleReach * scale) + 1;
    const int side = static_cast<int>(2 * margin) + 1;
    HandleImageCache& cache = handleImageCache();
    for (const HandleHit& handle : handles) {
        const QPointF centre = device.map(handle.position);
        // Floor, not truncation, keeps the phase positive left of and above the origin: a centre
        // at -0.25 gives pixel -1 and phase 0.75.
        const QPointF pixel(std::floor(centre.x()), std::floor(centre.y()));
        const HandleImageKey key{scale, centre.x() - pixel.x(), centre.y() - pixel.y()};
        QImage image;
        {
            const std::lock_guard lock(cache.mutex);
            const auto hit = std::find_if(cache.entries.begin(), cache.entries.end(),
                                          [&key](const auto& entry) { return entry.first == key; });
            if (hit != cache.entries.end()) {
                // Brings the hit to the front and keeps the order of the rest. Afterwards `hit`
                // may point at another entry, so the image is read from front().
                std::rotate(cache.entries.begin(), hit, hit + 1);
                image = cache.entries.front().second;
            }
        }
        // Rendering runs without the lock. Two threads that miss the same key may both insert an
        // image; the lookup takes the first, and the other ages out.
        if (image.isNull()) {
            image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
            // A new QImage has undefined pixels, so it must be cleared before the translucent
            // circles are blended in.
            image.fill(Qt::transparent);
            {
                // The handle's own device transform, moved so its pixel lands at (margin, margin).
                QPainter into(&image);
                // Qt applies the left factor first: the point goes to device pixels, then shifts
                // into the image. With margin 18, a centre at 201.5 lands at 18.5, keeping its
                // phase. The enclosing block ends the painter before the image is shared.
                into.setTransform(device * QTransform::fromTranslate(margin - pixel.x(), margin - pixel.y()));
                paintRotateHandleDirect(into, handle.position);
            }
            // Set only after painting, because the transform above already contains the scale and
            // a painter opened on a scaled image would apply it twice. From here one image pixel
            // covers one device pixel.
            image.setDevicePixelRatio(scale);
            const std::lock_guard lock(cache.mutex);
            cache.entries.insert(cache.entries.begin(), {key, image});
            // One entry goes in per miss, so removing one is enough; the last is the least
            // recently used.
            if (cache.entries.size() > kHandleImageEntries)
                cache.entries.pop_back();
        }
        // Logical point of the image's corner: a whole device pixel under a scale-only transform.
        const QPointF corner = device.inverted().map(pixel - QPointF(margin, margin));
        painter.drawImage(corner, image);
    }
}

// Draws without testing the distance to the plane; that test is showsEntryMarker.
void paintEntryMarker(QPainter& painter, const core::Vec3& entry, const PaneGeometry& g)
{
    const QPointF c = g.project(entry);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(ui::Palette::quorAccent(), 2.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(c - QPointF(4, 4), QSizeF(8, 8))); // stroked inside the 10-point circle
    painter.restore();
}

// The chip hangs from the bottom left corner and grows upwards and to the right. With content 16
// high in a pane 300 high, h is 28 and the top is 300 - 10 - 28 = 262.
QRectF headingChipRect(const OrthoPaneInputs& pane, double height)
{
    const ChipParts parts = chipParts(pane);
    // These terms must match the steps of x in paintHeadingChip. A title of 40 and a slice label
    // of 60 give 6 + 6 + 40 + 6 + 60 = 118, or 138 with both side paddings.
    double width = 6.0 + chipSpacing + parts.title + chipSpacing + parts.slice;
    if (pane.focusControlEnabled)
        width += chipSpacing + parts.symbol;
    const double h = parts.height + 2 * chipHeightPadding;
    return {edgeInset, height - edgeInset - h, width + 2 * chipSidePadding, h};
}

// Expects the rect that headingChipRect gives for the same inputs, since the contents are laid out
// from its left edge by measured widths and are not fitted to it.
void paintHeadingChip(QPainter& painter, const OrthoPaneInputs& pane, const QRectF& rect)
{
    const ChipParts parts = chipParts(pane);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    ui::paintGlass(painter, rect, 14, ui::glassLook(ui::QuorGlassWeight::small));
    double x = rect.left() + chipSidePadding;
    const double cy = rect.center().y();
    painter.setPen(Qt::NoPen);
    painter.setBrush(pane.titleColor);
    painter.drawEllipse(QRectF(x, cy - 3, 6, 6));
    x += 6 + chipSpacing;
    painter.setFont(titleFont());
    painter.setPen(ui::Palette::quorText());
    // The text box is one unit wider than the measured advance as slack against rounding, while x
    // moves on by the advance alone, so the spacing stays as measured.
    drawPaneText(painter, QRectF(x, rect.top(), parts.title + 1, rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QString::fromStdString(pane.title));
    x += parts.title + chipSpacing;
    painter.setFont(sliceFont());
    painter.setPen(ui::Palette::quorTextSecondary());
    drawPaneText(painter, QRectF(x, rect.top(), parts.slice + 1, rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QString::fromStdString(pane.sliceLabel));
    x += parts.slice + chipSpacing;
    if (pane.focusControlEnabled)
        ui::Symbols::paint(painter, QRectF(x, cy - parts.symbol / 2, parts.symbol, parts.symbol), chipSymbol(pane), 9,
                           ui::Palette::quorTextSecondary(), QFont::DemiBold);
    painter.restore();
}

// Anchored at the bottom right: a longer value moves the left edge and the right edge stays. The
// 16 and 8 are padding for both sides together, which centring the text in paintHuReadout splits
// evenly.
QRectF huReadoutRect(std::optional<int> hu, double width, double height)
{
    const QFontMetricsF metrics(sliceFont());
    const double w = metrics.horizontalAdvance(huReadoutText(hu)) + 16;
    const double h = metrics.height() + 8;
    return {width - edgeInset - w, height - edgeInset - h, w, h};
}

void paintHuReadout(QPainter& painter, std::optional<int> hu, const QRectF& rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    ui::paintGlass(painter, rect, 14, ui::glassLook(ui::QuorGlassWeight::small));
    painter.setFont(sliceFont());
    painter.setPen(ui::Palette::quorText());
    drawPaneText(painter, rect, Qt::AlignCenter, huReadoutText(hu));
    painter.restore();
}

// Centres the item across the pane and moves it down only, never sideways. A 20-high item starts
// at 32 to 52; a control ending at 50 sends it to 56, and if another spans 54 to 80 it goes on to
// 86. The order of the controls affects only how many passes this takes.
QRectF topItemRect(QSizeF size, double width, const std::vector<QRectF>& covered)
{
    constexpr double kTopInset = 32.0;
    constexpr double kGapUnderControls = 6.0;
    QRectF rect(QPointF((width - size.width()) / 2, kTopInset), size);
    // Each pass moves below one more covering control; controls stacked under each other
    // need at most one pass each.
    for (std::size_t pass = 0; pass <= covered.size(); ++pass) {
        bool moved = false;
        for (const QRectF& control : covered)
            if (!control.isEmpty() && control.intersects(rect)) {
                rect.moveTop(control.bottom() + kGapUnderControls);
                moved = true;
            }
        // A pass without a move means the item is clear of every control; with none over the pane
        // this happens on the first pass.
        if (!moved)
            break;
    }
    return rect;
}

namespace {

// One string serves both measuring and painting, so the note's box fits its text.
const QString& noOrientationNote()
{
    static const QString note = QStringLiteral("Ориентация не определена");
    return note;
}

} // namespace

// Gives the note's box, padded for its glass, or the top letter's box with only 4 extra in width.
// paintOrientation takes its box from here too, so both follow the controls in the same way.
QRectF topLabelRect(const OrthoPaneInputs& pane, double width, const std::vector<QRectF>& covered)
{
    if (!pane.hasOrientation) {
        return topItemRect(QSizeF(chromeTextAdvance(ChromeFont::note, noOrientationNote()) + 20,
                                  chromeTextHeight(ChromeFont::note) + 10),
                           width, covered);
    }
    const QString top = QString::fromStdString(pane.anatomyTop);
    return topItemRect(QSizeF(chromeTextAdvance(ChromeFont::letter, top) + 4, chromeTextHeight(ChromeFont::letter)),
                       width, covered);
}

// The top label or note comes first, then left, right and bottom. Without an orientation the note
// is the only entry, so callers cannot count on four. Only the first rect gives way to covering
// controls.
std::vector<QRectF> orientationRects(const OrthoPaneInputs& pane, double width, double height,
                                     const std::vector<QRectF>& covered)
{
    std::vector<QRectF> rects{topLabelRect(pane, width, covered)};
    if (!pane.hasOrientation)
        return rects;
    const double lineHeight = chromeTextHeight(ChromeFont::letter);
    const auto advance = [](const std::string& s) {
        return chromeTextAdvance(ChromeFont::letter, QString::fromStdString(s));
    };
    rects.emplace_back(8, (height - lineHeight) / 2, advance(pane.anatomyLeft), lineHeight);
    rects.emplace_back(width - 8 - advance(pane.anatomyRight), (height - lineHeight) / 2, advance(pane.anatomyRight),
                       lineHeight);
    const double bottomWidth = advance(pane.anatomyBottom);
    rects.emplace_back((width - bottomWidth) / 2, height - 8 - lineHeight, bottomWidth, lineHeight);
    return rects;
}

// Must place the letters where orientationRects reports them: 8 in from the left, right and bottom
// edges, with the top one from topLabelRect. A change to one needs the same change in the other.
void paintOrientation(QPainter& painter, const OrthoPaneInputs& pane, double width, double height,
                      const std::vector<QRectF>& covered)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!pane.hasOrientation) {
        painter.setFont(noteFont());
        const QRectF box = topLabelRect(pane, width, covered);
        ui::paintGlass(painter, box, 14, ui::glassLook(ui::QuorGlassWeight::small));
        painter.setPen(ui::Palette::quorText());
        drawPaneText(painter, box, Qt::AlignCenter, noOrientationNote());
        // This branch returns early, so it has to balance the save above itself.
        painter.restore();
        return;
    }
    painter.setFont(letterFont());
    // Read after setFont, so that the height belongs to the letter font; it sizes the bottom
    // letter's box.
    const QFontMetricsF metrics(painter.font());
    const double lineHeight = metrics.height();
    const auto text = [](const std::string& s) { return QString::fromStdString(s); };
    // The box is shifted by 8 rather than narrowed, so it runs past the right edge; being
    // left-aligned, the letter still starts at 8.
    paintOutlinedText(painter, QRectF(8, 0, width, height), Qt::AlignLeft | Qt::AlignVCenter, text(pane.anatomyLeft));
    paintOutlinedText(painter, QRectF(0, 0, width - 8, height), Qt::AlignRight | Qt::AlignVCenter,
                      text(pane.anatomyRight));
    paintOutlinedText(painter, topLabelRect(pane, width, covered), Qt::AlignCenter, text(pane.anatomyTop));
    paintOutlinedText(painter, QRectF(0, height - 8 - lineHeight, width, lineHeight), Qt::AlignHCenter | Qt::AlignBottom,
                      text(pane.anatomyBottom));
    painter.restore();
}

} // namespace quor::workspace::OrthoPaneChrome
