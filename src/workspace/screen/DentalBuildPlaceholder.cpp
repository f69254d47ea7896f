// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/screen/DentalBuildPlaceholder.h"

#include "ui/Accessibility.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace quor::workspace {

namespace {

// Paints the dental screen's waiting state and limits how much of it is repainted. setPreview
// blurs the incoming image once into m_blurred and starts the m_previewOpacity fade; each fade
// step invalidates fadeRect, and paintEvent blends the scaled copy that fittedPreview caches.
// setProgress invalidates only the bar. The rectangle helpers serve both painting and
// invalidation, so a change to the card's or preview's layout has to go through them, or stale
// pixels stay on screen.
constexpr double kPreviewPadding = 24.0;
constexpr double kPreviewOpacity = 0.55;
constexpr double kCardPadding = 14.0;
constexpr double kCardRadius = 11.0;
constexpr double kCardBackground = 0.82;
constexpr double kSpacing = 12.0;
constexpr double kBarHeight = 4.0;

const QString& buildingText()
{
    // One string for the accessible name, the measuring in cardRect and the drawing, so the card
    // is sized for the text it shows.
    static const QString text = QStringLiteral("Сборка 3D-объёма…");
    return text;
}

/// A half-pixel blur: each pixel mixed with its four neighbours, which takes the hard
/// edge off the quick preview without smearing it.
QImage softened(const QImage& source)
{
    QImage image = source.convertToFormat(QImage::Format_Grayscale8);
    // Written to a separate image, so neighbours are read unblurred; in place, each row would mix
    // in the results of the row above.
    QImage out = image.copy();
    const int w = image.width();
    const int h = image.height();
    for (int y = 0; y < h; ++y) {
        // Neighbours outside the image are replaced by the edge pixel itself, which keeps the
        // borders from darkening.
        const uchar* up = image.constScanLine(std::max(0, y - 1));
        const uchar* row = image.constScanLine(y);
        const uchar* down = image.constScanLine(std::min(h - 1, y + 1));
        uchar* target = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int left = row[std::max(0, x - 1)];
            const int right = row[std::min(w - 1, x + 1)];
            // The weights are 4 for the pixel and 1 for each neighbour, 8 in total, and the added
            // 4 rounds to nearest. A pixel of 200 among neighbours of 100 gives (800 + 400 + 4) /
            // 8 = 150; all 255 gives 255, so the result fits a byte.
            const int sum = 4 * row[x] + left + right + up[x] + down[x];
            target[x] = static_cast<uchar>((sum + 4) / 8);
        }
    }
    return out;
}

} // namespace

DentalBuildPlaceholder::DentalBuildPlaceholder(QWidget* parent) : QWidget(parent), m_previewOpacity(0.0)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // A frame of the fade changes the preview and the card's background only: repainting
    // the whole screen (and every overlay on it) each frame took the window's thread and
    // the display server from the volume build the fade runs beside.
    connect(&m_previewOpacity, &ui::Tween::changed, this, [this] { update(fadeRect()); });
    setAccessibleName(buildingText());
}

void DentalBuildPlaceholder::setPreview(std::optional<QImage> image)
{
    const bool had = m_preview.has_value();
    m_preview = std::move(image);
    if (m_preview && !m_preview->isNull()) {
        // Replaced only by a new image: after the preview is cleared, the old blur stays for the
        // fade-out to paint.
        m_blurred = softened(*m_preview);
        // fittedPreview compares only size and ratio, so without this a new preview of the same
        // dimensions would show the old picture.
        m_fitted = QImage();
    }
    // The fade runs only when a preview appears or goes; swapping one image for another keeps the
    // current opacity.
    if (had != m_preview.has_value()) {
        const double target = m_preview ? 1.0 : 0.0;
        if (ui::Accessibility::instance().reduceMotion())
            m_previewOpacity.set(target);
        else
            m_previewOpacity.animateTo(target, ui::Curve::easeOut(0.25));
    }
    update();
}

void DentalBuildPlaceholder::setProgress(double fraction)
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (fraction == m_progress)
        return;
    // A build reports every slice, a fraction of a pixel of the bar each: repaint only
    // the bar, and only once its filled part changes by a device pixel. Repainting the
    // whole preview per slice would keep the window's thread busy while it waits.
    const double pixels = kCardWidth * devicePixelRatioF();
    // At ratio 1, going from 0.500 to 0.501 stays at 130 pixels and repaints nothing; 0.502 rounds
    // to 131 and does. m_progress is stored either way, so small steps are not lost to later
    // painting.
    const bool visibleChange = std::lround(m_progress * pixels) != std::lround(fraction * pixels);
    m_progress = fraction;
    if (visibleChange)
        update(progressBarRect().toAlignedRect().adjusted(-1, -1, 1, 1));
}

