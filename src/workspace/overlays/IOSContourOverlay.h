// SPDX-License-Identifier: LicenseRef-Quor
// The cut of registered intra-oral scans by one slice pane's plane, drawn as cyan lines.
#pragma once

#include "scans/ScanSliceCut.h"
#include "workspace/overlays/PanePlane.h"

#include <QtCore/QObject>
#include <QtGui/QColor>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace quor::workspace {

/// Lives with one slice pane while the pane shows scan contours. The cut is computed
/// on the thread pool only when the plane or the models' placements change (the cut
/// key); a new key cancels the running cut. Until a cut finishes uncancelled the
/// previous segments stay, so the lines never blink while the user scrolls. Painting
/// only projects the stored segments. Main thread.
class IOSContourOverlay final : public QObject {
    Q_OBJECT
public:
    using Models = std::shared_ptr<const std::vector<scans::IOSContourModel>>;

    explicit IOSContourOverlay(QObject* parent = nullptr);
    ~IOSContourOverlay() override;

    /// Takes the models, the pane's plane and the line opacity; starts a cut when the
    /// key changed. Geometry that is not finite has no key and is not cut.
    void setInputs(Models models, const PanePlane& plane, double opacity);
    /// Draws the segments whose both ends lie within a tenth of the pane beyond its
    /// edges, in cyan at the opacity, 1.35 points wide.
    void paint(QPainter& painter) const;

    const std::vector<scans::ContourSegment>& worldSegments() const { return m_segments; }
    const std::optional<std::string>& cutKey() const { return m_key; }
    /// A cut is running.
    bool isCutting() const { return m_running != nullptr; }

    /// The contour line colour (the system cyan).
    static QColor lineColor() { return {0x32, 0xAD, 0xE6}; }

signals:
    /// A finished cut replaced the segments.
    void segmentsChanged();

private:
    void cancel();

    Models m_models;
    PanePlane m_plane;
    double m_opacity = 0.9;
    std::optional<std::string> m_key;
    std::vector<scans::ContourSegment> m_segments;
    std::shared_ptr<std::atomic<bool>> m_running;
};

} // namespace quor::workspace
