// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/Symbols.h"

#include "desktop/BackgroundTask.h"
#include "platform/Log.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QSet>
#include <QtCore/QThreadPool>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtSvg/QSvgRenderer>

#include <cmath>
#include <optional>

namespace quor::ui {

namespace {

// Draws named icons in two stages: a white mask, cached by name, pixel size and weight, and then a
// tint in the wanted colour. Painting asks for a tinted image, which takes the mask from the cache
// or draws it on the spot. Preparing claims a key and draws the same mask on a pool thread, so the
// cache is shared under a lock. The table of names only answers which symbols exist; drawing opens
// the SVG by the symbol's name without asking it.
const QSet<QString>& table()
{
    // Read once, at the first call, and kept for the run. If the resource can't be opened the set
    // stays empty, and no name counts as known.
    static const QSet<QString> names = [] {
        QSet<QString> result;
        QFile file(QStringLiteral(":/icons/symbols.tsv"));
        if (!file.open(QIODevice::ReadOnly))
            return result;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            // Only the text before the first tab is kept; a line without a tab goes in whole.
            result.insert(line.section(QLatin1Char('\t'), 0, 0));
        }
        return result;
    }();
    return names;
}

QString strokeWidth(QFont::Weight weight)
{
    // The heaviest weight is tested first, because DemiBold also passes the Medium test. Bold gets
    // 2.5 too.
    if (weight >= QFont::DemiBold)
        return QStringLiteral("2.5");
    if (weight >= QFont::Medium)
        return QStringLiteral("2.2");
    return QStringLiteral("2");
}

/// The icons drawn in white, to be tinted with SourceIn, by name, pixels and weight.
/// Workers fill it ahead of first use (Symbols::prepare), so it is shared under a lock.
class MaskCache {
public:
    /// Never destroyed: a worker may still be drawing into it while the program ends.
    static MaskCache& shared()
    {
        static auto* cache = new MaskCache;
        return *cache;
    }

    // The same three values must give the same key in prepare and in whiteMask, or prepared masks
    // are never found. "xmark" at 18 pixels in Normal weight gives "xmark/18/400".
    static QString keyOf(const QString& name, int pixels, QFont::Weight weight)
    {
        return name + QLatin1Char('/') + QString::number(pixels) + QLatin1Char('/') +
               QString::number(static_cast<int>(weight));
    }

    // The image is handed out as a copy that shares its pixels, so it stays valid after the lock
    // is released.
    std::optional<QImage> find(const QString& key)
    {
        const QMutexLocker lock(&m_mutex);
        const auto found = m_masks.constFind(key);
        return found == m_masks.cend() ? std::nullopt : std::optional<QImage>(*found);
    }

    /// Keeps the first mask made for a key: a worker and the GUI thread may both make one.
    QImage insert(const QString& key, const QImage& mask)
    {
        const QMutexLocker lock(&m_mutex);
        m_pending.remove(key);
        // The value lookup runs before the insertion: it yields the stored mask if there is one,
        // else the new one. Callers must use the returned image, which may not be the one they
        // passed.
        return *m_masks.insert(key, m_masks.value(key, mask));
    }

    /// A mask that could not be made is no longer on its way; it is drawn when needed.
    void release(const QString& key)
    {
        const QMutexLocker lock(&m_mutex);
        m_pending.remove(key);
    }

