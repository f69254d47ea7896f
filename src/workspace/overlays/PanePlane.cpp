// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/overlays/PanePlane.h"

namespace quor::workspace {

// Converts between volume millimetres, plane millimetres and view points. Both mapping directions
// divide, by the extents or by the image size, so `isDrawable` should hold first.
core::Vec2 PanePlane::planeCoords(const core::Vec3& pointMM) const
{
    const core::Vec3 d = pointMM - planeCenterMM;
    return {uMM.dot(d), vMM.dot(d)};
}

double PanePlane::depth(const core::Vec3& pointMM) const { return nMM.dot(pointMM - planeCenterMM); }

QPointF PanePlane::viewPoint(const core::Vec2& planeMM) const
{
    // On an image 200 points wide showing 40 mm, x = 10 gives 0.75, or 150 points from the left
    // edge.
    return {imageRect.left() + imageRect.width() * (planeMM.x / widthMM + 0.5),
            imageRect.top() + imageRect.height() * (planeMM.y / heightMM + 0.5)};
}

core::Vec3 PanePlane::pointMM(const QPointF& view) const
{
    const double a = ((view.x() - imageRect.left()) / imageRect.width() - 0.5) * widthMM;
    const double b = ((view.y() - imageRect.top()) / imageRect.height() - 0.5) * heightMM;
    return planeCenterMM + uMM * a + vMM * b;
}

double PanePlane::pointsPerMM() const { return imageRect.width() / widthMM; }

bool PanePlane::isDrawable() const
{
    // NaN fails these comparisons too.
    return imageRect.width() > 0.0 && imageRect.height() > 0.0 && widthMM > 0.0 && heightMM > 0.0;
}

} // namespace quor::workspace
