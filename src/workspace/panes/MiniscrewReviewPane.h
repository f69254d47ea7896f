// SPDX-License-Identifier: LicenseRef-Quor
// One oblique section of the miniscrew trajectory review, with its input.
#pragma once

#include "core/Vec2.h"
#include "core/Vec3.h"
#include "planning/DentalImplant.h"
#include "planning/MiniscrewAxisGuide.h"
#include "planning/OrthodonticMiniscrew.h"
#include "render/MprRequest.h"
#include "volume/SliceRenderer.h"

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainterPath>
#include <QtGui/QStaticText>
#include <QtGui/QTransform>
#include <QtWidgets/QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace quor::volume {
struct Volume;
}
namespace quor::render {
class VolumeTexture;
}

namespace quor::workspace {

/// A title row over one section of the volume through `center` with right axis `u` and
/// down axis `v`, `fieldMM` across the shorter side, rendered at the display's pixel
/// size on the shared GPU renderer (on the CPU when that gives nothing). Over the image:
/// the screw, its axis guide, the depth guide, the entry and tip handles and a
/// two-point ruler. Presses near a handle drag it; other clicks place ruler points or
/// move the cross-section along the axis; the wheel goes to `onScroll`. An image is shown
/// only for the request it was rendered for. Holds only its ruler points and last image;
/// renders on the main thread after the current event, a newer request dropping an older
/// one. While the GPU draws a new section, a pool thread paints the screw, its guides, its
/// handles and the depth guide into a transparent layer of the section's size, which the
/// next paint lays over the image when nothing it shows has changed (else that paint draws
/// them itself); a paint that finds the layer not yet begun paints it there. Main thread.
class MiniscrewReviewPane : public QWidget {
    Q_OBJECT
public:
    struct DepthGuide {
        core::Vec2 axis;  ///< unit direction of the screw axis in the pane (right, down)
        double offset = 0; ///< mm from the pane centre along `axis`
        std::function<void(double offsetMM)> navigate;
    };

    struct Inputs {
        QString title;
        QColor titleColor;
        planning::DentalImplant screw;
        std::shared_ptr<const volume::Volume> volume;
        std::shared_ptr<const render::VolumeTexture> texture;
        volume::SliceRenderer::Window window{400, 1500};
        core::Vec3 center;
        core::Vec3 u{1, 0, 0};
        core::Vec3 v{0, 1, 0};
        double fieldMM = 16;
        std::optional<planning::MiniscrewAxisGuide> axisSection;
        std::vector<planning::MiniscrewHandle> handles;
        std::function<void(planning::MiniscrewHandle)> onDragStart;
        std::function<void(planning::MiniscrewHandle, const core::Vec3& deltaMM)> onDrag;
        std::function<void()> onDragEnd;
        bool rulerEnabled = false;
        std::function<void(double amount)> onScroll;
        std::optional<DepthGuide> depthGuide;
    };

    /// Height of the title row and the gap under it.
    static constexpr double kTitleRow = 16;
    static constexpr double kTitleGap = 4;
    /// Presses this close to a handle (points) grab it.
    static constexpr double kGrabRadius = 10;

    explicit MiniscrewReviewPane(QWidget* parent = nullptr);
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_in; }

    /// Millimetres per point of a section `size` points large showing `fieldMM`.
    static double mmPerPoint(QSizeF size, double fieldMM);
    /// The render request of a section `size` points large at `scale` pixels per point.
    static render::MprRequest request(const Inputs& in, QSizeF size, double scale);
    /// The index of the handle point nearest `press` within `kGrabRadius` (a tie keeps
    /// the earlier one), or none.
    static std::optional<std::size_t> grabbedHandle(const std::vector<QPointF>& handlePoints, QPointF press);
    /// The wheel's amount: a touchpad's pixel delta / 10, else whole lines of a mouse wheel.
    static double scrollAmount(QPoint pixelDelta, QPoint angleDelta);

    /// The section's rectangle in the pane.
    QRectF sectionRect() const;
    const std::vector<core::Vec2>& rulerPoints() const { return m_rulerPoints; }
    /// The image shown now, if the last render was made for the current request.
    std::optional<QImage> shownImage() const;
    /// Renders the pending request at once (tests, screens).
    void renderNow();
    /// A pool thread paints, or has painted, the layer of the guides shown now.
    bool hasGuideLayer() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Frame {
        render::MprRequest request;
        std::optional<QImage> image;
    };
    /// What the overlay layer shows: the screw, its axis guide, its handles and the depth
    /// guide over a section `size` points large at `scale` pixels per point.
    struct Guides {
        planning::DentalImplant screw;
        core::Vec3 center;
        core::Vec3 u;
        core::Vec3 v;
        double fieldMM = 0;
        std::optional<planning::MiniscrewAxisGuide> axisSection;
        std::vector<planning::MiniscrewHandle> handles;
        std::optional<core::Vec2> depthAxis;
        double depthOffset = 0;
        QSizeF size;
        double scale = 1;
        bool operator==(const Guides&) const = default;
    };
    /// The guides painted into a transparent image of the section's size; its pixels outside
    /// `painted` (device pixels) are all transparent.
    struct LayerImage {
        QImage image;
        QRect painted;
    };
    /// A layer painted on a pool thread, or by the paint that needs it before a thread
    /// took it: queued (0), painting (1), done (2) or dropped for newer guides (3).
    struct GuideLayer {
        Guides guides;
        std::shared_ptr<std::atomic<int>> state;
        std::shared_ptr<std::promise<LayerImage>> promise;
        std::shared_future<LayerImage> image;
    };
    static LayerImage paintGuideLayer(const Guides& guides);
    Guides currentGuides(QSizeF size) const;
    static void paintGuides(QPainter& painter, const Guides& guides, bool withScrew);
    void startGuideLayer();
    std::optional<LayerImage> takeGuideLayer(const Guides& guides);
    /// `r` and the corner `radius` fall on whole device pixels under `device`.
    static bool onPixelGrid(const QTransform& device, const QRectF& r, double radius);
    /// Lays `image` (of `r`'s size at its pixel ratio) over `r` inside its outline rounded by
    /// `radius`; of a transparent image only its pixels within `painted`, when given.
    static void paintRounded(QPainter& painter, const QRectF& r, double radius, const QImage& image, bool opaque,
                             const std::optional<QRect>& painted = std::nullopt);
    double displayScale() const;
    render::MprRequest currentRequest() const;
    void scheduleRender(bool startDrawing);
    std::optional<QImage> renderSection(const render::MprRequest& request) const;
    std::vector<QPointF> handlePoints() const;
    void click(QPointF point);
    void paintSection(QPainter& painter, const QRectF& r);
    static std::vector<QPointF> handlePointsOf(const Guides& guides);
    static void paintHandles(QPainter& painter, const Guides& guides);

    Inputs m_in;
    /// The title laid out once for the paints that show it unchanged.
    QStaticText m_titleText;
    std::vector<core::Vec2> m_rulerPoints;
    std::optional<Frame> m_frame;
    std::optional<GuideLayer> m_guideLayer;
    std::uint64_t m_renderGeneration = 0;
    QPointF m_pressOrigin;
    std::optional<planning::MiniscrewHandle> m_dragging;
    bool m_pressed = false;
};

} // namespace quor::workspace
