// SPDX-License-Identifier: LicenseRef-Quor
// The formatted identification, scan, measurement and tooth fields of a report.
#include "report/ReportFields.h"

#include "dicom/DicomMetadata.h"
#include "volume/Volume.h"

#include <gtest/gtest.h>

#include <numbers>

namespace quor::report {
namespace {

// Eight digits are dashed whether stored plain or split by dots as year, month, day. "05.03.24"
// holds only six, so it comes back untouched, as does text with a month word. A blank or absent
// date gives a dash.
TEST(ReportFields, StudyDatesOfEightDigitsAreDashedOthersStayAsStored)
{
    const std::pair<std::optional<std::string>, const char*> cases[] = {
        {"20240305", "2024-03-05"}, {"2024.03.05", "2024-03-05"}, {"05.03.24", "05.03.24"},
        {" \t ", "—"},              {"", "—"},                    {std::nullopt, "—"},
        {"март 2024", "март 2024"},
    };
    for (const auto& [stored, shown] : cases)
        EXPECT_EQ(reportStudyDateText(stored), QString::fromUtf8(shown)) << stored.value_or("none");
}

TEST(ReportFields, PatientFieldsFallBackToTheSeriesAndToADash)
{
    // With no metadata, modality and description come from the two series arguments. Name and ID
    // have no such fallback and become dashes.
    const ReportData::PatientInfo noFiles = reportPatientInfo(nullptr, "CT", "Челюсти");
    EXPECT_EQ(noFiles.name, QStringLiteral("—"));
    EXPECT_EQ(noFiles.id, QStringLiteral("—"));
    EXPECT_EQ(noFiles.studyDate, QStringLiteral("—"));
    EXPECT_EQ(noFiles.modality, QStringLiteral("CT"));
    EXPECT_EQ(noFiles.studyDescription, QStringLiteral("Челюсти"));
    EXPECT_EQ(reportPatientInfo(nullptr, " ", "").modality, QStringLiteral("—"));

    dicom::DicomMetadata first;
    // A name of nothing but spaces counts as absent, although the field is not empty.
    first.patientName = "   ";
    first.patientID = " 007";
    // Modality and description differ from the series arguments below, so the result shows which
    // source won: the file's own values do.
    first.modality = "CBCT";
    first.studyDescription = "КЛКТ";
    const ReportData::PatientInfo info = reportPatientInfo(&first, "CT", "Челюсти");
    EXPECT_EQ(info.name, QStringLiteral("—"));
    EXPECT_EQ(info.id, QStringLiteral(" 007")); // printed with its leading space
    EXPECT_EQ(info.modality, QStringLiteral("CBCT"));
    EXPECT_EQ(info.studyDescription, QStringLiteral("КЛКТ"));
}

TEST(ReportFields, ScanOfALargeVolume)
{
    volume::Volume volume;
    volume.cols = 640;
    volume.rows = 640;
    volume.slices = 480;
    // The field of view is voxel count times spacing on each axis: 640 × 0.25 = 160 mm and 480 ×
    // 0.25 = 120 mm.
    volume.voxelSpacing = {0.25, 0.25, 0.25};
    volume.spacingWarning = "Шаг срезов неравномерный.";
    const ReportData::ScanInfo scan = reportScanInfo(volume);
    EXPECT_EQ(scan.dims, QStringLiteral("640 × 640 × 480 вокс"));
    EXPECT_EQ(scan.voxelMM, QStringLiteral("0.25 × 0.25 × 0.25 мм"));
    EXPECT_EQ(scan.fovMM, QStringLiteral("160 × 160 × 120 мм"));
    EXPECT_FALSE(scan.orientationOK);
    EXPECT_EQ(scan.spacingWarning, QStringLiteral("Шаг срезов неравномерный."));
}

TEST(ReportFields, MeasurementRowsGoAxialSagittalCoronalAndSkipWhatCannotBeMeasured)
{
    using planning::Measurement;
    using planning::MeasurementTool;
    Measurement ruler;
    ruler.tool = MeasurementTool::distance;
    // A 3-4-5 triangle: the square root of 9 + 16 gives the expected "5.0 мм".
    ruler.points = {{0, 0}, {3, 4}};
    ruler.worldPoints = std::vector<core::Vec3>{{0, 0, 0}, {3, 4, 0}, {9, 9, 9}}; // three: measured in the plane
    Measurement threePointRuler = ruler;
    // A ruler needs exactly two plane points; with three it gets no row.
    threePointRuler.points = {{0, 0}, {1, 1}, {2, 2}};
    Measurement rightAngle;
    rightAngle.tool = MeasurementTool::angle;
    // The middle point is the vertex, so the arms run along the two axes and the angle is 90°.
    rightAngle.points = {{10, 0}, {0, 0}, {0, 10}};
    Measurement collapsed = rightAngle;
    // The first point now lies on the vertex. One arm has no length, so there is no angle to
    // report.
    collapsed.points = {{0, 0}, {0, 0}, {0, 10}};
    Measurement pan;
    pan.tool = MeasurementTool::pan;
    // Two points would do for a ruler, so it is the tool that keeps this one out.
    pan.points = {{0, 0}, {1, 0}};

    // The planes are handed over in the reverse of the expected order, which shows that the rows
    // are really sorted. Five measurements leave two rows.
    const auto rows = reportMeasurementRows({{planning::DentalPlane::coronal, {rightAngle}},
                                             {planning::DentalPlane::sagittal, {collapsed, pan}},
                                             {planning::DentalPlane::axial, {threePointRuler, ruler}}});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].plane, QStringLiteral("Axial"));
    EXPECT_EQ(rows[0].kind, QStringLiteral("Линейка"));
    EXPECT_EQ(rows[0].value, QStringLiteral("5.0 мм"));
    EXPECT_EQ(rows[1].plane, QStringLiteral("Coronal"));
    EXPECT_EQ(rows[1].kind, QStringLiteral("Угол"));
    EXPECT_EQ(rows[1].value, QStringLiteral("90.0°"));
    EXPECT_NE(rows[0].id, rows[1].id);
}

TEST(ReportFields, TeethAreSortedWithoutUnnumberedLabelsAndShortIDsKeepTheEnd)
{
    std::vector<teeth::ToothLabel> labels(4);
    labels[0].fdi = 21;
    // Number 0 marks a label without a tooth number; it is dropped, so four labels give three
    // rows, in the order 11, 21, 48.
    labels[1].fdi = 0;
    labels[2].fdi = 11;
    labels[2].source = teeth::FindingSource::user;
    labels[3].fdi = 48;
    labels[3].source = teeth::FindingSource::heuristic;
    const auto rows = reportToothRows(labels);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].fdi, 11);
    EXPECT_EQ(rows[0].source, QStringLiteral("правка"));
    EXPECT_EQ(rows[1].fdi, 21);
    EXPECT_EQ(rows[1].source, QStringLiteral("модель"));
    EXPECT_EQ(rows[2].source, QStringLiteral("авто"));

    // A long identifier is cut to its last eight characters; one shorter than that stays whole.
    EXPECT_EQ(reportSeriesShortID("1.2.840.10008.99.12345678"), QStringLiteral("12345678"));
    EXPECT_EQ(reportSeriesShortID("ABC"), QStringLiteral("ABC"));
}

} // namespace
} // namespace quor::report
