// SPDX-License-Identifier: LicenseRef-Quor
#include "home/StartScreenBackdrop.h"

#include "desktop/BackgroundTask.h"
#include "ui/Accessibility.h"
#include "ui/Palette.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>
#include <QtGui/QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <future>
#include <mutex>
#include <vector>

namespace quor::home {
namespace {

constexpr int pictureWidth = 640;
constexpr int pictureHeight = 400;
/// Points of blur per pixel of the picture: it is drawn about three times larger.
constexpr double pointsPerPixel = 3.0;

/// Soft coloured light over the dark base, the picture that reads well blurred.
QImage makePicture()
{
    QImage image(pictureWidth, pictureHeight, QImage::Format_RGB32);
    image.fill(ui::Palette::quorBackground());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    struct Light {
        QPointF centre;
        double radius;
        QColor colour;
    };
    const std::array<Light, 5> lights = {{{{120, 90}, 260, ui::Palette::quorGlowSky()},
                                          {{520, 120}, 220, ui::Palette::quorGlowPeach()},
                                          {{360, 330}, 240, ui::Palette::quorGlowMint()},
                                          {{300, 180}, 200, ui::Palette::quorAccent()},
                                          {{600, 360}, 160, ui::Palette::quorGlowSky()}}};
    for (const Light& light : lights) {
        QRadialGradient gradient(light.centre, light.radius);
        gradient.setColorAt(0, ui::Palette::withOpacity(light.colour, 0.55));
        gradient.setColorAt(1, ui::Palette::withOpacity(light.colour, 0));
        painter.fillRect(image.rect(), gradient);
    }
    return image;
}

/// One horizontal then vertical box pass with clamped (opaque) edges.
void boxBlur(QImage& image, int radius)
{
    if (radius < 1)
        return;
    const int w = image.width();
    const int h = image.height();
    // Pixels through one base pointer: scanLine() on every access checked for a detach
    // each time and made the blur a tenth of the program's start.
    auto* pixels = reinterpret_cast<QRgb*>(image.bits());
    const qsizetype stride = image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    std::vector<QRgb> line(static_cast<std::size_t>(std::max(w, h)));
    auto pass = [&](int count, int length, auto at) {
        for (int i = 0; i < count; ++i) {
            for (int j = 0; j < length; ++j)
                line[static_cast<std::size_t>(j)] = *at(i, j);
            int sums[3] = {0, 0, 0};
            auto addPixel = [&](int j, int sign) {
                const QRgb p = line[static_cast<std::size_t>(std::clamp(j, 0, length - 1))];
                sums[0] += sign * qRed(p);
                sums[1] += sign * qGreen(p);
                sums[2] += sign * qBlue(p);
            };
            for (int j = -radius; j <= radius; ++j)
                addPixel(j, 1);
            const int window = 2 * radius + 1;
            for (int j = 0; j < length; ++j) {
                *at(i, j) = qRgb(sums[0] / window, sums[1] / window, sums[2] / window);
                addPixel(j + radius + 1, 1);
                addPixel(j - radius, -1);
            }
        }
    };
    pass(h, w, [&](int y, int x) { return pixels + y * stride + x; });
    pass(w, h, [&](int x, int y) { return pixels + y * stride + x; });
}

constexpr std::array<double, 3> blurLevels = {6.0, 14.0, 22.4};

/// The picture at each blur level, made once for the run on a worker thread: the
/// entrance's first visible frames would otherwise stall the GUI thread for the
/// blurs (tens of milliseconds on a busy machine).
class BlurredLevels {
public:
    static BlurredLevels& instance()
    {
        static BlurredLevels levels;
        return levels;
    }

    /// Starts the worker once; later calls do nothing.
    void prepare()
    {
        std::call_once(m_started, [this] {
            // Levels that could not be made (out of memory) are empty pictures: the screen
            // shows no backdrop rather than ending the program when it paints.
            m_levels = std::async(std::launch::async, [] {
                           auto make = &makeLevels;
                           return desktop::runGuarded("start backdrop", make).value_or(Levels{});
                       }).share();
            // The worker paints with QPainter, whose large fills borrow the application's
            // thread pool: it must be done before the application goes, or a quick quit
            // crashes in the pool as it is torn down.
            qAddPostRoutine([] { instance().m_levels.wait(); });
        });
    }

    /// The picture at blurLevels[index], waiting for the worker if it is not done yet.
    const QImage& level(std::size_t index)
    {
        prepare();
        return m_levels.get()[index];
    }

private:
    using Levels = std::array<QImage, blurLevels.size()>;

    static Levels makeLevels()
    {
        const QImage picture = makePicture();
        Levels levels;
        for (std::size_t i = 0; i < blurLevels.size(); ++i) {
            QImage image = picture.copy();
            // Three box passes approximate a Gaussian of the given radius.
            const int box = std::max(1, static_cast<int>(std::lround(blurLevels[i] / pointsPerPixel)));
            for (int pass = 0; pass < 3; ++pass)
                boxBlur(image, box);
            levels[i] = std::move(image);
        }
        return levels;
    }

