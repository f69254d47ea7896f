// SPDX-License-Identifier: LicenseRef-Quor
// The comparison screen at 1600 x 1000 over two loaded 512^3 studies (run under a display):
// a linked slice scroll of its six live slice panes beside the six bare renders of the same
// panes, and the picture export beside its six bare MPR renders, each pair taken in turns in
// the same run so that both see the same load of a shared machine. Both studies are the
// shared phantom with one texture (series "a" and "b"): the panes do the work of two studies,
// the GPU holds one volume.
#include "RenderBenchPhantom.h"

#include "comparisonview/ComparisonExport.h"
#include "comparisonview/ComparisonMPRGrid.h"
#include "comparisonview/ComparisonSideColumn.h"
#include "comparisonview/ComparisonView.h"
#include "comparisonview/ComparisonWorkspace.h"
#include "comparisonview/SuperimpositionState.h"
#include "desktop/GpuContext.h"
#include "dicom/DicomPatient.h"
#include "library/LibraryStore.h"
#include "render/MprLivePaneView.h"
#include "render/MprRenderer.h"
#include "render/VolumeTexture.h"
#include "workspace/panes/OrthoPane.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QPaintEvent>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace quor::bench {
namespace {

using comparisonview::ComparisonSide;
using planning::DentalPlane;

constexpr int kFrames = 120;
constexpr std::array<DentalPlane, 3> kPlanes{DentalPlane::axial, DentalPlane::sagittal, DentalPlane::coronal};

std::shared_ptr<const render::VolumeTexture> texture()
{
    static const auto made = render::VolumeTexture::make(phantom(), [] { return false; });
    return made;
}

bool skipsWithoutGpu(benchmark::State& state)
{
    if (desktop::GpuContext::shared() && texture())
        return false;
    state.SkipWithError("no GPU context");
    return true;
}

dicom::DicomPatientPtr patient()
{
    const auto series = [](const std::string& id) {
        return std::make_shared<dicom::DicomSeries>(id, "КЛКТ", "CT", 1, std::vector<dicom::DicomFilePtr>{}, kSide);
    };
    return std::make_shared<dicom::DicomPatient>(
        "p", "p", "ИВАНОВ^ИВАН",
        std::vector<dicom::DicomStudyPtr>{std::make_shared<dicom::DicomStudy>("sa", "КЛКТ", "20240110",
                                                                              std::vector{series("a")}),
                                          std::make_shared<dicom::DicomStudy>("sb", "КЛКТ", "20250115",
                                                                              std::vector{series("b")})});
}

/// The screen shown at 1600 x 1000 with both sides loaded side by side, linked.
struct BenchScreen {
    library::LibraryStore store{library::LibraryStore::Services{}};
    comparisonview::ComparisonWorkspace workspace;
    std::unique_ptr<comparisonview::ComparisonView> view;

    BenchScreen()
    {
        store.setPatients({patient()});
        workspace.superimposition().setStore(nullptr);
        comparisonview::ComparisonVolumeSource source;
        const comparisonview::VolumePtr volume(std::shared_ptr<void>{}, &phantom());
        source.volume = [volume](const std::string&, auto done) { done(volume); };
        source.texture = [](const std::string&, auto done) {
            done(std::make_shared<comparisonview::ComparisonTexture>(comparisonview::ComparisonTexture{texture(), {}}));
        };
        workspace.primaryMPR().loadSeries("a", source, false);
        workspace.secondaryMPR().loadSeries("b", source, false);
        store.setSelectedSeriesID("a");
        workspace.setSecondarySeriesID("b");
        view = std::make_unique<comparisonview::ComparisonView>(store, workspace);
        view->resize(1600, 1000);
        view->show();
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
    }

