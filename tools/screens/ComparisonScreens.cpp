// SPDX-License-Identifier: LicenseRef-Quor
// The landmark-pair markers of the comparison panes over a stand-in slice: white base points,
// overlay points carried into the base in the overlay colour, a dashed waiting point, and
// markers fading with their distance from the slice.
#include "ScreenRegistry.h"

#include "comparisonview/ComparisonExport.h"
#include "comparisonview/ComparisonView.h"
#include "comparisonview/ComparisonWorkspace.h"
#include "comparisonview/SuperimpositionPanel.h"
#include "ui/Glass.h"
#include "comparisonview/SuperimpositionPointOverlay.h"
#include "library/LibraryStore.h"
#include "support/SyntheticLibrary.h"
#include "comparisonview/SuperimpositionState.h"
#include "volume/Volume.h"

#include <QtGui/QPainter>
#include <cmath>
#include <cstdint>
#include <vector>
#include <QtGui/QRadialGradient>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace {

using namespace quor;
using comparison::SuperimpositionDisplay;

/// A dark pane with a soft bright blob, as a slice of bone looks.
class SlicePane : public QWidget {
public:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(8, 8, 10));
        QRadialGradient bone(QPointF(width() * 0.5, height() * 0.55), height() * 0.45);
        bone.setColorAt(0, QColor(170, 170, 170));
        bone.setColorAt(0.6, QColor(90, 90, 90));
        bone.setColorAt(1, QColor(8, 8, 10));
        painter.setBrush(bone);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(width() * 0.5, height() * 0.55), width() * 0.42, height() * 0.4);
    }
};


std::shared_ptr<const volume::Volume> cube()
{
    auto v = std::make_shared<volume::Volume>();
    v->cols = v->rows = v->slices = 100;
    return v;
}

