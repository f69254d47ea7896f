// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/Glass.h"

#include "ui/Accessibility.h"
#include "ui/Palette.h"

#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QHBoxLayout>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

namespace quor::ui {

// Turns a plate's weight and the accessibility settings into a `GlassLook`, then paints plates and
// sets shadows from it. `paintGlass` either paints in place through `paintGlassDirect` or lets
// that function fill an image once, which later calls lay over from a shared, mutex-guarded cache.
// The shadow is separate: a graphics effect installed by `applyGlassShadow`. Widgets keep just
// their weight and derive the look again on each paint and on each `Accessibility::changed`, so a
// settings change needs no stored colours to be refreshed.
GlassLook glassLook(QuorGlassWeight weight, bool reduceTransparency, bool increasedContrast)
{
    GlassLook look;
    // Either setting makes the plate opaque, but only increased contrast swaps the border colour
    // below.
    look.opaque = reduceTransparency || increasedContrast;
    // The ultra-thin and thin materials become tints of the glass base colour.
    const double material = weight == QuorGlassWeight::large ? 0.55 : 0.4;
    look.fill = look.opaque ? Palette::quorGlassBase() : Palette::withOpacity(Palette::quorGlassBase(), material);
    look.underFill = Palette::withOpacity(Palette::quorGlassBase(), 0.66);
    look.border = increasedContrast ? Palette::white(0.42) : Palette::quorStroke();
    switch (weight) {
    case QuorGlassWeight::small:
        look.shadowOpacity = 0.36, look.shadowBlur = 7, look.shadowOffsetY = 4;
        break;
    case QuorGlassWeight::medium:
        look.shadowOpacity = 0.45, look.shadowBlur = 20, look.shadowOffsetY = 12;
        break;
    case QuorGlassWeight::large:
        look.shadowOpacity = 0.5, look.shadowBlur = 32, look.shadowOffsetY = 24;
        break;
    }
    return look;
}

GlassLook glassLook(QuorGlassWeight weight)
{
    const auto& settings = Accessibility::instance();
    return glassLook(weight, settings.reduceTransparency(), settings.increasedContrast());
}

QPainterPath roundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    // Half the shorter side caps the radius, so a large radius gives a pill: a 40 x 18 rectangle
    // with radius 12 gets min(12, 20, 9) = 9.
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    path.addRoundedRect(rect, r, r);
    return path;
}

void paintGlassDirect(QPainter& painter, const QRectF& rect, double radius, const GlassLook& look)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath plate = roundedRect(rect, radius);
    // `underFill` goes down first, since `fill` is the layer nearest the content and blends over
    // it.
    painter.fillPath(plate, look.underFill);
    painter.fillPath(plate, look.fill);
    painter.setPen(QPen(look.border, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    // A 1 pt stroke is centred on its path. The half-point inset keeps it inside `rect`, and the
    // radius shrinks by the same half to follow the outer corner; the floor at 0 keeps square
    // plates square.
    painter.drawPath(roundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), std::max(0.0, radius - 0.5)));
    painter.restore();
}

namespace {

// Plates drawn again and again at the same size (chips, buttons, pills) are rendered once
// into a transparent premultiplied image and laid over with one blit at whole device pixels.
// The image holds the plate where it lies within its first device pixel, so every edge keeps
// its coverage. Source-over is associative: the picture is the same as painting the fills
// and the stroke in place, up to 8-bit rounding.
struct GlassPlateKey {
    // The key must hold every input that changes the painted pixels, and it is compared exactly.
    // The shadow values stay out because the plate painter doesn't draw them.
    double width = 0;  // device pixels
    double height = 0; // device pixels
    double scale = 1;  // device pixels per logical one
    double phaseX = 0; // where the plate starts within its device pixel
    double phaseY = 0;
    // In logical units, unlike the size; `scale` in the same key makes it unambiguous.
    double radius = 0;
    QRgba64 underFill, fill, border;
    bool operator==(const GlassPlateKey&) const = default;
};

constexpr std::size_t kGlassPlateCacheEntries = 64;
// 131072 device pixels: a 400 x 300 plate is kept at scale 1 (120000) but painted in place at
// scale 2 (480000). At 4 bytes a pixel, 64 full-size entries come to about 32 MiB.
constexpr double kGlassPlateMaxPixels = 1 << 17; // larger plates paint in place

struct GlassPlateCache {
    std::mutex mutex;
    std::vector<std::pair<GlassPlateKey, QImage>> entries; // most recently used first
};

GlassPlateCache& glassPlateCache()
{
    static GlassPlateCache cache;
    return cache;
}

} // namespace

std::size_t glassPlateCacheEntries()
{
    GlassPlateCache& cache = glassPlateCache();
    const std::lock_guard lock(cache.mutex);
    return cache.entries.size();
}

