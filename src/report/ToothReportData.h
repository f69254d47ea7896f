// SPDX-License-Identifier: LicenseRef-Quor
// The tooth report's request, its slice series geometry and the finished report with its texts.
#pragma once

#include "report/ReportData.h"
#include "teeth/ToothFrame.h"

#include "core/Uuid.h"
#include "core/Vec3.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <optional>
#include <vector>

namespace quor::report {

/// The plane a series of the tooth report is named after, in report order.
enum class AnatomicalPlane { axial = 0, coronal = 1, sagittal = 2 };

/// The plane of a raw value; nothing outside 0...2.
std::optional<AnatomicalPlane> anatomicalPlane(int raw);

/// One row of parallel slices 1 mm apart: slice k lies in the plane through
/// `center` + `n` x `offsetsMM[k]` spanned by `u` (image right) and `v` (image down).
/// Value; pure; any thread.
struct ToothSliceSeries {
    /// Across the long axis; containing the axis and the bucco-lingual direction
    /// (stepped mesio-distally); containing the axis and the mesio-distal direction.
    enum class Kind { across, buccolingual, mesiodistal };

    Kind kind = Kind::across;
    core::Vec3 u;
    core::Vec3 v;
    core::Vec3 n;
    core::Vec3 center;
    std::vector<double> offsetsMM;

    bool operator==(const ToothSliceSeries&) const = default;

    /// Whole-millimetre offsets from -round(h) up to h (halves round away from zero):
    /// 2.5 gives -3 ... 2; empty when -round(h) is already beyond h.
    static std::vector<double> offsets(double halfMM);
    /// The across, bucco-lingual and mesio-distal series of a tooth: the first over
    /// the tooth's length, the two along the axis over `spanMM`, with the patient's
    /// superior side (`up`) at the top of the images along the axis.
    static std::vector<ToothSliceSeries> forFrame(const teeth::ToothFrame& frame, double spanMM, const core::Vec3& up);
};

/// What the tooth report sheet asks the builder for.
struct ToothReportRequest {
    core::Vec3 center;   ///< the crosshair (volume mm)
    QString label;       ///< "Зуб 36" or "Текущая точка (перекрестие)"
    double spanMM = 10;  ///< range of the stepped slices
    double fovMM = 36;   ///< side of each slice image
    std::optional<teeth::ToothFrame> tooth; ///< none: through the crosshair
};

/// A finished tooth report: plain values, read by the sheet, its pages and the PDF.
struct ToothReportData {
    struct Thumb {
        core::Uuid id = core::Uuid::random();
        double offsetMM = 0;
        QImage image;
        QString offsetLabel;
    };
    struct PlaneSeries {
        core::Uuid id = core::Uuid::random();
        QString name;
        QColor accent;
        std::vector<Thumb> thumbs;
        std::optional<QString> offsetNote;
        std::optional<QString> detail;
        std::optional<QString> shortName;
    };

    QString patientLine;
    QString toothLabel;
    QString paramsLine;
    std::optional<QImage> overview;
    double overviewFovMM = 0;
    double overviewMarkMM = 0;
    std::vector<PlaneSeries> planes;
    std::vector<ReportData::Warning> warnings;
    QStringList methodNotes;
    QDateTime generatedAt = QDateTime::currentDateTime();
    QString seriesShortID;
    QString clinicName;
    QString doctorName;

    /// The report of a workspace without a volume: the label and the time only.
    static ToothReportData empty(const QString& label);
};

/// The texts and names the builder writes into a tooth report.
namespace ToothReportText {

/// "0 мм" below half a millimetre, else "+3 мм" / "−2 мм" (U+2212), rounded away from zero.
QString offsetLabel(double offsetMM);
/// "Текущая точка (перекрестие)".
QString crosshairLabel();
/// "Зуб 36".
QString toothLabel(int fdi);
/// Name, " · ID ", id, " · ", date; "—" for each missing part.
QString patientLine(const QString& name, const QString& id, const std::optional<QString>& studyDate);
/// "—" for nothing or an empty text; eight digits (of any text) as YYYY-MM-DD; else as stored.
QString studyDate(const std::optional<QString>& text);

/// A series heading of a plane: "Аксиальные срезы" and its short name "Аксиальные".
QString planeName(AnatomicalPlane plane);
QString planeShortName(AnatomicalPlane plane);
/// The crosshair-mode accents: axial 140,191,255; coronal 153,242,153; sagittal 255,140,140.
QColor planeAccent(AnatomicalPlane plane);
/// The tooth-mode accent of every series: 79, 156, 255.
QColor toothAccent();

/// "шаг 1 мм · окно 40 мм · 6 срезов/проекция".
QString crosshairParams(double fovMM, std::size_t offsets);
/// "шаг 1 мм · окно 40 мм · поперёк оси 23 срезов · вдоль оси по 11".
QString toothParams(double fovMM, std::size_t across, std::size_t along);
QStringList crosshairNotes();
QStringList toothNotes(const teeth::ToothFrame& frame);

/// Where a tooth-mode series goes and how it is named: the across series is axial;
/// of the two along the axis the bucco-lingual one is sagittal when the arch runs
/// left-right at the tooth (|posterior . md| <= |left . md|), else coronal, and the
/// mesio-distal one takes the other plane.
struct ToothSeriesNaming {
    AnatomicalPlane plane = AnatomicalPlane::axial;
    QString detail;
    QString offsetNote;
};
ToothSeriesNaming toothSeries(ToothSliceSeries::Kind kind, const teeth::ToothFrame& frame, const core::Vec3& up,
                              const core::Vec3& left);

} // namespace ToothReportText

} // namespace quor::report
