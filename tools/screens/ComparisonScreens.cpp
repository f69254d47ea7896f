// SPDX-License-Identifier: LicenseRef-Quor
// The landmark-pair markers of the comparison panes over a stand-in slice: white base points,
// overlay points carried into the base in the overlay colour, a dashed waiting point, and
// markers fading with their distance from the slice.
#include "ScreenRegistry.h"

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
#include <QtGui/QRadialGradient>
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
// The panel alone on its glass, with a transform set by a fit beyond the sliders' reach.
QUOR_REGISTER_SCREEN("comparison-superimposition-panel", QSize(420, 1000), [] {
    auto holder = comparisonScreen(false, [](auto&, comparisonview::ComparisonWorkspace& ws) {
        ws.superimposition().setTransform({{75, -2.5, 0}, {0, 0, -40}});
        ws.superimposition().setConfirmed(true);
    });
    auto* view = holder->findChild<comparisonview::ComparisonView*>();
    view->hide();
    auto* glass = new ui::QuorGlass(14, ui::QuorGlassWeight::large, holder.get());
    auto* inner = new QVBoxLayout(glass);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(new comparisonview::SuperimpositionPanel(*view, glass));
    holder->layout()->addWidget(glass);
    return holder;
}, {});
QUOR_REGISTER_SCREEN("comparison-picker", QSize(1600, 1000), [] {
    return comparisonScreen(true, [](comparisonview::ComparisonView& view, auto&) {
        view.showLibraryPicker(ComparisonSide::secondary);
    });
}, {});

} // namespace
