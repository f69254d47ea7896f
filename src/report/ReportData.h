// SPDX-License-Identifier: LicenseRef-Quor
// The content of one study report, every printed value already formatted, and its text rules.
#pragma once

#include "core/Uuid.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace quor::planning {
struct DentalImplant;
struct NerveCanal;
struct ImplantSiteAnalysis;
} // namespace quor::planning

namespace quor::report {

/// Everything one study report prints, built once by the dental workspace when the user
/// asks for a report; the report sheet adds the clinic, the author and the notes. A plain
/// value: copied, never shared, never stored. A missing value reads "—".
struct ReportData {
    struct PatientInfo {
        QString name = QStringLiteral("—");
        QString id = QStringLiteral("—");
        QString studyDate = QStringLiteral("—");
        QString modality = QStringLiteral("—");
        QString studyDescription = QStringLiteral("—");
    };
    struct ScanInfo {
        QString dims;    ///< "640 × 640 × 480 вокс"
        QString voxelMM; ///< "0.25 × 0.25 × 0.25 мм"
        QString fovMM;   ///< "160 × 160 × 120 мм"
        bool orientationOK = false;
        std::optional<QString> spacingWarning;
    };
    struct MeasurementRow {
        core::Uuid id = core::Uuid::random();
        QString plane; ///< "Axial", "Sagittal", "Coronal"
        QString kind;  ///< "Линейка", "Угол"
        QString value; ///< "12.3 мм", "90.0°"
    };
    struct ImplantRow {
        core::Uuid id = core::Uuid::random();
        int index = 0;     ///< 1-based position in the plan
        QString position;  ///< the arch site in words, or "—"
        QString size;      ///< "Ø4.0 × 10 мм"
        QString safety;    ///< the nerve-safety line
        int safetyLevel = -1; ///< -1 unchecked, 0 fine, 1 below the margin, 2 below half of it
        QStringList siteLines; ///< never empty
        int siteLevel = 0;     ///< 0 fine, 1 warning, 2 danger
    };
    struct NerveRow {
        core::Uuid id = core::Uuid::random();
        QString side; ///< "Левый", "Правый"
        int points = 0;
        bool finalized = false;
        double tubeRadiusMM = 0.0;
    };
    struct ToothRow {
        core::Uuid id = core::Uuid::random();
        int fdi = 0;
        QString source; ///< "авто", "модель", "правка"
    };
    struct LabeledImage {
        core::Uuid id = core::Uuid::random();
        QString label; ///< "Axial", "Sagittal", "Coronal" or "Панорама"
        QImage image;
        QColor accent;
    };
    struct Warning {
        enum class Severity { warning, danger };
        QString id; ///< stable key, e.g. "implant-no-finalized-canal"
        QString text;
        Severity severity = Severity::warning;
        bool operator==(const Warning&) const = default;
    };
    struct AirwayRow {
        QString volume;
        QString narrowest;
        QString length;
        QString note;
        std::optional<QImage> image;
    };

    core::Uuid id = core::Uuid::random();
    PatientInfo patient;
    ScanInfo scan;
    std::vector<MeasurementRow> measurements;
    std::vector<ImplantRow> implants;
    std::vector<NerveRow> nerves;
    std::vector<ToothRow> teeth;
    std::vector<LabeledImage> snapshots;
    std::vector<Warning> warnings;
    QDateTime generatedAt = QDateTime::currentDateTime();
    QString clinicName;
    QString doctorName;
    QString notes;
    QString seriesShortID;
    std::optional<AirwayRow> airway;

    /// The label that marks the panorama among the snapshots.
    static QString panoramaLabel() { return QStringLiteral("Панорама"); }

    /// The implant's distance to the nearest usable canal (finalized, at least two
    /// points) and its level: "2.9 мм до НЧК · порог 1.0 мм" (0), "... · меньше порога
    /// ..." (1), "... · меньше половины порога ..." (2), or an unchecked text (-1).
    /// The distance is rounded down to a tenth; the level compares the exact clearance.
    static std::pair<QString, int> nerveSafetyLine(const planning::DentalImplant& implant,
                                                   std::span<const planning::NerveCanal> canals);
    /// The line and level of a clearance `clearance` against a canal margin `margin` (mm).
    static std::pair<QString, int> clearanceLine(double clearance, double margin);
    /// The site analysis' own warnings, then the floor, wall and neighbouring-root
    /// lines; "Алгоритм замечаний не выдал" when nothing is said.
    static QStringList implantSiteLines(const planning::ImplantSiteAnalysis& site, bool rootsByModel);
    /// Orientation, spacing and canal warnings, in that order.
    static std::vector<Warning> standardWarnings(bool orientationOK, const std::optional<QString>& spacingWarning,
                                                 std::span<const planning::DentalImplant> implants,
                                                 std::span<const planning::NerveCanal> canals);
    /// "implant-roots-by-density": the implants' roots were judged by density only.
    static Warning rootsByDensityWarning();
    /// Whether a canal takes part in distances: finalized with at least two points.
    static bool isUsable(const planning::NerveCanal& canal);
};

} // namespace quor::report