    std::vector<workspace::OrthoPane*> panes() const
    {
        std::vector<workspace::OrthoPane*> all;
        for (const ComparisonSide side : {ComparisonSide::primary, ComparisonSide::secondary})
            if (auto* column = view->column(side); column && column->grid())
                for (const DentalPlane plane : kPlanes)
                    all.push_back(column->grid()->pane(plane));
        return all;
    }
};

/// Counts the window's presented frames.
class Presented final : public QObject {
public:
    explicit Presented(QWidget* window) { window->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::UpdateRequest ? 1 : 0;
        return false;
    }
};

/// With QUOR_BENCH_PAINTS set, the scroll prints which widgets were painted per frame and how
/// many pixels of them: what a frame dirties besides the panes' own drawing.
class PaintCounts final : public QObject {
public:
    PaintCounts()
    {
        if (std::getenv("QUOR_BENCH_PAINTS"))
            QApplication::instance()->installEventFilter(this);
    }
    ~PaintCounts() override
    {
        if (QApplication::instance())
            QApplication::instance()->removeEventFilter(this);
    }
    void print(int frames) const
    {
        if (!std::getenv("QUOR_BENCH_PAINTS") || frames <= 0)
            return;
        std::fprintf(stderr, "paints per frame (widget: events, pixels, ms until the next paint):\n");
        for (const auto& [name, count] : m_counts)
            std::fprintf(stderr, "  %-70s %6.2f %10.0f %7.3f\n", name.c_str(),
                         static_cast<double>(count.events) / frames, static_cast<double>(count.pixels) / frames,
                         static_cast<double>(count.ns) / 1e6 / frames);
        std::fprintf(stderr, "  first to last paint of a frame: %.3f ms\n",
                     static_cast<double>(m_spanNS) / 1e6 / frames);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest && object->isWidgetType() &&
            static_cast<QWidget*>(object)->isWindow()) {
            // A new frame: the time after its last paint (compositing, flushing) is no widget's.
            m_last = nullptr;
            m_spanNS += m_lastNS - m_firstNS;
            m_firstNS = m_lastNS = -1;
            return false;
        }
        if (event->type() != QEvent::Paint || !object->isWidgetType())
            return false;
        if (!m_clock.isValid())
            m_clock.start();
        const qint64 now = m_clock.nsecsElapsed();
        if (m_last)
            m_last->ns += now - m_lastNS;
        if (m_firstNS < 0)
            m_firstNS = now;
        m_lastNS = now;
        const auto* widget = static_cast<QWidget*>(object);
        std::string name = widget->metaObject()->className();
        if (!widget->objectName().isEmpty())
            name += " " + widget->objectName().toStdString();
        if (const QWidget* parent = widget->parentWidget())
            name += " in " + std::string(parent->metaObject()->className());
        Count& count = m_counts[name];
        m_last = &count;
        ++count.events;
        for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
            count.pixels += static_cast<long long>(rect.width()) * rect.height();
        return false;
    }

private:
    struct Count {
        long long events = 0;
        long long pixels = 0;
        qint64 ns = 0;
    };
    std::map<std::string, Count> m_counts;
    QElapsedTimer m_clock;
    Count* m_last = nullptr;
    qint64 m_lastNS = -1;
    qint64 m_firstNS = -1;
    qint64 m_spanNS = 0;
};

