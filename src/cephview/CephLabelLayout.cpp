// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/CephLabelLayout.h"

#include <limits>
#include <optional>

namespace quor::cephview {

namespace {

// Greedy placement of text boxes. layOutCephLabels seeds a list of occupied rectangles with one
// square for each mark, then walks the labels in input order, takes baselines to try from
// candidates and scores their boxes with overlapArea against that list. The first box inside the
// picture with no overlap wins, otherwise the least covered one. The chosen box joins the list, so
// an earlier label constrains the later ones and is not moved again.
constexpr int kRowsAway = 4;

// Taken boxes that overlap each other are counted twice, so the sum ranks places rather than
// measuring covered area. Boxes that only share an edge add 0.
double overlapArea(const QRectF& box, const std::vector<QRectF>& taken)
{
    double area = 0.0;
    for (const QRectF& other : taken) {
        const QRectF shared = box.intersected(other);
        area += shared.isEmpty() ? 0.0 : shared.width() * shared.height();
    }
    return area;
}

/// The candidate baselines of one label, in the order they are tried.
std::vector<std::pair<QPointF, bool>> candidates(const CephLabelRequest& label, double r, double fontSize,
                                                 double gap)
{
    const double right = label.centre.x() + r + gap;
    const double left = label.centre.x() - r - gap - label.width;
    const double y = label.centre.y() + fontSize / 2.0;
    const double row = label.ascent + label.descent + 1.0;
    std::vector<std::pair<QPointF, bool>> list{{{right, y}, false}, {{left, y}, false}};
    for (int k = 1; k <= kRowsAway; ++k)
        for (const int sign : {-1, 1}) {
            // y grows downwards, so sign -1 tries the row above first. With ascent 9 and descent 3
            // a row is 13, and the offsets run -13, +13, -26 and so on to +52.
            list.push_back({{right, y + sign * k * row}, true});
            list.push_back({{left, y + sign * k * row}, true});
        }
    return list;
}

} // namespace

std::vector<CephLabelPlace> layOutCephLabels(const std::vector<CephLabelRequest>& labels, double markRadius,
                                             double fontSize, double gap, QSizeF picture)
{
    const QRectF bounds(QPointF(0, 0), picture);
    // Every mark is in the way from the start; labels join as they are placed.
    std::vector<QRectF> taken;
    // The square reaches 1.5 beyond the mark, so a `gap` below 1.5 makes both side places overlap
    // the label's own mark.
    const double reach = markRadius + 1.5;
    for (const CephLabelRequest& label : labels)
        taken.emplace_back(label.centre - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach));
    std::vector<CephLabelPlace> places;
    places.reserve(labels.size());
    for (const CephLabelRequest& label : labels) {
        const auto boxAt = [&](QPointF baseline) {
            return QRectF(baseline.x(), baseline.y() - label.ascent, label.width, label.ascent + label.descent);
        };
        std::optional<CephLabelPlace> best;
        double bestCover = std::numeric_limits<double>::infinity();
        for (const auto& [baseline, displaced] : candidates(label, markRadius, fontSize, gap)) {
            const QRectF box = boxAt(baseline);
            if (!bounds.contains(box))
                continue;
            const double cover = overlapArea(box, taken);
            // Strictly less: on equal cover the earlier, nearer candidate stays.
            if (cover < bestCover) {
                best = CephLabelPlace{baseline, box, displaced};
                bestCover = cover;
            }
            if (cover == 0.0)
                break;
        }
        if (!best) { // no place inside the picture: the export's own
            const QPointF baseline(label.centre.x() + markRadius + gap, label.centre.y() + fontSize / 2.0);
            best = CephLabelPlace{baseline, boxAt(baseline), false};
        }
        taken.push_back(best->box);
        places.push_back(*best);
    }
    return places;
}

} // namespace quor::cephview