void paintGlass(QPainter& painter, const QRectF& rect, double radius, const GlassLook& look)
{
    const QPaintEngine* engine = painter.paintEngine();
    const QTransform device = painter.deviceTransform();
    const double scale = device.m11();
    const double width = rect.width() * scale;
    const double height = rect.height() * scale;
    // A kept image matches direct painting only with plain source-over at full opacity, and only
    // where one positive scale holds for both axes. Rotation, shear, mirroring and uneven scaling
    // go to the direct path, as do empty rectangles.
    const bool cacheable = engine && engine->type() == QPaintEngine::Raster &&
                           painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
                           painter.opacity() == 1.0 && device.type() <= QTransform::TxScale && scale > 0 &&
                           device.m22() == scale && width > 0 && height > 0 &&
                           width * height <= kGlassPlateMaxPixels;
    if (!cacheable) {
        paintGlassDirect(painter, rect, radius, look);
        return;
    }
    const QPointF origin = device.map(rect.topLeft());
    // `floor` keeps the phase within 0 to 1 for negative positions too: -0.25 gives pixel -1 and
    // phase 0.75. Plates starting at 10.25 and 42.25 share the phase 0.25 and so one image.
    const QPointF pixel(std::floor(origin.x()), std::floor(origin.y()));
    const GlassPlateKey key{width,       height, scale, origin.x() - pixel.x(), origin.y() - pixel.y(), radius,
                            look.underFill.rgba64(), look.fill.rgba64(), look.border.rgba64()};
    QImage plate;
    GlassPlateCache& cache = glassPlateCache();
    {
        const std::lock_guard lock(cache.mutex);
        const auto hit = std::find_if(cache.entries.begin(), cache.entries.end(),
                                      [&key](const auto& entry) { return entry.first == key; });
        if (hit != cache.entries.end()) {
            // Moves the hit to the front and shifts the entries before it back by one, so the last
            // entry stays the least recently used.
            std::rotate(cache.entries.begin(), hit, hit + 1);
            // `QImage` shares its pixels, so this copy is cheap and the lock can go before
            // drawing.
            plate = cache.entries.front().second;
        }
    }
    if (plate.isNull()) {
        // The phase adds to the size: 40 pixels starting at 0.25 reach 40.25 and need 41 columns.
        plate = QImage(static_cast<int>(std::ceil(key.phaseX + width)), static_cast<int>(std::ceil(key.phaseY + height)),
                       QImage::Format_ARGB32_Premultiplied);
        plate.fill(Qt::transparent);
        {
            // The same device transform moved so the plate's first pixel is the image's.
            QPainter into(&plate);
            // Qt applies the left factor first, so the shift happens in device pixels, after
            // scaling.
            into.setTransform(device * QTransform::fromTranslate(-pixel.x(), -pixel.y()));
            paintGlassDirect(into, rect, radius, look);
        }
        // Set only after painting; set earlier, the painter would apply the scale a second time.
        plate.setDevicePixelRatio(scale);
        const std::lock_guard lock(cache.mutex);
        cache.entries.insert(cache.entries.begin(), {key, plate});
        if (cache.entries.size() > kGlassPlateCacheEntries)
            cache.entries.pop_back();
    }
    // The logical point of that whole device pixel (the transform only scales and moves).
    painter.drawImage(device.inverted().map(pixel), plate);
}

void applyGlassShadow(QWidget* widget, QuorGlassWeight weight)
{
    auto* effect = new QGraphicsDropShadowEffect(widget);
    auto update = [effect, weight] {
        const GlassLook look = glassLook(weight);
        // Qt wants 8-bit alpha: medium's 0.45 gives 114.75, rounded to 115.
        effect->setColor(QColor(0, 0, 0, static_cast<int>(std::lround(look.shadowOpacity * 255))));
        effect->setBlurRadius(look.shadowBlur);
        effect->setOffset(0, look.shadowOffsetY);
    };
    update();
    // With the effect as context, the connection ends when the effect is destroyed, so the
    // captured pointer isn't used afterwards.
    QObject::connect(&Accessibility::instance(), &Accessibility::changed, effect, update);
    widget->setGraphicsEffect(effect);
}

QuorGlass::QuorGlass(double radius, QuorGlassWeight weight, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_weight(weight)
{
    setAttribute(Qt::WA_TranslucentBackground);
    applyGlassShadow(this, weight);
    // The shadow has its own connection; this one repaints the plate itself.
    connect(&Accessibility::instance(), &Accessibility::changed, this, qOverload<>(&QWidget::update));
}

void QuorGlass::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintGlass(painter, QRectF(rect()), m_radius, glassLook(m_weight));
}

// Constructing the layout with `this` installs it on the bar, which then owns it.
QuorGlassBar::QuorGlassBar(double radius, double horizontalInset, double layer, QWidget* parent)
    : QuorGlass(radius, QuorGlassWeight::medium, parent), m_row(new QHBoxLayout(this)), m_layer(layer)
{
    const int inset = static_cast<int>(std::lround(horizontalInset));
    m_row->setContentsMargins(inset, 4, inset, 4);
    m_row->setSpacing(0);
}

QuorGroupDivider::QuorGroupDivider(QWidget* parent) : QWidget(parent)
{
    setFixedSize(17, 26);
}

void QuorGroupDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRectF(8, 0, 1, 26), Palette::quorStroke());
}

} // namespace quor::ui