/// One scroll step of the first study's axial slice (navigation carries it to the second);
/// the frame ends when the window was presented.
double scrollFrame(BenchScreen& screen, Presented& presented, int frame)
{
    QElapsedTimer clock;
    clock.start();
    const int before = presented.count;
    screen.workspace.primaryMPR().stepSlice(DentalPlane::axial, (frame / 40) % 2 == 0 ? 1 : -1);
    QApplication::processEvents();
    while (presented.count == before && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

/// How the bare renders meet the renderer's cache, as the side they are set beside does.
enum class BareCache {
    /// Every image drawn: the live panes draw each of the six themselves, so the two studies'
    /// panes must not take the other study's images (the phantom is the same for both).
    none,
    /// Emptied once before the six, as the export empties it before its picture.
    emptiedFirst,
};

/// The six panes' still images rendered alone at the panes' sizes.
double bareRenders(const std::vector<std::pair<comparisonview::ComparisonMPRGrid*, workspace::OrthoPane*>>& panes,
                   BareCache cache)
{
    QElapsedTimer clock;
    clock.start();
    render::MprRenderer::shared().clearCache();
    for (const auto& [grid, pane] : panes) {
        if (cache == BareCache::none)
            render::MprRenderer::shared().clearCache();
        const QSizeF size(pane->size());
        for (const DentalPlane plane : kPlanes)
            if (grid->pane(plane) == pane)
                benchmark::DoNotOptimize(grid->paneInputs(plane, size).renderImage(size, 1.0));
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

std::vector<std::pair<comparisonview::ComparisonMPRGrid*, workspace::OrthoPane*>> panesOf(
    const std::vector<comparisonview::ComparisonMPRGrid*>& grids)
{
    std::vector<std::pair<comparisonview::ComparisonMPRGrid*, workspace::OrthoPane*>> all;
    for (comparisonview::ComparisonMPRGrid* grid : grids)
        for (const DentalPlane plane : kPlanes)
            all.emplace_back(grid, grid->pane(plane));
    return all;
}

void BM_LinkedSliceScroll(benchmark::State& state)
{
    if (skipsWithoutGpu(state))
        return;
    BenchScreen screen;
    Presented presented(screen.view.get());
    const auto panes = screen.panes();
    if (panes.size() != 6) {
        state.SkipWithError("the screen does not show two grids");
        return;
    }
    std::vector<comparisonview::ComparisonMPRGrid*> grids{screen.view->column(ComparisonSide::primary)->grid(),
                                                          screen.view->column(ComparisonSide::secondary)->grid()};
    const auto bare = panesOf(grids);
    int live = 0;
    for (const workspace::OrthoPane* pane : panes)
        live += pane->usesLiveDrawing() ? 1 : 0;
    int frame = 0;
    double frameMS = 0.0;
    double bareMS = 0.0;
    // The live panes lower their resolution when a frame takes too long: a frame drawn smaller
    // than the bare renders would make the figure look better than it is.
    double lowestScale = 1.0;
    PaintCounts paints;
    for (auto _ : state) {
        frameMS += scrollFrame(screen, presented, ++frame);
        for (const workspace::OrthoPane* pane : panes)
            if (const render::MprLivePaneView* view = pane->liveView())
                lowestScale = std::min(lowestScale, view->renderScale());
        bareMS += bareRenders(bare, BareCache::none);
    }
    paints.print(frame);
    const auto count = static_cast<double>(state.iterations());
    state.counters["live panes"] = live;
    state.counters["lowest live scale"] = lowestScale;
    state.counters["frame ms"] = frameMS / count;
    state.counters["six bare renders ms"] = bareMS / count;
    state.counters["ratio"] = frameMS / bareMS; // limit 1.3x
}
BENCHMARK(BM_LinkedSliceScroll)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ComparisonExport(benchmark::State& state)
{
    if (skipsWithoutGpu(state))
        return;
    BenchScreen screen;
    // Grids laid out as the export lays them, for the bare renders of the same six panes.
    QWidget composite;
    composite.setAttribute(Qt::WA_DontShowOnScreen);
    composite.setGeometry(0, 0, 1600, 1000);
    std::vector<comparisonview::ComparisonMPRGrid*> grids;
    for (const ComparisonSide side : {ComparisonSide::primary, ComparisonSide::secondary}) {
        comparisonview::ComparisonGridOptions options;
        options.forExport = true;
        auto* grid = new comparisonview::ComparisonMPRGrid(screen.workspace, screen.workspace.mprState(side),
                                                           std::move(options), &composite);
        grid->setGeometry(side == ComparisonSide::primary ? 0 : 1600 - 799, 0, 799, 1000);
        grids.push_back(grid);
    }
    composite.show();
    for (auto* grid : grids)
        grid->refresh();
    const auto bare = panesOf(grids);
    double exportMS = 0.0;
    double bareMS = 0.0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        render::MprRenderer::shared().clearCache();
        benchmark::DoNotOptimize(comparisonview::renderComparisonPicture(*screen.view));
        exportMS += static_cast<double>(clock.nsecsElapsed()) / 1e6;
        bareMS += bareRenders(bare, BareCache::emptiedFirst);
    }
    const auto count = static_cast<double>(state.iterations());
    state.counters["export ms"] = exportMS / count;
    state.counters["six bare renders ms"] = bareMS / count;
    state.counters["ratio"] = exportMS / bareMS; // limit 1.5x
}
BENCHMARK(BM_ComparisonExport)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace quor::bench
