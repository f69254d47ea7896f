// SPDX-License-Identifier: LicenseRef-Quor
// The two icons the scan viewer draws itself: the jaws in occlusion (tinted like the
// button) and the head profile with the registration line (fixed colours).
#pragma once

#include <QtCore/QRectF>
#include <QtGui/QColor>

class QPainter;

namespace quor::scanviewer {

/// Two jaw shapes filled with `colour`, in a 24 x 34 frame centred in `box`.
void paintOcclusionJawsIcon(QPainter& painter, const QRectF& box, const QColor& colour);
/// The head profile with teeth and a dashed line, scaled uniformly into `box`.
void paintRegistrationIcon(QPainter& painter, const QRectF& box);

} // namespace quor::scanviewer
