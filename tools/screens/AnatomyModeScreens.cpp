// SPDX-License-Identifier: LicenseRef-Quor
// The anatomy mode on the synthetic head: the volume build, the graphics-card note, the
// volume layer with its teeth and switch, and the explode view working, failed and apart.
#include "ScreenRegistry.h"

#include "anatomymode/AnatomyExplodeView.h"
#include "anatomymode/AnatomyModeView.h"
#include "anatomymode/AnatomyView.h"
#include "anatomymode/ExplodeGpuView.h"
#include "render/AdaptiveRenderScale.h"
#include "anatomymode/ExplodePhantom.h" // tests/anatomymode
#include "desktop/UserDefaults.h"
#include "library/LibraryStore.h"
#include "render/VolumeTexture.h"
#include "view3d/View3dPhantom.h" // tests/view3d

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtWidgets/QApplication>

namespace {

using namespace quor;
using library::LibraryStore;

constexpr int kSide = 128;

/// How the made-up store behaves.
struct StoreSetup {
    bool slowBuild = false;     ///< the build reports 40 % and takes two seconds
    bool refuseTexture = false;
    int segmentationDelayMS = 0;
    bool segmentTeeth = true;   ///< else an empty label grid
};

/// An anatomy screen over its own store and settings (the explode switch on).
class AnatomyScreen : public QWidget {
public:
    explicit AnatomyScreen(StoreSetup setup)
        : m_defaults(m_folder.filePath(QStringLiteral("q.conf")))
    {
        m_defaults.setValue(QStringLiteral("showExplodeMode"), true);
        auto file = std::make_shared<dicom::DicomFile>("H", dicom::DicomMetadata{}, core::ByteBuffer(), std::nullopt,
                                                       false, std::string());
        m_series = std::make_shared<dicom::DicomSeries>("1.2.826.0.1.3680043.45.7", "", "CT", 1,
                                                        std::vector<dicom::DicomFilePtr>{file});
        LibraryStore::Services s;
        const auto study = std::make_shared<dicom::DicomStudy>("st", "", "20240315", std::vector{m_series});
        const auto patient = std::make_shared<dicom::DicomPatient>("p", "", "ФАНТОМ^ГОЛОВА", std::vector{study});
        s.loadLibrary = [patient] { return std::vector<dicom::DicomPatientPtr>{patient}; };
        s.buildVolume = [setup](const std::vector<dicom::DicomFilePtr>&, const LibraryStore::Progress& progress,
                                const LibraryStore::StopCheck&) -> std::expected<volume::Volume, LibraryStore::BuildError> {
            if (setup.slowBuild) {
                progress(2, 5);
                QThread::msleep(2000);
            }
            volume::Volume v = view3d::test::headPhantom(kSide);
            v.hasReliablePixelSpacing = true;
            v.hasReliableSliceGeometry = true;
            return v;
        };
        s.makeTexture = [setup](const volume::Volume& v, const LibraryStore::StopCheck& stop) -> LibraryStore::TexturePtr {
            return setup.refuseTexture ? nullptr : render::VolumeTexture::make(v, stop);
        };
        s.segment = [setup](const volume::Volume& v, const volume::VolumeWorkCancellation&) -> LibraryStore::SegmentationPtr {
            QThread::msleep(static_cast<unsigned long>(setup.segmentationDelayMS));
            if (!setup.segmentTeeth) // the model found nothing: no jaws, so no explode mask
                return std::make_shared<const anatomy::SegmentationResult>(anatomymode::test::emptySegmentation(v.slices));
            return std::make_shared<const anatomy::SegmentationResult>(anatomymode::test::phantomSegmentation(v.slices));
        };
        m_store = std::make_unique<LibraryStore>(std::move(s));
        m_store->openTab(m_series->id());
        m_view = new anatomymode::AnatomyModeView(m_series, *m_store, &m_defaults, this);
    }
    anatomymode::AnatomyModeView& view() { return *m_view; }

protected:
    void resizeEvent(QResizeEvent*) override { m_view->setGeometry(rect()); }

private:
    QTemporaryDir m_folder;
    desktop::UserDefaults m_defaults;
    dicom::DicomSeriesPtr m_series;
    std::unique_ptr<LibraryStore> m_store;
    anatomymode::AnatomyModeView* m_view;
};

AnatomyScreen& screen(QWidget& widget)
{
    return static_cast<AnatomyScreen&>(widget);
}

/// Runs the event loop until `done` or `milliseconds` pass.
template <typename Done>
void waitFor(int milliseconds, Done done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

std::function<std::unique_ptr<QWidget>()> make(StoreSetup setup)
{
    return [setup] { return std::make_unique<AnatomyScreen>(setup); };
}

/// Waits for the workspace, then for `done`.
void prepareWorkspace(QWidget& widget, const std::function<bool(anatomymode::AnatomyView&)>& done)
{
    anatomymode::AnatomyModeView& view = screen(widget).view();
    waitFor(60000, [&] { return view.workspace() && view.volumeTexture(); });
    if (!view.workspace())
        return;
    waitFor(60000, [&] { return done(*view.workspace()); });
    // Until the volume layer's first frame, a hold stands over it.
    waitFor(60000, [&] { return view.workspace()->frameHold() == nullptr; });
    waitFor(300, [] { return false; });
}

/// Opens the explode layer and waits for its mask state (and the settled degree when ready).
void prepareExplode(QWidget& widget, anatomymode::ExplodeViewModel::MaskState state)
{
    prepareWorkspace(widget, [](anatomymode::AnatomyView& view) { return !view.teethLoading(); });
    anatomymode::AnatomyView* workspace = screen(widget).view().workspace();
    if (!workspace)
        return;
    workspace->setDisplayMode(anatomymode::AnatomyDisplayMode::explode);
    anatomymode::AnatomyExplodeView* explode = workspace->explodeLayer();
    if (!explode)
        return;
    waitFor(60000, [&] { return explode->model().maskState == state; });
    // The degree's spring comes to rest: the view pauses on its settled, full-scale frame.
    // A fixed wait grabbed a frame of the spring that depended on the run's load.
    anatomymode::ExplodeGpuView& gpu = explode->gpuView();
    waitFor(60000, [&] { return gpu.isPaused() && !gpu.scaler().isMoving() && gpu.framesDrawn() > 0; });
}

QUOR_REGISTER_SCREEN("anatomy-building", QSize(1000, 700), make({.slowBuild = true}),
                     [](QWidget&) { waitFor(400, [] { return false; }); });

QUOR_REGISTER_SCREEN("anatomy-gpu-failure", QSize(1000, 700), make({.refuseTexture = true}), [](QWidget& widget) {
    waitFor(10000, [&] { return screen(widget).view().textureFailed(); });
});

QUOR_REGISTER_SCREEN("anatomy-volume-teeth", QSize(1200, 800), make({}), [](QWidget& widget) {
    prepareWorkspace(widget, [](anatomymode::AnatomyView& view) { return view.teethAssets() != nullptr; });
});

QUOR_REGISTER_SCREEN("anatomy-explode-working", QSize(1200, 800), make({.segmentationDelayMS = 6000}),
                     [](QWidget& widget) {
                         anatomymode::AnatomyModeView& view = screen(widget).view();
                         waitFor(60000, [&] { return view.workspace() && view.volumeTexture(); });
                         if (view.workspace())
                             view.workspace()->setDisplayMode(anatomymode::AnatomyDisplayMode::explode);
                         waitFor(1000, [] { return false; });
                     });

QUOR_REGISTER_SCREEN("anatomy-explode-failed", QSize(1200, 800), make({.segmentTeeth = false}), [](QWidget& widget) {
    prepareExplode(widget, anatomymode::ExplodeViewModel::MaskState::failed);
});

QUOR_REGISTER_SCREEN("anatomy-exploded", QSize(1200, 800), make({}), [](QWidget& widget) {
    prepareExplode(widget, anatomymode::ExplodeViewModel::MaskState::ready);
});

} // namespace
