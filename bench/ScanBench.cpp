// SPDX-License-Identifier: LicenseRef-Quor
// Reading a 1-million-triangle scan model as binary STL, OBJ and binary PLY with our
// readers beside assimp (no post-processing), OpenCTM MG2 beside libopenctm, and the
// import of a 600 MB STL (copy, hash, record) beside `cp` followed by `sha256sum`.
// The reads are timed on the wall clock, the goal's measure; their CPU column is the
// whole process's (our readers use the thread pool, the peers one thread), which tells
// on a loaded machine how much of a gap is work and how much is waiting for cores.
#include "scanlibrary/ScanImport.h"
#include "scans/ScanMeshExporter.h"
#include "scans/ScanMeshLoader.h"
#include "WavyGridMesh.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <openctm.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace quor;

namespace {

// Times scan readers and a large import against their peers on generated files kept in one folder
// under the system's temporary directory. Each benchmark asks for its input before its loop
// starts, and writeOnce generates it only when it is absent, so generation is never timed and
// later runs reuse the files. Both sides of a comparison read the same file, and each round
// includes freeing what was read. The two import benchmarks delete their copy after each round
// with the timer paused.
const fs::path& folder()
{
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / "quor-scan-bench";
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// Called only from the file writers, so a run that finds its files in place never builds this
// mesh.
const scans::ScanMesh& model()
{
    static const scans::ScanMesh mesh = bench::wavyGridMesh(1'000'000);
    return mesh;
}

// Existence is the only check: after a change to the model or to a writer, delete the old file or
// the benchmarks go on reading it. A name with a subfolder needs a writer that creates that
// folder.
fs::path writeOnce(const char* name, const std::function<void(const fs::path&)>& write)
{
    const fs::path path = folder() / name;
    if (!fs::exists(path))
        write(path);
    return path;
}

fs::path stlFile()
{
    return writeOnce("model.stl", [](const fs::path& p) { (void)scans::exportBinarySTL(model(), p, scans::Float4x4::identity()); });
}

fs::path objFile()
{
    return writeOnce("model.obj", [](const fs::path& p) {
        std::ofstream out(p);
        // Default stream formatting keeps six significant digits, so 12.345678 is written as
        // 12.3457; the OBJ coordinates are rounded, while the PLY holds the exact floats.
        for (const auto& v : model().vertices)
            out << "v " << v.x << ' ' << v.y << ' ' << v.z << '\n';
        // OBJ counts vertices from 1, so the triangle 0, 1, 2 becomes "f 1 2 3".
        for (std::size_t t = 0; t < model().indices.size(); t += 3)
            out << "f " << model().indices[t] + 1 << ' ' << model().indices[t + 1] + 1 << ' ' << model().indices[t + 2] + 1
                << '\n';
    });
}

fs::path plyFile()
{
    return writeOnce("model.ply", [](const fs::path& p) {
        std::ofstream out(p, std::ios::binary);
        out << "ply\nformat binary_little_endian 1.0\nelement vertex " << model().vertices.size()
            << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << model().triangleCount()
            << "\nproperty list uchar int vertex_indices\nend_header\n";
        // The vertices go out as they lie in memory, which matches the header only while Float3 is
        // three packed floats and the machine is little-endian.
        out.write(reinterpret_cast<const char*>(model().vertices.data()),
                  static_cast<std::streamsize>(model().vertices.size() * sizeof(scans::Float3)));
        for (std::size_t t = 0; t < model().indices.size(); t += 3) {
            // A face takes 13 bytes: the count 3 in one byte, then three 4-byte indices copied
            // straight from the index array.
            out.put(3);
            out.write(reinterpret_cast<const char*>(&model().indices[t]), 12);
        }
    });
}

fs::path ctmFile()
{
    return writeOnce("model.ctm", [](const fs::path& p) {
        CTMcontext context = ctmNewContext(CTM_EXPORT);
        const auto& m = model();
        // The library is handed the address of the first coordinate and reads on from there, so
        // the vertices must be contiguous and the mesh not empty. The arrays have to stay alive
        // until ctmSave; the static model does. The null argument means no normals.
        ctmDefineMesh(context, &m.vertices.front().x, static_cast<CTMuint>(m.vertices.size()), m.indices.data(),
                      static_cast<CTMuint>(m.triangleCount()), nullptr);
        ctmCompressionMethod(context, CTM_METHOD_MG2);
        // MG2 snaps coordinates to a grid of this step, so the stored vertices can differ from the
        // model's by about 0.0005.
        ctmVertexPrecision(context, 0.001f);
        ctmSave(context, p.c_str());
        ctmFreeContext(context);
    });
}

void readOurs(benchmark::State& state, const fs::path& file)
{
    for (auto _ : state) {
        auto mesh = scans::ScanMeshLoader::load(file);
        if (!mesh)
            state.SkipWithError(mesh.error().message().c_str());
        benchmark::DoNotOptimize(mesh);
    }
}

void readAssimp(benchmark::State& state, const fs::path& file)
{
    for (auto _ : state) {
        // The importer owns the scene it returns; a new one per round makes freeing the scene part
        // of the time, as freeing the mesh is in readOurs.
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(file.string(), 0);
        if (!scene)
            state.SkipWithError("assimp could not read the file");
        benchmark::DoNotOptimize(scene);
    }
}

void BM_ReadSTL_Quor(benchmark::State& s) { readOurs(s, stlFile()); }
void BM_ReadSTL_Assimp(benchmark::State& s) { readAssimp(s, stlFile()); }
void BM_ReadOBJ_Quor(benchmark::State& s) { readOurs(s, objFile()); }
void BM_ReadOBJ_Assimp(benchmark::State& s) { readAssimp(s, objFile()); }
void BM_ReadPLY_Quor(benchmark::State& s) { readOurs(s, plyFile()); }
void BM_ReadPLY_Assimp(benchmark::State& s) { readAssimp(s, plyFile()); }
void BM_ReadMG2_Quor(benchmark::State& s) { readOurs(s, ctmFile()); }

void BM_ReadMG2_OpenCTM(benchmark::State& state)
{
    const fs::path file = ctmFile();
    for (auto _ : state) {
        CTMcontext context = ctmNewContext(CTM_IMPORT);
        ctmLoad(context, file.c_str());
        if (ctmGetError(context) != CTM_NONE)
            state.SkipWithError("libopenctm could not read the file");
        // This pointer leads into the context's own memory, so it must be used before the context
        // is freed.
        benchmark::DoNotOptimize(ctmGetFloatArray(context, CTM_VERTICES));
        ctmFreeContext(context);
    }
}

/// A 600 MB binary STL (12 million triangles), made once.
fs::path bigSTL()
{
    // Binary STL takes 84 bytes plus 50 per triangle: 12,000,000 * 50 + 84 = 600,000,084 bytes.
    // The mesh is a temporary, so its memory is released once the file is written.
    return writeOnce("big/upper.stl", [](const fs::path& p) {
        // folder() creates only the top folder, and opening a file for writing does not create
        // "big".
        fs::create_directories(p.parent_path());
        (void)scans::exportBinarySTL(bench::wavyGridMesh(12'000'000), p, scans::Float4x4::identity());
    });
}

void BM_Import600MB_Quor(benchmark::State& state)
{
    const fs::path source = bigSTL();
    const fs::path root = folder() / "library";
    fs::create_directories(root);
    for (auto _ : state) {
        auto prepared = scanlibrary::prepareScanImport(source, root, std::nullopt, [](const std::string&) {});
        if (!prepared)
            state.SkipWithError(prepared.error().c_str());
        // Removing the imported copy is not part of the import; without it each round would leave
        // another 600 MB on disk.
        state.PauseTiming();
        fs::remove_all(prepared->temporaryFolder);
        state.ResumeTiming();
    }
}

void BM_Import600MB_CpSha256(benchmark::State& state)
{
    const fs::path source = bigSTL();
    const fs::path copy = folder() / "copy.stl";
    // The quotes keep a path with spaces in one piece, and && makes a failed cp end the command
    // with a non-zero status, which the loop reports.
    const std::string command = "cp '" + source.string() + "' '" + copy.string() + "' && sha256sum '" + copy.string() +
                                "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cp or sha256sum failed");
        state.PauseTiming();
        // With the old copy gone, each cp creates a new file instead of overwriting one.
        fs::remove(copy);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_ReadSTL_Quor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ReadSTL_Assimp)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ReadOBJ_Quor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ReadOBJ_Assimp)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ReadPLY_Quor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ReadPLY_Assimp)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ReadMG2_Quor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ReadMG2_OpenCTM)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
// The rounds are fixed at two because each one moves 600 MB. Compare this pair by wall-clock time:
// the CPU column covers the benchmark's own thread, not the cp and sha256sum processes.
BENCHMARK(BM_Import600MB_Quor)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Import600MB_CpSha256)->Unit(benchmark::kMillisecond)->Iterations(2);
