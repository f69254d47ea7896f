// SPDX-License-Identifier: LicenseRef-Quor
// The A4 PDF report of one analysed cephalogram.
#pragma once

#include "ceph/CephMetric.h"

#include <QtCore/QByteArray>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <optional>
#include <string>
#include <vector>

namespace quor::cephview {

/// Everything the report shows, in the order it is laid out.
struct CephReportInput {
    QImage image; ///< the exported cephalogram with its overlays
    std::vector<ceph::CephMetric> metrics;
    std::string patientName; ///< DICOM person-name form ("^" between components)
    std::string studyDate;   ///< normally YYYYMMDD
    std::optional<std::string> missingPointsNote;
    std::optional<std::string> scaleNote;
    std::vector<std::string> notes;
    std::string title;
    bool keepsAllRows = false;
};

/// The PDF bytes: A4 pages of 595 × 842 points, a head block on page 1 (title,
/// patient and date, warnings, notes, the picture) and the metric table grouped
/// by section, with a new page whenever a row would pass 802 points and the
/// disclaimer on every page. Empty when the PDF cannot be made.
QByteArray makeCephReportPDF(const CephReportInput& input);

/// How a value cell is printed: "+2.0 мм" for millimetres (always signed),
/// "81.3 °" otherwise, "—" without a value; orange and semibold beyond one SD from
/// the norm, red beyond two.
struct CephReportValueStyle {
    QString text;
    QColor colour;
    bool semibold = false;
};
CephReportValueStyle cephReportValueStyle(const ceph::CephMetric& metric);

/// Where the picture goes when the cursor stands at `y` (points from the top):
/// up to 515 × 420 points, centred, and never below the room left on page 1.
/// An empty rectangle when no room is left.
QRectF cephReportImageRect(QSizeF imageSize, double y);

/// "YYYY-MM-DD" for eight characters, the text itself otherwise, "—" when empty.
QString cephReportDate(const std::string& studyDate);

} // namespace quor::cephview
