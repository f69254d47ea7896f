// SPDX-License-Identifier: LicenseRef-Quor
// Opening a four-model scan (1.2 M triangles as binary STL) in the scan viewer up to the first
// drawn frame of its scene, beside reading the four files alone. Run under a display (xvfb-run).
#include "library/LibraryStore.h"
#include "scanlibrary/ScanLibraryStore.h"
#include "scans/ScanMeshLoader.h"
#include "scanviewer/ScanViewerScene.h"
#include "scanviewer/ScanViewerView.h"

#include <benchmark/benchmark.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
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

/// The library with the scan imported once; the files are read again by every opening.
struct Fixture {
    QTemporaryDir dir;
    fs::path source = fs::path(dir.path().toStdString()) / "scan";
    std::unique_ptr<quor::scanlibrary::ScanLibraryStore> store;
    quor::scans::ScanRecord record;

    Fixture()
    {
        fs::create_directories(source);
        // 387 x 387 x 2 x 4 = 1.198 M triangles.
        const char* names[] = {"upper.stl", "lower.stl", "bite_left.stl", "bite_right.stl"};
        for (int m = 0; m < 4; ++m)
            writeModel(source / names[m], 387, static_cast<float>(m) * 6.0f);
        store = std::make_unique<quor::scanlibrary::ScanLibraryStore>(fs::path(dir.path().toStdString()) / "Scans");
        bool finished = false;
        store->importScan(source, false, std::nullopt, [&finished] { finished = true; });
        waitUntil([&] { return finished && !store->isLoading(); });
        record = store->records().front();
    }
    std::vector<fs::path> files() const
    {
        std::vector<fs::path> out;
        for (const auto& model : record.models)
            out.push_back(fs::path(dir.path().toStdString()) / "Scans" / record.folderName / model.relativePath);
        return out;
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
    for (auto _ : state) {
        bool opened = false;
        f.store->openScan(f.record, [&opened] { opened = true; });
        waitUntil([&] { return opened && !f.store->isLoading(); });
    }
}
BENCHMARK(BM_StoreOpensTheScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_OpenToFirstSceneFrame(benchmark::State& state)
{
    Fixture& f = fixture();
    quor::library::LibraryStore cts{quor::library::LibraryStore::Services{}};
    if (!f.store->currentSession()) {
        bool opened = false;
        f.store->openScan(f.record, [&opened] { opened = true; });
        waitUntil([&] { return opened && !f.store->isLoading(); });
    }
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
        bool shown = false;
        bool opened = false;
        bool drawn = false;
        waitUntil([&] {
            if (!watched && view->sceneView()) {
                watched = view->sceneView();
                QObject::connect(watched, &QOpenGLWidget::frameSwapped, [&] {
                    shown = true;
                    if (opened && watched && watched->session() == f.store->currentSession())
                        drawn = true;
                });
            }
            return shown;
        });
        // Frames of the old scan still asked for are drawn before the pick.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.ResumeTiming();
        QElapsedTimer split;
        split.start();
        qint64 openMs = 0;
        f.store->openScan(f.record, [&] {
            opened = true;
            openMs = split.elapsed();
        });
        waitUntil([&] { return drawn; });
        state.counters["open_ms"] = static_cast<double>(openMs);
        state.counters["frame_ms"] = static_cast<double>(split.elapsed() - openMs);
        state.PauseTiming();
        view.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenToFirstSceneFrame)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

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
