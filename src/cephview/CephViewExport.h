// SPDX-License-Identifier: LicenseRef-Quor
// The construction lines of a tracing, the overlays burnt into exported pictures,
// and what the image and PDF exports put together.
#pragma once

#include "ceph/CephMetricEngine.h"
#include "cephview/CephLabelLayout.h"
#include "cephview/CephReport.h"

#include <QtCore/QString>
#include <QtGui/QImage>

#include <expected>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quor::cephview {

class CephView;

/// A reference line of the tracing, ends in display fractions, label drawn at `b`.
struct CephConstructionLine {
    core::Vec2 a;
    core::Vec2 b;
    std::string label;
    bool operator==(const CephConstructionLine&) const = default;
};

/// The construction lines over `points` (display fractions) in their fixed order:
/// SN, FH, RL, MP (from the constructed gonion when it exists with Ar and Me), NL,
/// NA, NB, U1, L1, E, S, Ba-N, ось, Xi-Pm, SO, Sn–Cm without a label, FOP; each
/// extended beyond both ends by its share of its length.
std::vector<CephConstructionLine> cephConstructionLines(const ceph::CephPoints& points);

/// The sizes of the burnt-in overlays for a picture `height` pixels high.
struct CephExportOverlayMetrics {
    double rulerFont = 0.0;    ///< max(H × 0.014, 11)
    double landmarkFont = 0.0; ///< max(H × 0.016, 12)
    double markRadius = 0.0;   ///< max(H × 0.005, 4)
    double ringWidth = 0.0;    ///< max(radius × 0.45, 2)
    double lineWidth = 0.0;    ///< max(H × 0.0012, 1)
};
CephExportOverlayMetrics cephExportOverlayMetrics(double height);

/// A copy of `image` (RGBA, premultiplied) with the millimetre ruler along its left
/// and bottom edges at `pixelSizeMM` per pixel; the image itself when the size is
/// not positive or no copy can be made.
QImage exportOverlayRuler(const QImage& image, double pixelSizeMM);
/// A copy with the construction lines (no labels) and the constructed gonion's ring.
QImage exportOverlayConstructions(const QImage& image, const std::vector<CephConstructionLine>& lines,
                                  std::optional<core::Vec2> gonion);
/// A copy with every landmark's mark and short label; `untouched` ones (still at the
/// AI's proposal) as rings. The labels go where `cephExportLabelPlaces` puts them.
QImage exportOverlayLandmarks(const QImage& image, const ceph::CephPoints& points,
                              const std::set<ceph::CephLandmark>& untouched);

/// Where the landmark labels of a picture of `picture` pixels go (in the order of `points`):
/// beside their marks, moved only where they would cover another mark or label.
std::vector<CephLabelPlace> cephExportLabelPlaces(QSize picture, const ceph::CephPoints& points);

/// "Анализ «" + the analysis's title + "» · боковая ТРГ".
std::string cephReportTitle(const CephView& view);
/// "ТРГ_боковая" or "ТРГ_прямая".
QString cephImageExportName(const CephView& view);
/// "Цефалометрия_" + the DICOM patient name ("^" as blanks; "/", "\" and ":" as "_"),
/// or "ТРГ" without one, + ".pdf".
QString cephReportFileName(const std::string& patientName);

/// The exported picture: the ruler always; the construction lines when the markup
/// fits (for the image export only while they are switched on); the marks when it fits.
QImage cephExportImage(const CephView& view, bool forReport);
/// Everything the PDF report shows, from the screen's state.
CephReportInput cephReportInput(const CephView& view);
/// The patient name of the report: the first file's header, none for a library picture.
std::string cephReportPatientName(const CephView& view);

/// Writes the report atomically; the failure's sentence ("Не удалось сохранить файл: "
/// and the reason), also when the drawing gave no bytes.
std::expected<void, QString> writeCephReport(const QByteArray& pdf, const QString& path);

} // namespace quor::cephview