    /// Whether the caller should make this mask: not made and not on its way.
    bool claim(const QString& key)
    {
        const QMutexLocker lock(&m_mutex);
        if (m_masks.contains(key) || m_pending.contains(key))
            return false;
        m_pending.insert(key);
        return true;
    }

private:
    QMutex m_mutex;
    QHash<QString, QImage> m_masks;
    QSet<QString> m_pending;
};

void reportMissing(const QString& name)
{
    // Masks are drawn on worker threads as well as for painting, so the set of reported names
    // needs its own lock.
    static QMutex mutex;
    static QSet<QString> reported;
    const QMutexLocker lock(&mutex);
    if (reported.contains(name))
        return;
    reported.insert(name);
    static const platform::Logger logger("ui");
    logger.error("no icon for the symbol " + name.toStdString());
}

QImage drawMask(const QString& name, int pixels, QFont::Weight weight)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the tint later relies on the alpha outside the
    // strokes being 0.
    image.fill(Qt::transparent);
    QFile file(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (file.open(QIODevice::ReadOnly)) {
        QString svg = QString::fromUtf8(file.readAll());
        svg.replace(QStringLiteral("currentColor"), QStringLiteral("#ffffff"));
        // Only the exact text stroke-width="2" is replaced, so strokes of another width look the
        // same at every weight.
        svg.replace(QStringLiteral("stroke-width=\"2\""),
                    QStringLiteral("stroke-width=\"") + strokeWidth(weight) + QLatin1Char('"'));
        QSvgRenderer renderer(svg.toUtf8());
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    } else {
        reportMissing(name);
        // The placeholder is laid out on a grid of 24 units. At 48 pixels a unit is 2, so the box
        // runs from 6 to 42.
        const double unit = pixels / 24.0;
        painter.setPen(QPen(Qt::white, 1.6 * unit));
        painter.drawRoundedRect(QRectF(3 * unit, 3 * unit, 18 * unit, 18 * unit), 3 * unit, 3 * unit);
        QFont font;
        // A font's pixel size must be above 0, and a very small icon would round down to 0 here.
        font.setPixelSize(std::max(1, static_cast<int>(14 * unit)));
        painter.setFont(font);
        painter.drawText(QRectF(0, 0, pixels, pixels), Qt::AlignCenter, QStringLiteral("?"));
    }
    painter.end();
    return image;
}

QImage whiteMask(const QString& name, int pixels, QFont::Weight weight)
{
    MaskCache& cache = MaskCache::shared();
    const QString key = MaskCache::keyOf(name, pixels, weight);
    if (std::optional<QImage> found = cache.find(key))
        return *found;
    // Never waits for a worker that has the same mask on its way: drawing it costs less.
    return cache.insert(key, drawMask(name, pixels, weight));
}

// Rounds to whole device pixels: size 16 has a side of 18.4 points, which gives 18 pixels at ratio
// 1 and 37 at ratio 2. The minimum of 1 keeps the image from being null, which could not be
// painted on.
int pixelsOf(double size, qreal devicePixelRatio)
{
    return std::max(1, static_cast<int>(std::lround(Symbols::side(size) * devicePixelRatio)));
}

} // namespace

bool Symbols::has(const QString& name)
{
    return table().contains(name);
}

QStringList Symbols::names()
{
    QStringList result(table().cbegin(), table().cend());
    result.sort();
    return result;
}

QImage Symbols::image(const QString& name, double size, const QColor& colour, QFont::Weight weight,
                      qreal devicePixelRatio)
{
    // This image shares its pixels with the cached mask. Painting on it detaches it first, so the
    // mask stays white for the next colour.
    QImage tinted = whiteMask(name, pixelsOf(size, devicePixelRatio), weight);
    QPainter painter(&tinted);
    // SourceIn takes the colour from the fill and multiplies its alpha by the mask's, so only the
    // mask's coverage counts.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), colour);
    painter.end();
    // Set after the fill, so that the painter above works in plain pixels.
    tinted.setDevicePixelRatio(devicePixelRatio);
    return tinted;
}

void Symbols::paint(QPainter& painter, const QRectF& box, const QString& name, double size,
                    const QColor& colour, QFont::Weight weight)
{
    const double s = side(size);
    // The pixel ratio comes from the painter's own device. When it differs from the primary
    // screen's, a prepared mask usually has another pixel size and a new one is drawn here.
    const QImage icon = image(name, size, colour, weight, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    painter.drawImage(QRectF(box.center().x() - s / 2, box.center().y() - s / 2, s, s), icon);
}

void Symbols::prepare(const QString& name, double size, QFont::Weight weight)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int pixels = pixelsOf(size, screen ? screen->devicePixelRatio() : 1.0);
    const QString key = MaskCache::keyOf(name, pixels, weight);
    if (!MaskCache::shared().claim(key))
        return;
    // The values are captured by copy because prepare returns without waiting for the task.
    QThreadPool::globalInstance()->start([name, pixels, weight, key] {
        auto draw = [&] { return drawMask(name, pixels, weight); };
        if (const auto mask = desktop::runGuarded("symbol", draw))
            MaskCache::shared().insert(key, *mask);
        else
            MaskCache::shared().release(key);
    });
}

} // namespace quor::ui
