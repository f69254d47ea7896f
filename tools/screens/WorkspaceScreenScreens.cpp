// SPDX-License-Identifier: LicenseRef-Quor
// Screens of the dental workspace screen: loading, failure, and a study in each tool.
#include "ScreenRegistry.h"

#include "desktop/UserDefaults.h"
#include "teeth/ToothNotesDocument.h"
#include "library/LibraryStore.h"
#include "volume/Volume.h"
#include "workspace/screen/DentalView.h"
#include "workspace/model/DentalViewModel.h"
#include "workspace/screen/DentalViewPanes.h"
#include "workspace/screen/MiniscrewPanel.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>
#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace quor::screens {
namespace {

using library::LibraryStore;
using planning::MeasurementTool;

// Selects what the page's build callback does: run until stopped, return an error, or return a
// small finished volume.
enum class Build { endless, failure, volume };

/// A study of one series whose volume build behaves as asked.
class WorkspacePage : public QWidget {
public:
    // Order matters here: the store is created from the services, the tab opened and the
    // preferences set before the view is built on them, and the load starts last, once the view
    // sits in the layout.
    explicit WorkspacePage(Build build)
    {
        // The file carries no pixels and the metadata is default. That is enough because the build
        // callback below ignores the files it is given.
        auto file = std::make_shared<dicom::DicomFile>("screen.dcm", dicom::DicomMetadata{}, core::ByteBuffer(),
                                                       std::nullopt, false, std::string());
        m_series = std::make_shared<dicom::DicomSeries>("screen-series", "", "CT", 1,
                                                        std::vector<dicom::DicomFilePtr>{file});
        auto study = std::make_shared<dicom::DicomStudy>("st", "КЛКТ", "20240315",
                                                         std::vector<dicom::DicomSeriesPtr>{m_series});
        auto patient = std::make_shared<dicom::DicomPatient>("p", "", "ИВАНОВА^МАРИЯ",
                                                             std::vector<dicom::DicomStudyPtr>{study});
        // The callbacks take the place of disk and decoder: the library is the one patient above,
        // and the build outcome depends on the captured value.
        LibraryStore::Services services;
        services.loadLibrary = [patient] { return std::vector<dicom::DicomPatientPtr>{patient}; };
        services.buildVolume = [build](const std::vector<dicom::DicomFilePtr>&, const LibraryStore::Progress& progress,
                                       const LibraryStore::StopCheck& stop)
            -> std::expected<volume::Volume, LibraryStore::BuildError> {
            // Progress is reported before the outcome is chosen, so the endless build has also
            // announced 2 of 5 by the time it starts to wait. The loading screens depend on this,
            // as they wait for a progress above zero.
            if (progress)
                progress(2, 5);
            if (build == Build::failure)
                return std::unexpected(LibraryStore::BuildError::sliceDecodeFailed(12, 400));
            if (build == Build::endless) {
                // Asking every 5 ms lets the build end as cancelled soon after a stop is
                // requested. Without the check this loop would have no exit.
                while (!stop())
                    QThread::msleep(5);
                return std::unexpected(LibraryStore::BuildError::of(LibraryStore::BuildError::Kind::cancelled));
            }
            volume::Volume v;
            v.cols = v.rows = v.slices = 64;
            // A bright ball in soft tissue, so the slice panes have something to show.
            std::vector<std::uint16_t> voxels(64 * 64 * 64);
            for (int z = 0; z < 64; ++z)
                for (int y = 0; y < 64; ++y)
                    for (int x = 0; x < 64; ++x) {
                        // Squared distance from voxel (32, 34, 30), compared with squared radii to
                        // avoid a root: below 400 is the ball of radius 20, below 700 a shell out
                        // to about 26.5 voxels.
                        const int r2 = (x - 32) * (x - 32) + (y - 34) * (y - 34) + (z - 30) * (z - 30);
                        // x runs fastest, then y, then z. With the intercept of -1000 the stored
                        // 2200, 1100 and 0 mean 1200, 100 and -1000 HU.
                        voxels[static_cast<std::size_t>(x + 64 * (y + 64 * z))] =
                            static_cast<std::uint16_t>(r2 < 400 ? 2200 : (r2 < 700 ? 1100 : 0));
                    }
            v.data = volume::VoxelBuffer(std::move(voxels));
            v.rescaleIntercept = -1000.0;
            v.sliceRescaleTransforms.assign(64, volume::RescaleTransform{1.0, -1000.0});
            // The cube is 64 x 0.3 = 19.2 mm wide, with the ball's centre near (9.6, 10.2, 9.0)
            // mm. The tooth and screw positions used further down are chosen within these bounds.
            v.voxelSpacing = {0.3, 0.3, 0.3};
            v.hasReliablePixelSpacing = true;
            v.hasReliableSliceGeometry = true;
            return v;
        };
        // A null texture: these pages run without a GPU volume.
        services.makeTexture = [](const volume::Volume&, const LibraryStore::StopCheck&) {
            return LibraryStore::TexturePtr{};
        };
        m_store = std::make_unique<LibraryStore>(std::move(services));
        // Matched by releaseSeries in the destructor.
        m_store->openTab(m_series->id());
        // The tour is for a first run; these screens show the workspace itself.
        m_defaults.setValue(QStringLiteral("quor.didCoach.v1"), true);
        workspace::installDentalPaneGrid();
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The view is given the store, the undo stack and the preferences, all members of this
        // page, so it has to be gone before they are.
        m_view = new workspace::DentalView(m_series, *m_store, &m_undo, &m_defaults, this);
        layout->addWidget(m_view);
        m_view->startVolumeLoad();
    }

