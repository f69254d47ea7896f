// SPDX-License-Identifier: LicenseRef-Quor
// The panoramic reconstruction in the fourth cell: fitted, zoomed about the pointer, panned.
#pragma once

#include "core/Uuid.h"
#include "planning/DentalImplant.h"
#include "planning/NerveCanal.h"
#include "volume/PanoramicCurve.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace quor::workspace {

class PanoramaEventCatcher;

/// Zoom and pan of a fitted picture: pure rules, tested without a window.
struct PanoramaView {
    double zoom = 1.0;
    QSizeF panOffset{0.0, 0.0}; ///< image centre minus pane centre, points

    static constexpr double minimumZoom = 0.2;
    static constexpr double maximumZoom = 20.0;

    /// The image's size at zoom 1 in a pane of `pane`: full width when `aspect` > W / H,
    /// else full height (also when W / H is not a number).
    static QSizeF fittedSize(double aspect, QSizeF pane);
    /// Where the image lies at the current zoom and pan.
    QRectF imageRect(QSizeF fitted, QSizeF pane) const;
    /// Moves the picture; no limit.
    void pan(double dx, double dy);
    /// Zooms by (1 + m) about `anchor`, keeping the image point under it; nothing on a
    /// degenerate picture or when the clamped zoom does not change.
    void magnify(double m, QPointF anchor, QSizeF fitted, QSizeF pane);
    void reset() { *this = PanoramaView{}; }
};

/// Shows a ready panoramic image with the nerve canals and the planned implants over it;
/// renders nothing itself.
/// Zoom and pan are the pane's own and survive new inputs; a double click or a new
/// `resetSignal` returns to the fitted, centred view. An export pane takes no input.
class PanoramaPane final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::optional<QImage> image;
        double aspect = 1.0;
        core::Uuid resetSignal;
        std::vector<planning::DentalImplant> implants;
        std::optional<core::Uuid> selectedImplantID;
        /// The canals drawn along the arch (under the implants).
        std::vector<planning::NerveCanal> canals;
        std::optional<volume::PanoramicCurve> curve;
        double slicePixelMM = 0.0;
        int sliceWidthPx = 0;
        int sliceHeightPx = 0;
        double slabThicknessMM = 0.0;
        double volumeHeightMM = 0.0;
        std::function<void(bool pressed)> onFocusPress;
        bool forExport = false;
    };

    explicit PanoramaPane(QWidget* parent = nullptr);
    ~PanoramaPane() override;

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }
    const PanoramaView& view() const { return m_view; }
    QRectF imageRect() const;
    /// Whether the implant marks are drawn: a curve, implants and a usable pixel geometry.
    bool showsImplantOverlay() const;
    /// Whether the canals are drawn: a curve, canals and a usable pixel geometry.
    bool showsCanalOverlay() const;
    PanoramaEventCatcher* catcher() const { return m_catcher; }

    void panDrag(double dx, double dy);
    void magnifyAt(double m, QPointF anchor);
    void resetZoom();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// The picture scaled and placed as shown, on black, made again only when the image,
    /// its place or the pane size changed.
    const QImage& scaledPicture();

    Inputs m_inputs;
    QImage m_scaled;
    qint64 m_scaledKey = 0;
    QRectF m_scaledRect;
    PanoramaView m_view;
    bool m_hasInputs = false;
    PanoramaEventCatcher* m_catcher = nullptr;
};

} // namespace quor::workspace