QRectF DentalBuildPlaceholder::cardRect() const
{
    const QFontMetricsF metrics(ui::uiFont(13));
    // The bar's width is the minimum; a wider text stretches the card, while the bar stays 260 and
    // centred.
    const double contentWidth = std::max(kCardWidth, metrics.horizontalAdvance(buildingText()));
    const QSizeF card(contentWidth + 2 * kCardPadding, kBarHeight + kSpacing + metrics.height() + 2 * kCardPadding);
    return {width() / 2.0 - card.width() / 2.0, height() / 2.0 - card.height() / 2.0, card.width(), card.height()};
}

QRectF DentalBuildPlaceholder::previewArea() const
{
    return QRectF(rect()).adjusted(kPreviewPadding, kPreviewPadding, -kPreviewPadding, -kPreviewPadding);
}

QRect DentalBuildPlaceholder::fadeRect() const
{
    QRectF changed = cardRect();
    if (!m_blurred.isNull())
        changed = changed.united(fittedRect(m_blurred.size(), previewArea()));
    // The preview lies on whole device pixels, the card's edge is antialiased.
    return changed.toAlignedRect().adjusted(-1, -1, 1, 1);
}

QRectF DentalBuildPlaceholder::progressBarRect() const
{
    const QRectF card = cardRect();
    return {card.center().x() - kCardWidth / 2.0, card.top() + kCardPadding, kCardWidth, kBarHeight};
}

double DentalBuildPlaceholder::cardBackgroundOpacity() const
{
    // Reads the fade's target, so it gives the settled opacity while paintEvent uses the running
    // value.
    return kCardBackground * m_previewOpacity.target();
}

QRectF DentalBuildPlaceholder::fittedRect(QSizeF imageSize, const QRectF& area)
{
    const double height = imageSize.height() < 2.0 ? 1.0 : imageSize.height();
    const double aspect = imageSize.width() / height;
    // The negated test also turns away a NaN aspect; the empty rectangle makes paintEvent skip the
    // preview.
    if (!(aspect > 0.0) || area.isEmpty())
        return {};
    // Width is tried first, height only if that overflows. An image of 100 by 200 in an area of
    // 300 by 200 starts at 300 by 600, then becomes 100 by 200, centred with 100 free on either
    // side.
    double w = area.width();
    double h = w / aspect;
    if (h > area.height()) {
        h = area.height();
        w = h * aspect;
    }
    return {area.center().x() - w / 2.0, area.center().y() - h / 2.0, w, h};
}

const QImage& DentalBuildPlaceholder::fittedPreview(QSize target, double devicePixelRatio)
{
    if (m_fitted.size() != target || m_fitted.devicePixelRatio() != devicePixelRatio) {
        m_fitted = m_blurred.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_RGB32);
        // Makes the image's logical size target / ratio, so drawImage maps its pixels one to one
        // to the device.
        m_fitted.setDevicePixelRatio(devicePixelRatio);
    }
    return m_fitted;
}

void DentalBuildPlaceholder::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double fade = m_previewOpacity.value();
    if (fade > 0.0 && !m_blurred.isNull()) {
        const QRectF area = previewArea();
        // Drawn unscaled at whole device pixels: each frame of the fade is a plain blend.
        const double ratio = devicePixelRatioF();
        const QRectF fitted = fittedRect(m_blurred.size(), area);
        // Rounded in device pixels and divided back when drawn, so the image is not resampled in
        // each frame.
        const QRect device(static_cast<int>(std::lround(fitted.x() * ratio)),
                           static_cast<int>(std::lround(fitted.y() * ratio)),
                           static_cast<int>(std::lround(fitted.width() * ratio)),
                           static_cast<int>(std::lround(fitted.height() * ratio)));
        if (!device.isEmpty()) {
            painter.setOpacity(kPreviewOpacity * fade);
            painter.drawImage(QPointF(device.x() / ratio, device.y() / ratio), fittedPreview(device.size(), ratio));
            painter.setOpacity(1.0);
        }
    }

    const QFont font = ui::uiFont(13);
    const double textHeight = QFontMetricsF(font).height();
    const QRectF card = cardRect();
    if (fade > 0.0) {
        QPainterPath path;
        path.addRoundedRect(card, kCardRadius, kCardRadius);
        painter.fillPath(path, ui::Palette::withOpacity(ui::Palette::quorGlassBase(), kCardBackground * fade));
    }
    const QRectF bar = progressBarRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::Palette::withOpacity(ui::Palette::quorText(), 0.12));
    painter.drawRoundedRect(bar, kBarHeight / 2.0, kBarHeight / 2.0);
    if (m_progress > 0.0) {
        painter.setBrush(ui::Palette::quorAccent());
        painter.drawRoundedRect(QRectF(bar.topLeft(), QSizeF(bar.width() * m_progress, bar.height())),
                                kBarHeight / 2.0, kBarHeight / 2.0);
    }
    painter.setFont(font);
    painter.setPen(ui::Palette::quorText());
    // The text starts one spacing below the bar, the same sum cardRect uses for the card's height.
    const QRectF textRect(card.left(), bar.bottom() + kSpacing, card.width(), textHeight);
    painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter, buildingText());
}

} // namespace quor::workspace
