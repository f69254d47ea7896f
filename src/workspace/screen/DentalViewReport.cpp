// SPDX-License-Identifier: LicenseRef-Quor
// The study report's content gathered from the dental screen.
#include "workspace/screen/DentalView.h"

#include "workspace/overlays/AirwayOverlay.h"
#include "workspace/model/DentalViewModel.h"

#include "planning/DentalImplant.h"
#include "planning/ImplantPlanEvaluation.h"
#include "teeth/ArchSite.h"
#include "teeth/ReportTeeth.h"
#include "render/VolumeTexture.h"
#include "report/ReportFields.h"
#include "report/ReportSheet.h"
#include "report/ReportSnapshots.h"
#include "desktop/UserDefaults.h"
#include "ui/Palette.h"
#include "volume/Volume.h"

#include <QtCore/QPointer>


namespace quor::workspace {

namespace {

// The two-argument arg() fills both markers in one pass, so text inside the first figure is never
// taken for a marker when the second goes in.
QString sizeText(double diameter, double length)
{
    using planning::DentalImplant;
    return QStringLiteral("Ø%1 × %2 мм")
        .arg(QString::fromStdString(DentalImplant::sizeFigure(diameter, 1)),
             QString::fromStdString(DentalImplant::sizeFigure(length, 0)));
}

QString sideText(planning::NerveCanal::Side side)
{
    // A string_view need not end in a zero byte, so the length is passed on with the pointer.
    const std::string_view title = planning::NerveCanal::sideTitle(side);
    return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
}

// One row of the table that makeReportData walks to render the slice snapshots: which plane to
// cut, its caption and its caption's colour.
struct PlaneLook {
    DentalPlane plane;
    QString label;
    QColor accent;
};

} // namespace

// Builds the whole report from the screen's current state without changing the screen. The volume
// is borrowed for the call. rootMap and segmentation are consumed only when there are implants to
// evaluate, and rootsByModel affects just the site lines and the closing warning about roots.
report::ReportData DentalView::makeReportData(const volume::Volume& volume, const teeth::ReportTeeth& studyTeeth,
                                              std::shared_ptr<const planning::ToothRootMap> rootMap,
                                              bool rootsByModel,
                                              std::shared_ptr<const anatomy::SegmentationResult> segmentation) const
{
    report::ReportData content;
    // This local list must stay alive while `first` is used, because `first` points at metadata
    // reached through it. With no series or an empty list `first` is null, and the patient block
    // is built from the remaining arguments.
    const auto files = m_series ? m_series->files() : dicom::DicomFileList();
    const dicom::DicomMetadata* first = files.empty() ? nullptr : &files.front()->metadata();
    content.patient = report::reportPatientInfo(first, m_series ? m_series->modality() : std::string(),
                                             m_series ? m_series->description() : std::string());
    content.scan = report::reportScanInfo(volume);
    content.measurements = report::reportMeasurementRows(vm().measurements());

    const auto& implants = vm().implants();
    const auto& canals = vm().nerveCanals();
    if (!implants.empty()) {
        // The volume pointer set below has an empty owner: it is non-null but counts no references
        // and frees nothing. The inputs must therefore not outlive the caller's volume.
        planning::ImplantPlanEvaluation::Inputs inputs;
        inputs.implants = implants;
        // The builder does not copy the voxels: the evaluation only reads them.
        inputs.volume = std::shared_ptr<const volume::Volume>(std::shared_ptr<const volume::Volume>(), &volume);
        inputs.rootMap = std::move(rootMap);
        inputs.segmentation = std::move(segmentation);
        // One evaluation covers all the implants; the loop then looks up each result by implant id
        // rather than by position.
        const auto evaluation = planning::ImplantPlanEvaluation::evaluate(inputs);
        const core::Vec3 up = superiorDirection();
        for (std::size_t i = 0; i < implants.size(); ++i) {
            const planning::DentalImplant& implant = implants[i];
            report::ReportData::ImplantRow row;
            // Rows are numbered from 1, so the implant at i = 0 is shown as 1.
            row.index = static_cast<int>(i) + 1;
            row.size = sizeText(implant.diameter, implant.length);
            // The text and its level come from a single call, so a row cannot pair the wording of
            // one result with the level of another.
            std::tie(row.safety, row.safetyLevel) = report::ReportData::nerveSafetyLine(implant, canals);
            // An implant the evaluation has no entry for still gets its row, filled from an empty
            // analysis.
            const auto found = evaluation.site.find(implant.id);
            const planning::ImplantSiteAnalysis site =
                found != evaluation.site.end() ? found->second : planning::ImplantSiteAnalysis::empty();
            // A site that cannot be located on the arch is printed as a dash instead of dropping
            // the row.
            const auto where = teeth::ArchSite::locate(studyTeeth.centers, implant.centerMM, up);
            row.position = where ? QString::fromStdString(teeth::ArchSite::text(*where)) : QStringLiteral("—");
            row.siteLines = report::ReportData::implantSiteLines(site, rootsByModel);
            row.siteLevel = site.severity;
            content.implants.push_back(std::move(row));
        }
    }
    // Unfinished canals are listed too, with isFinalized telling them apart. The row ids are
    // random, so they differ between two reports of the same study.
    for (const planning::NerveCanal& canal : canals)
        content.nerves.push_back({core::Uuid::random(), sideText(canal.side),
                               static_cast<int>(canal.pointsMM.size()), canal.isFinalized, canal.tubeRadiusMM});
    content.teeth = report::reportToothRows(toothLabels());

    // The three slices share this look, taken from the screen's window, slab and filter settings.
    // The panorama further down takes only the window from the screen and brings its own
    // thickness.
    report::SnapshotLook look;
    look.window = m_window;
    look.slabMM = m_slabMM;
    look.slabMode = m_slabMode;
    look.filterMode = static_cast<std::int32_t>(mprFilterMode());
    look.filterStrength = static_cast<float>(mprFilterStrength());
    // The order of this table is the order of the slices in the report.
    const PlaneLook planes[] = {{DentalPlane::axial, QStringLiteral("Axial"), ui::Palette::quorAxial()},
                                {DentalPlane::sagittal, QStringLiteral("Sagittal"), ui::Palette::quorSagittal()},
                                {DentalPlane::coronal, QStringLiteral("Coronal"), ui::Palette::quorCoronal()}};
    for (const PlaneLook& plane : planes) {
        // The cuts use the screen's own plane axes and crosshair, so a turned view is reported
        // turned. A plane that yields no image is left out and the others still go in.
        const auto image = report::reportMPRSnapshot(volume, vm().volumeTex().get(), planeAxes(plane.plane),
                                                     vm().crosshairMM(), report::kReportSnapshotSide, look);
        if (image)
            content.snapshots.push_back({core::Uuid::random(), plane.label, *image, plane.accent});
    }
    // A curve needs two control points to have any length, so with none or one the report carries
    // no panorama.
    if (vm().curve().controlPoints.size() >= 2) {
        if (const auto panorama =
                report::reportPanoramaSnapshot(volume, vm().curve(), vm().panoramaThicknessMM(), m_window))
            content.snapshots.push_back(
                {core::Uuid::random(), report::ReportData::panoramaLabel(), *panorama, ui::Palette::quorAccent()});
    }

    // Stays empty when the volume has no spacing warning, which tells standardWarnings there is
    // none to add.
    std::optional<QString> spacing;
    if (volume.spacingWarning)
        spacing = QString::fromStdString(*volume.spacingWarning);
    content.warnings = report::ReportData::standardWarnings(volume.hasOrientation, spacing, implants, canals);
    // This goes after the standard warnings and only when implants exist, since root distances
    // concern nothing else in the report.
    if (!implants.empty() && !rootsByModel)
        content.warnings.push_back(report::ReportData::rootsByDensityWarning());
    content.seriesShortID = report::reportSeriesShortID(seriesID());

    // The airway block appears only while the screen has a profile to show; otherwise
    // content.airway keeps its default.
    if (const auto profile = shownAirwayProfile()) {
        const planning::PlaneAxes sagittal = planeAxes(DentalPlane::sagittal);
        const auto image = AirwayOverlay::reportSnapshot(volume, *profile, sagittal.u, sagittal.v, sagittal.n,
                                                         m_window.center, m_window.width);
        const AirwayReportRow row = AirwayOverlay::reportRow(*profile, image);
        content.airway = report::ReportData::AirwayRow{row.volume, row.narrowest, row.length, row.note, row.image};
    }
    content.id = core::Uuid::random();
    content.generatedAt = QDateTime::currentDateTime();
    return content;
}

// Shows the data already stored in m_reportData and does nothing without it, so the report must be
// built and stored before this call.
void DentalView::presentReportSheet(DentalView& view)
{
    if (!view.m_reportData)
        return;
    // The cast selects QWidget's window(), which makes the top-level window the sheet's parent.
    auto* sheet = new report::ReportSheet(*view.m_reportData, view.m_defaults, static_cast<QWidget&>(view).window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The sheet belongs to the window and may outlast this screen, so the handler checks the
    // screen is still there before clearing its data.
    QPointer<DentalView> owner(&view);
    connect(sheet, &QDialog::finished, &view, [owner] {
        if (owner)
            owner->clearReportData();
    });
    // open() returns at once instead of waiting for the user, which is why the clean-up hangs on
    // finished and not on code after this line.
    sheet->open();
}

} // namespace quor::workspace