    std::once_flag m_started;
    std::shared_future<Levels> m_levels;
};

} // namespace

BackdropLook BackdropLook::of(bool fileHovering, bool entrance, bool settled, bool reduceMotion)
{
    const bool entering = entrance && !settled;
    BackdropLook look;
    look.blur = fileHovering ? 6 : (entering && !reduceMotion ? 22.4 : 14);
    look.scale = reduceMotion ? 1.0 : (fileHovering ? 1.03 : (entering ? 1.05 : 1.0));
    look.tint = fileHovering ? 0.46 : 0.60;
    look.opacity = entering ? 0 : 1;
    return look;
}

const QImage& StartScreenBackdrop::blurredPicture(std::size_t level)
{
    return BlurredLevels::instance().level(level);
}

StartScreenBackdrop::StartScreenBackdrop(bool entrance, QWidget* parent) : QWidget(parent), m_entrance(entrance)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
    m_settled = !entrance;
    m_settle.set(m_settled ? 1 : 0);
    connect(&m_hover, &ui::Tween::changed, this, qOverload<>(&QWidget::update));
    connect(&m_settle, &ui::Tween::changed, this, qOverload<>(&QWidget::update));
}

void StartScreenBackdrop::setFileHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    m_hover.animateTo(hovering ? 1 : 0, ui::Curve::spring(0.5, 0.85));
}

void StartScreenBackdrop::finishAnimations()
{
    m_hover.set(m_hover.target());
    m_settle.set(m_settle.target());
}

void StartScreenBackdrop::showEvent(QShowEvent*)
{
    if (m_settled)
        return;
    m_settled = true;
    m_settle.animateTo(1, ui::Curve::easeOut(0.9));
}

void StartScreenBackdrop::paintEvent(QPaintEvent*)
{
    const bool reduceMotion = ui::Accessibility::instance().reduceMotion();
    // Interpolate between the looks the flags give, by the two animations' progress.
    const BackdropLook entering = BackdropLook::of(false, m_entrance, false, reduceMotion);
    const BackdropLook rest = BackdropLook::of(false, m_entrance, true, reduceMotion);
    const BackdropLook hover = BackdropLook::of(true, m_entrance, true, reduceMotion);
    const double s = std::clamp(m_settle.value(), 0.0, 1.0);
    const double h = m_hover.value();
    auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
    const double blurBase = lerp(entering.blur, rest.blur, s);
    const double blur = std::clamp(lerp(blurBase, hover.blur, h), blurLevels.front(), blurLevels.back());
    const double scale = lerp(lerp(entering.scale, rest.scale, s), hover.scale, h);
    const double tint = lerp(rest.tint, hover.tint, h);
    const double opacity = lerp(entering.opacity, rest.opacity, s);
    // The entrance starts fully transparent: nothing to draw yet. The blurred pictures
    // are made beside the window's first frame, not before it.
    if (opacity <= 0) {
        BlurredLevels::instance().prepare();
        return;
    }

    QPainter painter(this);
    painter.setOpacity(opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = rect();
    painter.save();
    painter.setClipRect(area);
    painter.translate(area.center());
    painter.scale(scale, scale);
    painter.translate(-area.center());
    const QSizeF fill = QSizeF(pictureWidth, pictureHeight).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(area.center() - QPointF(fill.width() / 2, fill.height() / 2), fill);
    // Cross-fade the two cached blur levels around the wanted radius.
    std::size_t upper = 1;
    while (upper < blurLevels.size() - 1 && blur > blurLevels[upper])
        ++upper;
    const double low = blurLevels[upper - 1];
    const double high = blurLevels[upper];
    const double t = std::clamp((blur - low) / (high - low), 0.0, 1.0);
    // The upper level drawn opaque covers the whole area (the picture is opaque and fills
    // it): the lower one under it would be painted for nothing, a full-screen smooth scale
    // on every paint of the settled screen.
    const bool upperCovers = t >= 1 && opacity >= 1;
    if (!upperCovers)
        painter.drawImage(target, blurredPicture(upper - 1));
    if (t > 0) {
        painter.setOpacity(opacity * t);
        painter.drawImage(target, blurredPicture(upper));
        painter.setOpacity(opacity);
    }
    painter.restore();
    const QColor dark = ui::Palette::quorGlassBase();
    painter.fillRect(area, ui::Palette::withOpacity(dark, tint));
    QRadialGradient vignette(area.center(), 900);
    vignette.setColorAt(200.0 / 900.0, ui::Palette::withOpacity(dark, 0));
    vignette.setColorAt(1, ui::Palette::withOpacity(dark, 0.7));
    painter.fillRect(area, vignette);
}

} // namespace quor::home