std::unique_ptr<QWidget> pairMarkers(SuperimpositionDisplay display)
{
    auto pane = std::make_unique<SlicePane>();
    auto* state = new comparisonview::SuperimpositionState(pane.get());
    state->setStore(nullptr);
    state->setDisplay(display);
    // The overlay lies 3 mm to the right of the base: each pair's two markers stand apart.
    state->setTranslationMM({-3, 0, 0});
    const auto pair = [](core::Vec3 base) {
        return comparison::SuperimpositionPointPair{core::Uuid::random(), base, base};
    };
    state->setPairs({pair({35, 40, 50}), pair({62, 45, 50}), pair({50, 65, 54}), pair({42, 58, 57.5})});
    state->setPendingBaseMM(core::Vec3{70, 62, 50});
    auto* overlay = new comparisonview::SuperimpositionPointOverlay(pane.get());
    overlay->setSuperimposition(state);
    overlay->setVolumes(cube(), cube());
    overlay->setSlice({{50, 50, 50}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 60, 45});
    auto* layout = new QVBoxLayout(pane.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(overlay);
    return pane;
}

QUOR_REGISTER_SCREEN("comparison-pair-markers", QSize(640, 480),
                     [] { return pairMarkers(SuperimpositionDisplay::both); }, {});
QUOR_REGISTER_SCREEN("comparison-pair-markers-overlay-only", QSize(640, 480),
                     [] { return pairMarkers(SuperimpositionDisplay::overlayOnly); }, {});

/// The comparison screen over a made-up library: the first side follows the selected series,
/// `setup` puts the workspace and the screen into the state to look at.
std::unique_ptr<QWidget> comparisonScreen(bool withFirst,
                                          std::function<void(comparisonview::ComparisonView&,
                                                             comparisonview::ComparisonWorkspace&)> setup)
{
    auto holder = std::make_unique<QWidget>();
    auto* store = new library::LibraryStore(library::LibraryStore::Services{}, holder.get());
    store->setPatients(quor::test::syntheticLibrary(24));
    if (withFirst)
        store->setSelectedSeriesID(store->patients()[1]->studies()[0]->series()[0]->id());
    auto* workspace = new comparisonview::ComparisonWorkspace(holder.get());
    workspace->superimposition().setStore(nullptr);
    auto* view = new comparisonview::ComparisonView(*store, *workspace, holder.get());
    auto* layout = new QVBoxLayout(holder.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    if (setup)
        setup(*view, *workspace);
    view->refreshNow();
    return holder;
}

using comparisonview::ComparisonSide;

QUOR_REGISTER_SCREEN("comparison-sides-empty", QSize(1600, 1000), [] { return comparisonScreen(false, {}); }, {});
QUOR_REGISTER_SCREEN("comparison-side-loading", QSize(1600, 1000), [] {
    return comparisonScreen(false, [](auto&, comparisonview::ComparisonWorkspace& ws) {
        ws.setLoadingSide(ComparisonSide::secondary);
    });
}, {});
QUOR_REGISTER_SCREEN("comparison-side-failed", QSize(1600, 1000), [] {
    return comparisonScreen(false, [](auto&, comparisonview::ComparisonWorkspace& ws) {
        ws.setRequestFailure(ComparisonSide::secondary,
                             comparisonview::ComparisonRequestFailure{
                                 "Это исследование уже открыто слева.",
                                 comparisonview::ComparisonRetryRequest::library("x")});
    });
}, {});
QUOR_REGISTER_SCREEN("comparison-window-popover", QSize(1600, 1000), [] {
    return comparisonScreen(false, [](comparisonview::ComparisonView& view, auto&) { view.setShowWindowControls(true); });
}, {});
/// A 60 mm cube of soft tissue with a brighter core, as a loaded study.
comparisonview::VolumePtr loadedCube()
{
    auto v = std::make_shared<volume::Volume>();
    v->cols = v->rows = v->slices = 60;
    v->voxelSpacing = {1, 1, 1};
    v->rescaleIntercept = -1024;
    v->hasReliablePixelSpacing = true;
    v->hasReliableSliceGeometry = true;
    std::vector<std::uint16_t> voxels(60 * 60 * 60, 1024 + 40);
    v->data = volume::VoxelBuffer(std::move(voxels));
    v->sliceRescaleTransforms.assign(60, volume::RescaleTransform{1, -1024});
    return v;
}

/// The panel alone on its glass; `loaded` gives both sides a volume (the pair list needs them).
std::unique_ptr<QWidget> panelScreen(bool loaded, const std::function<void(comparisonview::ComparisonWorkspace&)>& setup)
{
    auto holder = comparisonScreen(false, {});
    auto* view = holder->findChild<comparisonview::ComparisonView*>();
    comparisonview::ComparisonWorkspace& ws = view->workspace();
    if (loaded) {
        comparisonview::ComparisonVolumeSource source;
        source.volume = [](const std::string&, auto done) { done(loadedCube()); };
        source.texture = [](const std::string&, auto done) {
            done(std::make_shared<comparisonview::ComparisonTexture>());
        };
        ws.primaryMPR().loadSeries("first", source, false);
        ws.secondaryMPR().loadSeries("second", source, false);
    }
    setup(ws);
    view->hide();
    auto* glass = new ui::QuorGlass(14, ui::QuorGlassWeight::large, holder.get());
    auto* inner = new QVBoxLayout(glass);
    inner->setContentsMargins(0, 0, 0, 0);
    auto* panel = new comparisonview::SuperimpositionPanel(*view, glass);
    panel->refresh();
    inner->addWidget(panel);
    holder->layout()->addWidget(glass);
    return holder;
}

// A transform set by a fit beyond the sliders' reach, confirmed, with the last automatic result.
QUOR_REGISTER_SCREEN("comparison-superimposition-panel", QSize(420, 1700), [] {
    return panelScreen(false, [](comparisonview::ComparisonWorkspace& ws) {
        ws.superimposition().setTransform({{75, -2.5, 0}, {0, 0, -40}});
        ws.superimposition().setConfirmed(true);
        ws.superimposition().setAutoScore(0.93);
        ws.superimposition().setAutoInitialScore(0.41);
    });
}, {});
// A search under way after a failed one; an earlier similarity stays.
QUOR_REGISTER_SCREEN("comparison-superimposition-panel-auto-running", QSize(420, 1500), [] {
    return panelScreen(false, [](comparisonview::ComparisonWorkspace& ws) {
        ws.superimposition().setAutoScore(0.7499);
        ws.superimposition().setAutoFailure(std::string(comparisonview::kAutoNotEnoughOverlap));
        ws.superimposition().setAutoRegistering(true);
    });
}, {});
// Placing points with a first point waiting, four pairs after a fit, their distances.
QUOR_REGISTER_SCREEN("comparison-superimposition-panel-pairs", QSize(420, 1900), [] {
    return panelScreen(true, [](comparisonview::ComparisonWorkspace& ws) {
        auto& sup = ws.superimposition();
        const auto pair = [](core::Vec3 base, core::Vec3 off) {
            return comparison::SuperimpositionPointPair{core::Uuid::random(), base, base + off};
        };
        sup.setPairs({pair({10, 12, 20}, {0.3, 0, 0}), pair({45, 15, 22}, {-1.4, 0.2, 0}),
                      pair({30, 48, 30}, {0, 2.6, 0}), pair({25, 30, 50}, {0.1, -0.1, 0.2})});
        sup.setTranslationMM({0.01, 0, 0});
        sup.setFit(comparison::SuperimpositionFit{1.42, 2.61, 4});
        sup.setPlacingPoints(true);
        sup.setPendingBaseMM(core::Vec3{20, 20, 20});
    });
}, {});
/// A 96^3 study at 0.5 mm: soft tissue in a cylinder with a dense rim and three bone blobs;
/// `shift` moves the anatomy (mm), as a second scan of the same patient would.
comparisonview::VolumePtr studyVolume(core::Vec3 shift)
{
    auto v = std::make_shared<volume::Volume>();
    constexpr int n = 96;
    v->cols = v->rows = v->slices = n;
    v->voxelSpacing = {0.5, 0.5, 0.5};
    v->rescaleIntercept = -1024;
    v->hasReliablePixelSpacing = true;
    v->hasReliableSliceGeometry = true;
    const core::Vec3 blobs[] = {{-6, 4, 2}, {7, -5, -4}, {2, 9, 6}};
    std::vector<std::uint16_t> voxels;
    voxels.reserve(std::size_t{n} * n * n);
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const core::Vec3 p = core::Vec3{x * 0.5 - 24, y * 0.5 - 24, z * 0.5 - 24} - shift;
                const double r = std::hypot(p.x, p.y);
                double hu = r < 20 ? (r > 18 ? 900 : 40) : -1000;
                for (const core::Vec3& b : blobs)
                    if ((p - b).length() < 4)
                        hu = 1500;
                voxels.push_back(static_cast<std::uint16_t>(hu + 1024));
            }
    v->data = volume::VoxelBuffer(std::move(voxels));
    v->sliceRescaleTransforms.assign(n, volume::RescaleTransform{1, -1024});
    return v;
}

/// Both sides loaded (drawn on the CPU) with two studies of one patient; `setup` then puts
/// the screen into the state to look at.
std::unique_ptr<QWidget> loadedScreen(
    bool superimposed,
    const std::function<void(comparisonview::ComparisonView&, comparisonview::ComparisonWorkspace&)>& setup)
{
    auto holder = std::make_unique<QWidget>();
    auto* store = new library::LibraryStore(library::LibraryStore::Services{}, holder.get());
    store->setPatients(quor::test::syntheticLibrary(24));
    const auto& studies = store->patients()[3]->studies();
    const std::string first = studies[0]->series()[0]->id();
    const std::string second = studies[1]->series()[0]->id();
    auto* workspace = new comparisonview::ComparisonWorkspace(holder.get());
    workspace->superimposition().setStore(nullptr);
    comparisonview::ComparisonVolumeSource source;
    source.volume = [first](const std::string& id, auto done) {
        done(studyVolume(id == first ? core::Vec3{} : core::Vec3{2, -1.5, 0}));
    };
    source.texture = [](const std::string&, auto done) { done(std::make_shared<comparisonview::ComparisonTexture>()); };
    workspace->primaryMPR().loadSeries(first, source, false);
    workspace->secondaryMPR().loadSeries(second, source, false);
    store->setSelectedSeriesID(first);
    workspace->setSecondarySeriesID(second);
    workspace->superimposition().setEnabled(superimposed);
    auto* view = new comparisonview::ComparisonView(*store, *workspace, holder.get());
    auto* layout = new QVBoxLayout(holder.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    if (setup)
        setup(*view, *workspace);
    view->refreshNow();
    return holder;
}

// Both studies with a ruler each and the window popover open.
QUOR_REGISTER_SCREEN("comparison-both-loaded", QSize(1600, 1000), [] {
    return loadedScreen(false, [](comparisonview::ComparisonView& view, comparisonview::ComparisonWorkspace& ws) {
        for (auto* side : {&ws.primaryMPR(), &ws.secondaryMPR()}) {
            side->addMeasurementPoint(planning::DentalPlane::sagittal, 0.3, 0.5, {790, 660});
            side->addMeasurementPoint(planning::DentalPlane::sagittal, 0.7, 0.55, {790, 660});
        }
        view.setShowWindowControls(true);
    });
}, {});
// Superimposed (the second study blended on the CPU), the panel open while points are placed.
QUOR_REGISTER_SCREEN("comparison-superimposed", QSize(1600, 1000), [] {
    return loadedScreen(true, [](comparisonview::ComparisonView& view, comparisonview::ComparisonWorkspace& ws) {
        auto& sup = ws.superimposition();
        sup.setTranslationMM({2, -1.5, 0});
        sup.setAutoScore(0.93);
        sup.setAutoInitialScore(0.41);
        view.setShowSuperimpositionControls(true);
    });
}, {});
// The exported picture of the two studies side by side.
QUOR_REGISTER_SCREEN("comparison-export", QSize(1600, 1000), [] {
    auto holder = loadedScreen(false, {});
    auto* view = holder->findChild<comparisonview::ComparisonView*>();
    const auto picture = comparisonview::renderComparisonPicture(*view);
    view->hide();
    auto* shown = new QLabel(holder.get());
    if (picture)
        shown->setPixmap(QPixmap::fromImage(*picture));
    holder->layout()->addWidget(shown);
    return holder;
}, {});
QUOR_REGISTER_SCREEN("comparison-picker", QSize(1600, 1000), [] {
    return comparisonScreen(true, [](comparisonview::ComparisonView& view, auto&) {
        view.showLibraryPicker(ComparisonSide::secondary);
    });
}, {});

} // namespace
