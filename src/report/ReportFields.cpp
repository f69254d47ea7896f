// SPDX-License-Identifier: LicenseRef-Quor
#include "report/ReportFields.h"

#include "dicom/DicomMetadata.h"
#include "volume/Volume.h"

#include <algorithm>
#include <cstdio>

namespace quor::report {

namespace {

// Takes exactly three values, so a format with fewer conversions is given zeros for the rest,
// which snprintf evaluates and ignores. The formats hold UTF-8 text such as "мм" and "×", hence
// the decoding with fromUtf8.
QString printed(const char* format, double a, double b, double c)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
    return QString::fromUtf8(buffer);
}

// Tab is tested by itself because Unicode files it under control characters, not space separators.
// The category test also accepts the no-break space U+00A0.
bool isSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString valueOr(const std::string& text, const QString& fallback)
{
    return isBlank(text) ? fallback : QString::fromStdString(text);
}

QString planeName(planning::DentalPlane plane)
{
    switch (plane) {
    case planning::DentalPlane::axial:
        return QStringLiteral("Axial");
    case planning::DentalPlane::sagittal:
        return QStringLiteral("Sagittal");
    // The last enumerator leaves the switch for the return below it, so every path yields a name,
    // and without a default label the compiler can warn when a new plane is added.
    case planning::DentalPlane::coronal:
        break;
    }
    return QStringLiteral("Coronal");
}

QString sourceName(teeth::FindingSource source)
{
    switch (source) {
    case teeth::FindingSource::heuristic:
        return QStringLiteral("авто");
    case teeth::FindingSource::model:
        return QStringLiteral("модель");
    case teeth::FindingSource::user:
        break;
    }
    return QStringLiteral("правка");
}

} // namespace

bool isBlank(const std::string& text)
{
    // Empty text counts as blank, since all_of holds for an empty range. Decoding first lets a
    // multi-byte space be tested as one character instead of as separate bytes.
    return std::ranges::all_of(QString::fromStdString(text), isSpace);
}

QString reportStudyDateText(const std::optional<std::string>& stored)
{
    if (!stored || isBlank(*stored))
        return QStringLiteral("—");
    const QString text = QString::fromStdString(*stored);
    QString digits;
    for (const QChar c : text)
        if (c.isDigit())
            digits.append(c);
    // Digits are collected from the whole text, so "20240115" and "2024.01.15" both print as
    // "2024-01-15", while "202401" has six digits and is returned as stored.
    if (digits.size() != 8)
        return text;
    return digits.left(4) + QLatin1Char('-') + digits.mid(4, 2) + QLatin1Char('-') + digits.right(2);
}

std::string reportPatientName(std::string stored)
{
    std::ranges::replace(stored, '^', ' '); // ASCII: never inside a UTF-8 sequence
    return stored;
}

ReportData::PatientInfo reportPatientInfo(const dicom::DicomMetadata* first, const std::string& seriesModality,
                                          const std::string& seriesDescription)
{
    const QString none = QStringLiteral("—");
    ReportData::PatientInfo info;
    // A name of separators alone ("^^") has no component to print.
    info.name = first ? valueOr(reportPatientName(first->patientName), none) : none;
    info.id = first ? valueOr(first->patientID, none) : none;
    info.studyDate = reportStudyDateText(first ? std::optional(first->studyDate) : std::nullopt);
    // The fallbacks nest: the header's value, then the series' value, then the dash, each passed
    // over when blank. Name and id have no series value to fall back on.
    info.modality = valueOr(first ? first->modality : std::string(), valueOr(seriesModality, none));
    info.studyDescription =
        valueOr(first ? first->studyDescription : std::string(), valueOr(seriesDescription, none));
    return info;
}

ReportData::ScanInfo reportScanInfo(const volume::Volume& volume)
{
    const core::Vec3 s = volume.voxelSpacing;
    ReportData::ScanInfo scan;
    scan.dims = QStringLiteral("%1 × %2 × %3 вокс").arg(volume.cols).arg(volume.rows).arg(volume.slices);
    scan.voxelMM = printed("%.2f × %.2f × %.2f мм", s.x, s.y, s.z);
    // Field of view is voxel count times spacing along the same axis: 400 columns at 0.25 mm print
    // as 100 mm.
    scan.fovMM = printed("%.0f × %.0f × %.0f мм", volume.cols * s.x, volume.rows * s.y, volume.slices * s.z);
    scan.orientationOK = volume.hasOrientation;
    if (volume.spacingWarning)
        scan.spacingWarning = QString::fromStdString(*volume.spacingWarning);
    return scan;
}

std::vector<ReportData::MeasurementRow>
reportMeasurementRows(const std::map<planning::DentalPlane, std::vector<planning::Measurement>>& measurements)
{
    std::vector<ReportData::MeasurementRow> rows;
    // Rows follow the order of kDentalPlanes, not the key order of the map; a plane with no entry
    // adds nothing.
    for (const planning::DentalPlane plane : planning::kDentalPlanes) {
        const auto found = measurements.find(plane);
        if (found == measurements.end())
            continue;
        for (const planning::Measurement& m : found->second) {
            ReportData::MeasurementRow row;
            row.plane = planeName(plane);
            if (const auto length = m.lengthMM()) {
                row.kind = QStringLiteral("Линейка");
                row.value = printed("%.1f мм", *length, 0, 0);
            } else if (const auto angle = m.angleDegrees()) {
                row.kind = QStringLiteral("Угол");
                row.value = printed("%.1f°", *angle, 0, 0);
            } else {
                // A measurement that yields neither a length nor an angle gets no row; the
                // half-filled one is dropped here.
                continue;
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::vector<ReportData::ToothRow> reportToothRows(const std::vector<teeth::ToothLabel>& labels)
{
    std::vector<ReportData::ToothRow> rows;
    // Row ids come from Uuid::random() on each call, so they cannot be used to match rows between
    // two reports of the same labels.
    for (const teeth::ToothLabel& label : labels)
        if (label.fdi != 0)
            rows.push_back({core::Uuid::random(), static_cast<int>(label.fdi), sourceName(label.source)});
    std::ranges::stable_sort(rows, {}, &ReportData::ToothRow::fdi);
    return rows;
}

QString reportSeriesShortID(const std::string& seriesID)
{
    const QString id = QString::fromStdString(seriesID);
    // For example, "1.2.840.12345" gives "40.12345".
    return id.size() <= 8 ? id : id.right(8);
}

} // namespace quor::report
