// SPDX-License-Identifier: LicenseRef-Quor
// VTK's Dijkstra geodesic path between the same two vertices of the 300k-vertex jaw as
// BM_SurfacePath, and vtkCutter on the same 1-million-triangle surface and plane as BM_SliceCut.
#include "ScanGeometryBenchFixture.h"

#include <vtkCellArray.h>
#include <vtkCutter.h>
#include <vtkDijkstraGraphGeodesicPath.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <benchmark/benchmark.h>

namespace quor::bench {
namespace {

// Adds the points in mesh order, so a mesh vertex index is also its VTK point id. The path
// benchmark relies on this when it computes its end ids.
vtkSmartPointer<vtkPolyData> polyDataOf(const scans::ScanMesh& mesh)
{
    vtkNew<vtkPoints> points;
    points->SetDataTypeToFloat();
    points->SetNumberOfPoints(static_cast<vtkIdType>(mesh.vertices.size()));
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i)
        points->SetPoint(static_cast<vtkIdType>(i), mesh.vertices[i].x, mesh.vertices[i].y, mesh.vertices[i].z);
    vtkNew<vtkCellArray> cells;
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const vtkIdType ids[3] = {mesh.indices[i], mesh.indices[i + 1], mesh.indices[i + 2]};
        cells->InsertNextCell(3, ids);
    }
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    poly->SetPoints(points);
    poly->SetPolys(cells);
    // The poly data holds its own references to the points and cells, which therefore survive the
    // local vtkNew handles.
    return poly;
}

void BM_VtkDijkstraGeodesicPath(benchmark::State& state)
{
    const auto& model = pathSurface();
    const auto poly = polyDataOf(*model.mesh);
    // These must equal the sizes pathSurface() passes to archModel, because they turn grid
    // positions into vertex ids.
    const int along = 1200, around = 250;
    // The same formula as pathEnds: from = 150 * 250 + 62 = 37562 and to = 1050 * 250 + 62 =
    // 262562, both below the 300000 vertices.
    const vtkIdType from = (along / 8) * around + around / 4, to = (along * 7 / 8) * around + around / 4;
    double length = 0;
    for (auto _ : state) {
        // A new filter each round, because Update() on an unchanged one would not execute again.
        vtkNew<vtkDijkstraGraphGeodesicPath> path;
        path->SetInputData(poly);
        path->SetStartVertex(from);
        path->SetEndVertex(to);
        path->Update();
        auto* out = path->GetOutput();
        length = 0;
        // Adds up the segments between consecutive output points; an output with fewer than two
        // points leaves the length at 0.
        for (vtkIdType i = 1; i < out->GetNumberOfPoints(); ++i) {
            double a[3], b[3];
            out->GetPoint(i - 1, a);
            out->GetPoint(i, b);
            length += std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
        }
        benchmark::DoNotOptimize(length);
    }
    state.counters["length_mm"] = length;
}
BENCHMARK(BM_VtkDijkstraGeodesicPath)->Unit(benchmark::kMillisecond);

void BM_VtkCutter(benchmark::State& state)
{
    const auto poly = polyDataOf(*millionTriangles().mesh);
    vtkNew<vtkPlane> plane;
    // The arch's centreline runs from y = 40 at its ends to y = 0 at the front, so this plane cuts
    // both legs halfway.
    plane->SetOrigin(0, 20, 0);
    plane->SetNormal(0, 1, 0);
    vtkIdType lines = 0;
    for (auto _ : state) {
        // Created anew for the same reason as the path filter: a cutter that is up to date would
        // skip the work.
        vtkNew<vtkCutter> cutter;
        cutter->SetCutFunction(plane);
        cutter->SetInputData(poly);
        cutter->Update();
        lines = cutter->GetOutput()->GetNumberOfLines();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["segments"] = static_cast<double>(lines);
}
BENCHMARK(BM_VtkCutter)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quor::bench
