// SPDX-License-Identifier: LicenseRef-Quor
// Opening a four-model scan (1.2 M triangles as binary STL) in the scan viewer up to the first
// drawn frame of its scene, beside reading the four files alone and beside the bare renderer
// drawing the same models once (their upload and one frame) in a GL widget of the same size.
// Run under a display (xvfb-run).
#include "library/LibraryStore.h"
#include "render/ScanSceneRenderer.h"
#include "scanlibrary/ScanLibraryStore.h"
#include "scanlibrary/ScanSession.h"
#include "scans/ScanMeshLoader.h"
#include "scanviewer/ScanViewerScene.h"
#include "scanviewer/ScanViewerView.h"

#include <benchmark/benchmark.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtOpenGL/QOpenGLFunctions_4_5_Core>
#include <QtOpenGL/QOpenGLVersionFunctionsFactory>
#include <QtOpenGLWidgets/QOpenGLWidget>
#include <QtWidgets/QApplication>

#include <cmath>
#include <fstream>

namespace {

namespace fs = std::filesystem;

/// A bumpy grid of `side` x `side` cells (two triangles each), lifted by `z`, as binary STL.
void writeModel(const fs::path& path, int side, float z)
{
    std::ofstream out(path, std::ios::binary);
    const std::string header(80, ' ');
    out.write(header.data(), 80);
    const auto count = static_cast<std::uint32_t>(side * side * 2);
    out.write(reinterpret_cast<const char*>(&count), 4);
    const float cell = 60.0f / static_cast<float>(side);
    auto at = [&](int i, int j) {
        const float x = static_cast<float>(i) * cell, y = static_cast<float>(j) * cell;
        return std::array<float, 3>{x, y, z + 2.0f * std::sin(x * 0.5f) * std::cos(y * 0.4f)};
    };
    auto triangle = [&out](const std::array<float, 3>& a, const std::array<float, 3>& b, const std::array<float, 3>& c) {
        const float normal[3] = {0, 0, 1};
        out.write(reinterpret_cast<const char*>(normal), 12);
        for (const auto* v : {&a, &b, &c})
            out.write(reinterpret_cast<const char*>(v->data()), 12);
        const std::uint16_t attributes = 0;
        out.write(reinterpret_cast<const char*>(&attributes), 2);
    };
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            triangle(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            triangle(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
}

void waitUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

/// The library with two scans of the same size imported once, so that every pick opens
/// another scan than the one on screen; the files are read again by every opening.
struct Fixture {
    QTemporaryDir dir;
    fs::path root = fs::path(dir.path().toStdString());
    std::unique_ptr<quor::scanlibrary::ScanLibraryStore> store;
    std::vector<quor::scans::ScanRecord> records;

    Fixture()
    {
        store = std::make_unique<quor::scanlibrary::ScanLibraryStore>(root / "Scans");
        // 387 x 387 x 2 x 4 = 1.198 M triangles a scan.
        const char* names[] = {"upper.stl", "lower.stl", "bite_left.stl", "bite_right.stl"};
        for (int scan = 0; scan < 2; ++scan) {
            const fs::path source = root / ("scan" + std::to_string(scan));
            fs::create_directories(source);
            for (int m = 0; m < 4; ++m)
                writeModel(source / names[m], 387, static_cast<float>(m) * 6.0f + static_cast<float>(scan));
            bool finished = false;
            store->importScan(source, false, std::nullopt, [&finished] { finished = true; });
            waitUntil([&] { return finished && !store->isLoading(); });
        }
        records = store->records();
    }
    const quor::scans::ScanRecord& record() const { return records.front(); }
    std::vector<fs::path> files() const
    {
        std::vector<fs::path> out;
        for (const auto& model : record().models)
            out.push_back(root / "Scans" / record().folderName / model.relativePath);
        return out;
    }
    /// Opens `record` and waits until it is the current session.
    void open(const quor::scans::ScanRecord& opened)
    {
        bool done = false;
        store->openScan(opened, [&done] { done = true; });
        waitUntil([&] { return done && !store->isLoading(); });
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_ReadTheFourFiles(benchmark::State& state)
{
    const auto files = fixture().files();
    for (auto _ : state) {
        std::size_t triangles = 0;
        for (const auto& file : files)
            triangles += quor::scans::ScanMeshLoader::load(file)->triangleCount();
        benchmark::DoNotOptimize(triangles);
    }
}
BENCHMARK(BM_ReadTheFourFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_StoreOpensTheScan(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state)
        f.open(f.record());
}
BENCHMARK(BM_StoreOpensTheScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_OpenToFirstSceneFrame(benchmark::State& state)
{
    Fixture& f = fixture();
    quor::library::LibraryStore cts{quor::library::LibraryStore::Services{}};
    if (f.records.size() < 2) {
        state.SkipWithError("the two scans were not imported");
        return;
    }
    if (!f.store->currentSession())
        f.open(f.record());
    double openMsSum = 0, frameMsSum = 0, settledMsSum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The window shows the scan opened before, as when the user picks another one in the
        // library; the clock runs from the pick to the first frame drawn of the new session.
        auto view = std::make_unique<quor::scanviewer::ScanViewerView>(cts, *f.store);
        view->resize(1200, 800);
        if (state.range(0) == 0)
            view->sceneController().setQuality(quor::scanviewer::ScanDisplayQuality::fast);
        view->show();
        QPointer<quor::scanviewer::ScanSceneGpuView> watched;
        QElapsedTimer split;
        bool shown = false;
        bool opened = false;
        qint64 drawnMs = -1;
        qint64 settledMs = -1;
        waitUntil([&] {
            if (!watched && view->sceneView()) {
                watched = view->sceneView();
                QObject::connect(watched, &QOpenGLWidget::frameSwapped, [&] {
                    shown = true;
                    if (!opened || !watched || watched->session() != f.store->currentSession())
                        return;
                    if (drawnMs < 0)
                        drawnMs = split.elapsed();
                    // Settled: drawn with the multisampling the quality asks for.
                    if (settledMs < 0 && (watched->samples() == 0) == (watched->framebufferSamples() == 0))
                        settledMs = split.elapsed();
                });
            }
            return shown;
        });
        // The shown scan's own checks end first (a proposal is answered by keeping the
        // original position), as they have when the user picks another scan, and the frames
        // they ask for are drawn: half a second passes with none of them running.
        QElapsedTimer quiet;
        quiet.start();
        waitUntil([&] {
            if (view->state().pendingBiteAlignment)
                view->keepOriginalBitePosition();
            const auto& s = view->state();
            if (s.biteAssessmentWorker || s.biteProposalWorker || s.isAligningBite || s.pendingBiteAlignment)
                quiet.restart();
            return quiet.elapsed() >= 500;
        });
        // The scan not on screen now.
        const auto onScreen = f.store->currentSession()->record().id;
        const auto& picked = f.records[0].id == onScreen ? f.records[1] : f.records[0];
        state.ResumeTiming();
        split.start();
        qint64 openMs = 0;
        f.store->openScan(picked, [&] {
            opened = true;
            openMs = split.elapsed();
        });
        waitUntil([&] { return drawnMs >= 0; });
        state.PauseTiming();
        waitUntil([&] { return settledMs >= 0; });
        openMsSum += static_cast<double>(openMs);
        frameMsSum += static_cast<double>(drawnMs - openMs);
        settledMsSum += static_cast<double>(settledMs);
        view.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    // Means over the iterations: the pick to the opened session, from there to its first
    // frame, and the pick to the first frame with the quality's multisampling.
    state.counters["open_ms"] = benchmark::Counter(openMsSum, benchmark::Counter::kAvgIterations);
    state.counters["frame_ms"] = benchmark::Counter(frameMsSum, benchmark::Counter::kAvgIterations);
    state.counters["settled_ms"] = benchmark::Counter(settledMsSum, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OpenToFirstSceneFrame)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);


/// The scene renderer alone in a GL widget made as the viewer's scene view is made: it draws
/// the models it is handed, uploading them at their first frame.
class BareSceneWidget : public QOpenGLWidget {
public:
    explicit BareSceneWidget(QWidget* parent) : QOpenGLWidget(parent)
    {
        QSurfaceFormat format = QSurfaceFormat::defaultFormat();
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setVersion(4, 5);
        format.setProfile(QSurfaceFormat::CoreProfile);
        format.setDepthBufferSize(24);
        setFormat(format);
        setUpdateBehavior(QOpenGLWidget::NoPartialUpdate);
    }
    ~BareSceneWidget() override
    {
        if (m_renderer && context()) {
            makeCurrent();
            m_renderer->release();
            doneCurrent();
        }
    }
    void show(const quor::render::ScanSceneFrame& frame, int samples)
    {
        m_frame = frame;
        m_samples = samples;
        update();
    }
    bool ready() const { return m_renderer != nullptr; }

protected:
    void initializeGL() override
    {
        auto* gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_4_5_Core>(context());
        if (!gl || !gl->initializeOpenGLFunctions())
            return;
        m_renderer = std::make_unique<quor::render::ScanSceneRenderer>();
        if (!m_renderer->initialize(*gl))
            m_renderer.reset();
    }
    void paintGL() override
    {
        if (!m_renderer)
            return;
        m_renderer->setSamples(m_samples);
        const QSize size(static_cast<int>(std::lround(width() * devicePixelRatioF())),
                         static_cast<int>(std::lround(height() * devicePixelRatioF())));
        m_renderer->render(m_frame, size, defaultFramebufferObject());
    }

private:
    std::unique_ptr<quor::render::ScanSceneRenderer> m_renderer;
    quor::render::ScanSceneFrame m_frame;
    int m_samples = 4;
};

/// The frame the viewer draws first for the open scan: its models as the session holds them,
/// seen from the front as the view fits them, over the backdrop.
quor::render::ScanSceneFrame firstSceneFrame(const quor::scanlibrary::ScanSession& session, double aspect)
{
    quor::render::ScanSceneFrame frame;
    frame.backdrop = &quor::scanviewer::scanSceneBackdropImage();
    const auto camera = quor::scanviewer::fitStandardView(quor::scans::ScanStandardView::anterior, session.models(), aspect);
    if (camera) {
        const quor::scans::Float3 axes[3] = {camera->right, camera->up, camera->back};
        for (int r = 0; r < 3; ++r) {
            frame.view(r, 0) = axes[r].x;
            frame.view(r, 1) = axes[r].y;
            frame.view(r, 2) = axes[r].z;
            frame.view(r, 3) = -axes[r].dot(camera->position);
        }
        frame.orthoScale = camera->orthoScale;
    }
    for (const auto& model : session.models()) {
        quor::render::ScanSceneModel draw;
        draw.id = model.id;
        draw.mesh = model.mesh.get();
        draw.color = model.color;
        draw.opacity = model.opacity;
        draw.visible = model.isVisible;
        draw.transform = model.transform;
        frame.models.push_back(std::move(draw));
    }
    return frame;
}

/// The bound of the opening: the bare renderer uploads the open scan's models and draws the
/// same first frame (all four uploaded, the visible ones drawn) in a widget of the scene
/// view's size inside a shown window. `redraw_ms` is a second frame of the uploaded models.
void BM_BareRendererFirstFrame(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.store->currentSession())
        f.open(f.record());
    const auto* session = f.store->currentSession();
    if (!session) {
        state.SkipWithError("the scan did not open");
        return;
    }
    QWidget window;
    window.resize(1200, 800);
    auto* widget = new BareSceneWidget(&window);
    widget->setGeometry(0, 0, 1200, 800);
    const int samples = static_cast<int>(state.range(0));
    bool swapped = false;
    QObject::connect(widget, &QOpenGLWidget::frameSwapped, [&swapped] { swapped = true; });
    window.show();
    waitUntil([&] { return swapped; });
    if (!widget->ready()) {
        state.SkipWithError("no 4.5 core profile here");
        return;
    }
    const auto frame = firstSceneFrame(*session, 1200.0 / 800.0);
    auto drawOnce = [&](const quor::render::ScanSceneFrame& shown) {
        swapped = false;
        widget->show(shown, samples);
        waitUntil([&] { return swapped; });
    };
    double redrawMsSum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A frame without models lets the renderer drop the uploads of the last round.
        quor::render::ScanSceneFrame empty = frame;
        empty.models.clear();
        drawOnce(empty);
        state.ResumeTiming();
        drawOnce(frame);
        state.PauseTiming();
        QElapsedTimer redraw;
        redraw.start();
        drawOnce(frame);
        redrawMsSum += static_cast<double>(redraw.elapsed());
        state.ResumeTiming();
    }
    state.counters["redraw_ms"] = benchmark::Counter(redrawMsSum, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BareRendererFirstFrame)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