    ~WorkspacePage() override
    {
        // Left to Qt, the child view would be deleted by the QWidget base destructor, after the
        // members it uses were already destroyed. Deleting it here first, and then releasing the
        // series, keeps the store, undo stack and preferences alive for as long as the view needs
        // them.
        delete m_view;
        m_store->releaseSeries(m_series->id());
    }

    workspace::DentalView& view() { return *m_view; }

    /// Runs the event loop until `done` or two seconds pass.
    template <typename Predicate>
    static void settle(Predicate done)
    {
        QElapsedTimer clock;
        clock.start();
        // Returns in either case, without telling the caller whether the condition was met. A
        // predicate that stays false therefore makes a plain two-second run of the event loop,
        // which several screens use to let the picture come to rest.
        while (!done() && clock.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // A short sleep keeps the wait from spinning when no events are pending.
            QThread::msleep(2);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(13, 16, 23));
    }

private:
    dicom::DicomSeriesPtr m_series;
    std::unique_ptr<LibraryStore> m_store;
    // A separate file in the temp folder, so the values written by these screens stay out of the
    // user's own preferences.
    desktop::UserDefaults m_defaults{
        QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/quor-screens-workspace.ini")};
    QUndoStack m_undo;
    workspace::DentalView* m_view = nullptr;
};

/// A soft grey slice standing in for the middle file of the series.
QImage previewImage()
{
    QImage image(512, 512, QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double dx = (x - 256) / 200.0;
            const double dy = (y - 270) / 170.0;
            // Squared distance in an ellipse around (256, 270) with semi-axes 200 and 170, so 1 is
            // the outline.
            const double r = dx * dx + dy * dy;
            // Brightness peaks at 210 where r is 0.7 and falls off on both sides, to 104 in the
            // centre; outside the outline it is a flat 20. The highest value stays below 255, so
            // nothing wraps.
            const int value = r < 1.0 ? static_cast<int>(90 + 120 * std::exp(-3 * std::abs(r - 0.7))) : 20;
            image.setPixel(x, y, qRgb(value, value, value));
        }
    return image;
}

std::unique_ptr<QWidget> page(Build build)
{
    return std::make_unique<WorkspacePage>(build);
}

// Common path of the tool screens: wait for the volume, choose the tool, then let the event loop
// run for two seconds. The widget must come from page(), since it is cast to WorkspacePage.
void withStudy(QWidget& widget, MeasurementTool tool)
{
    auto& page = static_cast<WorkspacePage&>(widget);
    // The tool is set after this wait, so it meets a loaded study. If the volume has not arrived
    // within two seconds, the code carries on regardless.
    WorkspacePage::settle([&] { return page.view().vm().volume() != nullptr; });
    page.view().setTool(tool);
    WorkspacePage::settle([] { return false; });
}

QUOR_REGISTER_SCREEN("workspace-screen-loading", QSize(1100, 700), [] { return page(Build::endless); },
                     [](QWidget& widget) {
                         auto& view = static_cast<WorkspacePage&>(widget).view();
                         // This build does not finish by itself, so the wait is for the first
                         // progress report and not for a volume.
                         WorkspacePage::settle([&] { return view.vm().buildProgress() > 0.0; });
                     });

QUOR_REGISTER_SCREEN("workspace-screen-loading-preview", QSize(1100, 700), [] { return page(Build::endless); },
                     [](QWidget& widget) {
                         auto& view = static_cast<WorkspacePage&>(widget).view();
                         WorkspacePage::settle([&] { return view.vm().buildProgress() > 0.0; });
                         // The preview is handed over once the build has reported progress, so it
                         // appears in the middle of a running load. The wait after it gives the
                         // view time to draw it.
                         view.vm().setOpenPreview(previewImage());
                         WorkspacePage::settle([] { return false; });
                     });

QUOR_REGISTER_SCREEN("workspace-screen-failure", QSize(1100, 700), [] { return page(Build::failure); },
                     [](QWidget& widget) {
                         auto& view = static_cast<WorkspacePage&>(widget).view();
                         // The error reaches the view model through the event loop, so the screen
                         // waits until it is set.
                         WorkspacePage::settle([&] { return view.vm().buildError().has_value(); });
                     });

QUOR_REGISTER_SCREEN("workspace-screen-study", QSize(1280, 800), [] { return page(Build::volume); },
                     [](QWidget& widget) { withStudy(widget, MeasurementTool::pan); });
QUOR_REGISTER_SCREEN("workspace-screen-distance", QSize(1280, 800), [] { return page(Build::volume); },
                     [](QWidget& widget) { withStudy(widget, MeasurementTool::distance); });
QUOR_REGISTER_SCREEN("workspace-screen-angle", QSize(1280, 800), [] { return page(Build::volume); },
                     [](QWidget& widget) { withStudy(widget, MeasurementTool::angle); });
QUOR_REGISTER_SCREEN("workspace-screen-nerve", QSize(1280, 800), [] { return page(Build::volume); },
                     [](QWidget& widget) { withStudy(widget, MeasurementTool::nerve); });
QUOR_REGISTER_SCREEN("workspace-screen-nerve-probe", QSize(1280, 800), [] { return page(Build::volume); },
                     [](QWidget& widget) { withStudy(widget, MeasurementTool::nerveProbe); });
QUOR_REGISTER_SCREEN("workspace-screen-implant", QSize(1280, 800), [] { return page(Build::volume); },
                     [](QWidget& widget) { withStudy(widget, MeasurementTool::implant); });
QUOR_REGISTER_SCREEN("workspace-screen-miniscrew", QSize(1280, 800), [] { return page(Build::volume); },
                     [](QWidget& widget) { withStudy(widget, MeasurementTool::miniscrew); });

/// The study with four numbered teeth, tooth 21 selected and a note on it.
void withTeeth(QWidget& widget)
{
    auto& view = static_cast<WorkspacePage&>(widget).view();
    WorkspacePage::settle([&] { return view.vm().volume() != nullptr; });
    std::vector<teeth::ToothLabel> labels;
    // The order counts: labels[1], used below for the note and the selection, is tooth 21. All
    // centres have z = 9.0 mm, which is slice 30, through the middle of the bright ball.
    for (const auto& [fdi, x] : {std::pair{11, 8.5}, {21, 11.0}, {12, 6.5}, {22, 13.0}}) {
        teeth::ToothLabel label;
        label.id = core::Uuid::random();
        label.fdi = fdi;
        label.centroidMM = {x, 12.0, 9.0};
        label.source = teeth::FindingSource::model;
        label.confidence = 0.9;
        labels.push_back(label);
    }
    view.setToothLabels(labels);
    view.setShowToothNumbers(true);
    view.openNotesDocument();
    // The document can be null, in which case the screen goes on without a note.
    if (const auto& notes = view.notesDocument()) {
        // The screens leave no notes file behind.
        notes->setWriter([](const std::filesystem::path&, const std::string&) { return true; });
        // Comes after the writer is replaced, so a save caused by this change goes to the callback
        // that writes nothing.
        notes->upsert("Скол режущего края, контроль через 6 месяцев", labels[1], std::nullopt);
    }
    // The selection uses the id of the label that holds the note. Ids are random on each run, so
    // it has to be taken from the list.
    view.selectTooth(labels[1].id);
    WorkspacePage::settle([] { return false; });
}

QUOR_REGISTER_SCREEN("workspace-screen-notes", QSize(1280, 800), [] { return page(Build::volume); },
                     [](QWidget& widget) {
                         withTeeth(widget);
                         static_cast<WorkspacePage&>(widget).view().toggleNotesMode();
                         // withTeeth() has already used its own two seconds; the switch to notes
                         // mode needs a further run of the event loop to show.
                         WorkspacePage::settle([] { return false; });
                     });
QUOR_REGISTER_SCREEN("workspace-screen-note-chip", QSize(1280, 800), [] { return page(Build::volume); },
                     [](QWidget& widget) { withTeeth(widget); });
QUOR_REGISTER_SCREEN("workspace-screen-teeth-sheet", QSize(1280, 800), [] { return page(Build::volume); },
                     [](QWidget& widget) {
                         withTeeth(widget);
                         static_cast<WorkspacePage&>(widget).view().setShowTeethSheet(true);
                         WorkspacePage::settle([] { return false; });
                     });

/// The study with the miniscrew tool and two planned screws; `state` adds the rest.
void withMiniscrews(QWidget& widget, const std::function<void(workspace::DentalView&)>& state)
{
    // The steps are fixed: volume, tool, two screws, then the caller's change, then two seconds of
    // events. The callback can therefore count on both screws being in the view model.
    auto& view = static_cast<WorkspacePage&>(widget).view();
    WorkspacePage::settle([&] { return view.vm().volume() != nullptr; });
    view.setTool(MeasurementTool::miniscrew);
    std::vector<planning::OrthodonticMiniscrew> screws;
    // The entries lie at z = 9.0 mm, the slice through the middle of the ball, at x = 7 and x =
    // 12, with axes leaning towards each other.
    for (const auto& [entry, direction] : {std::pair{core::Vec3{7, 10, 9}, core::Vec3{0.6, 0.2, 0.77}},
                                           std::pair{core::Vec3{12, 10, 9}, core::Vec3{-0.3, 0.1, 0.95}}}) {
        planning::OrthodonticMiniscrew screw;
        screw.id = core::Uuid::random();
        screw.entryMM = entry;
        // The written directions are rounded: (0.6, 0.2, 0.77) has a length of about 0.996.
        // Normalizing makes them true unit vectors.
        screw.direction = direction.normalized();
        screws.push_back(screw);
    }
    view.vm().setMiniscrews(screws);
    state(view);
    WorkspacePage::settle([] { return false; });
}

QUOR_REGISTER_SCREEN("workspace-miniscrew-entry", QSize(1280, 800), [] { return page(Build::volume); },
                     [](QWidget& widget) {
                         withMiniscrews(widget, [](workspace::DentalView& view) {
                             // The click falls between the two entry points, in the same slice and
                             // close to the ball's centre.
                             view.handleMiniscrewClick({9.6, 9.6, 9.0});
                         });
                     });
QUOR_REGISTER_SCREEN("workspace-miniscrew-selected", QSize(1280, 800), [] { return page(Build::volume); },
                     [](QWidget& widget) {
                         withMiniscrews(widget, [](workspace::DentalView& view) {
                             // Index 1 is the second screw, with its entry at (12, 10, 9). It
                             // exists because the list was set before this callback ran.
                             view.selectMiniscrew(view.vm().miniscrews()[1].id);
                             view.vm().setShowsMiniscrewAxis(true);
                             // The crosshair goes to the screw's entry point, so the slices pass
                             // through the selected screw.
                             view.moveCrosshair(view.vm().miniscrews()[1].entryMM);
                         });
                     });
QUOR_REGISTER_SCREEN("workspace-miniscrew-mismatch", QSize(1280, 800), [] { return page(Build::volume); },
                     [](QWidget& widget) {
                         withMiniscrews(widget, [](workspace::DentalView& view) {
                             // Takes away the two screws that withMiniscrews() has just set, so
                             // the mismatch is shown with an empty list.
                             view.vm().setMiniscrews({});
                             view.vm().setMiniscrewGeometryMismatch(true);
                         });
                     });

} // namespace
} // namespace quor::screens
