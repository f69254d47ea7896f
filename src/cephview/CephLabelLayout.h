// SPDX-License-Identifier: LicenseRef-Quor
// Where the landmark labels of an exported cephalogram go, so that none covers another.
#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <vector>

namespace quor::cephview {

/// One mark and the text box of its label, in picture pixels (origin top-left).
struct CephLabelRequest {
    QPointF centre;
    double width = 0.0;   ///< the label's advance
    double ascent = 0.0;  ///< of the label's font
    double descent = 0.0;
};

/// Where one label is drawn: its baseline's start, the box it covers, and whether it left
/// the place beside its mark (then a leader line ties it to the mark).
struct CephLabelPlace {
    QPointF baseline;
    QRectF box;
    bool displaced = false;
    bool operator==(const CephLabelPlace&) const = default;
};

/// Lays out the labels in the order given (a fixed order gives a fixed picture). A label
/// keeps the export's own place, its left edge `gap` right of the mark (radius
/// `markRadius`) with its baseline `fontSize` / 2 below the centre, unless that covers a
/// mark or a label placed before it or leaves the picture; then it takes the first free
/// place of: the mirror place left of the mark, then rows one label height (plus a point)
/// above and below, nearest first, right before left, up to four rows away. When every
/// place is taken it keeps the one that covers least.
std::vector<CephLabelPlace> layOutCephLabels(const std::vector<CephLabelRequest>& labels, double markRadius,
                                             double fontSize, double gap, QSizeF picture);

} // namespace quor::cephview
