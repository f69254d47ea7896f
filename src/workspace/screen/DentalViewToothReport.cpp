// SPDX-License-Identifier: LicenseRef-Quor
// The tooth report from the dental screen: its sheet, the teeth and the slice builds it asks for.
#include "workspace/screen/DentalView.h"

#include "workspace/model/DentalViewModel.h"
#include "workspace/bars/ToothNavigatorGrid.h"

#include "render/VolumeTexture.h"
#include "report/ReportFields.h"
#include "report/ReportSnapshots.h"
#include "report/ToothReportBuilder.h"
#include "report/ToothReportSheet.h"
#include "teeth/ReportTeeth.h"
#include "volume/Volume.h"

#include <QtCore/QPointer>

namespace quor::workspace {

namespace {

/// The menu's tooth grid: the numbers found, the one selected; a pick closes the menu.
report::ToothReportSheet::ToothGrid toothGrid()
{
    // The grid is created without a parent here, so whoever calls this factory has to take
    // ownership of the returned widget. The cast makes the lambda return a plain `QWidget*`.
    return [](std::set<int> found, int selected, std::function<void(int)> onPick, std::function<void()> dismiss) {
        auto* grid = new ToothNavigatorGrid(std::nullopt, std::move(found), selected, false, std::move(onPick));
        grid->setDismissMenu(std::move(dismiss));
        return static_cast<QWidget*>(grid);
    };
}

} // namespace

// Brings the dialog in line with `m_showToothReport`: it closes an open sheet when the flag is off
// and creates one when the flag is on and none exists. Calling it again while the sheet is open
// changes nothing.
void DentalView::syncToothReportSheet()
{
    if (!m_showToothReport) {
        if (m_toothReportSheet)
            m_toothReportSheet->close();
        return;
    }
    if (m_toothReportSheet)
        return;
    // The sheet keeps these callbacks and may call them later, so they hold a guarded pointer that
    // turns null when the view is destroyed. In that case `done` is not called.
    const QPointer<DentalView> self(this);
    auto* sheet = new report::ToothReportSheet(
        vm().crosshairMM(),
        [self](std::function<void(teeth::ReportTeeth)> done) {
            if (self)
                self->loadToothReportTeeth(std::move(done));
        },
        [self](const report::ToothReportRequest& request, std::shared_ptr<const report::ToothReportCancel> cancel,
               std::function<void(report::ToothReportData)> done) {
            if (self)
                self->buildToothReport(request, std::move(cancel), std::move(done));
        },
        toothGrid(), m_defaults, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_toothReportSheet = sheet;
    // The pointer is cleared before the flag, so if `setShowToothReport` leads back to
    // `syncToothReportSheet`, there is no sheet left to close a second time.
    connect(sheet, &QDialog::finished, this, [self] {
        if (!self)
            return;
        self->m_toothReportSheet = nullptr;
        self->setShowToothReport(false);
    });
    // `open` returns at once instead of blocking, so the teeth and the report arrive through the
    // callbacks above.
    sheet->open();
}

// Gives null when no sheet is open.
report::ToothReportSheet* DentalView::toothReportSheet() const
{
    return qobject_cast<report::ToothReportSheet*>(m_toothReportSheet.data());
}

void DentalView::loadToothReportTeeth(std::function<void(teeth::ReportTeeth)> done)
{
    const auto volume = volumePtr();
    // With no volume, `done` runs before this method returns, so a caller must be ready for an
    // immediate answer.
    if (!volume) {
        done(teeth::ReportTeeth::empty());
        return;
    }
    reportTeeth(volume, std::move(done));
}

void DentalView::buildToothReport(const report::ToothReportRequest& request,
                                  std::shared_ptr<const report::ToothReportCancel> cancel,
                                  std::function<void(report::ToothReportData)> done)
{
    const auto volume = volumePtr();
    // An empty report still carries the requested label, and `done` is again called straight away.
    if (!volume) {
        done(report::ToothReportData::empty(request.label));
        return;
    }
    buildToothReportData(request, volume, std::move(cancel), std::move(done));
}

// Copies what the build needs into a `ToothReportSource` up front, then hands it to the builder.
// Later changes to the window, slab mode or filter therefore do not reach a report already under
// way.
void DentalView::buildToothReportData(const report::ToothReportRequest& request,
                                      std::shared_ptr<const volume::Volume> volume,
                                      std::shared_ptr<const report::ToothReportCancel> cancel,
                                      std::function<void(report::ToothReportData)> done)
{
    report::ToothReportSource source;
    // Patient details come from the first file of the series. With no series or no files, `first`
    // is null and the line is built from empty strings and no date. `first` points into a file's
    // metadata, so `files` has to stay in scope while it is used.
    const auto files = m_series ? m_series->files() : dicom::DicomFileList();
    const dicom::DicomMetadata* first = files.empty() ? nullptr : &files.front()->metadata();
    source.patientLine = report::ToothReportText::patientLine(
        first ? QString::fromStdString(report::reportPatientName(first->patientName)) : QString(),
        first ? QString::fromStdString(first->patientID) : QString(),
        first ? std::optional(QString::fromStdString(first->studyDate)) : std::nullopt);
    std::optional<QString> spacing;
    if (volume->spacingWarning)
        spacing = QString::fromStdString(*volume->spacingWarning);
    source.warnings = report::ReportData::standardWarnings(volume->hasOrientation, spacing, {}, {});
    source.seriesShortID = report::reportSeriesShortID(seriesID());
    source.up = superiorDirection();
    source.left = leftDirection();
    source.planes = {planeAxes(DentalPlane::axial), planeAxes(DentalPlane::coronal), planeAxes(DentalPlane::sagittal)};
    report::SnapshotLook look;
    look.window = m_window;
    look.slabMM = 0; // thin slices: one voxel thick
    look.slabMode = m_slabMode;
    look.filterMode = static_cast<std::int32_t>(mprFilterMode());
    look.filterStrength = static_cast<float>(mprFilterStrength());
    // The volume and its texture as they were when the build started: a series switch
    // stops the build (below) and never mixes two volumes in one report.
    auto texture = vm().volumeTex();
    // Without a texture the slices are sampled on the CPU, which several threads may do at once.
    source.concurrent = !texture;
    // The closure owns the volume and the texture, which keeps both alive for as long as the
    // builder holds the source. The texture is moved in here, so `concurrent` has to be worked out
    // before this statement.
    source.slice = [volume, texture = std::move(texture), look](const planning::PlaneAxes& axes, const core::Vec3& centre,
                                                                int side, double pixelMM) {
        return report::reportSlice(*volume, texture.get(), axes, centre, side, pixelMM, look);
    };
    const QPointer<DentalView> self(this);
    // The build counts as valid only while the view exists and this captured generation is still
    // the current one.
    const std::uint64_t generation = m_generation;
    source.stillValid = [self, generation] { return self && self->isCurrent(generation); };
    report::ToothReportBuilder::start(this, request, std::move(source), std::move(cancel), std::move(done));
}

} // namespace quor::workspace
