// SPDX-License-Identifier: LicenseRef-Quor
// VTK's GPU ray cast mapper (vtkOpenGLGPUVolumeRayCastMapper, offscreen) on the same
// phantom, transfer function, step, view and frame size as the Quor ray marcher.
#include "RayMarchBenchPhantom.h"

#include <benchmark/benchmark.h>

#include <vtkCamera.h>
#include <vtkColorTransferFunction.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkOpenGLGPUVolumeRayCastMapper.h>
#include <vtkPiecewiseFunction.h>
#include <vtkPointData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkUnsignedShortArray.h>
#include <vtkVolume.h>
#include <vtkVolumeProperty.h>

#include <cmath>

namespace quor::bench {

namespace {

void vtkRayCast(benchmark::State& state, double scale)
{
    const volume::Volume& v = rayMarchPhantom();
    vtkNew<vtkImageData> image;
    image->SetDimensions(v.cols, v.rows, v.slices);
    image->SetSpacing(kRayMarchSpacingMM, kRayMarchSpacingMM, kRayMarchSpacingMM);
    image->SetOrigin(kRayMarchSpacingMM / 2, kRayMarchSpacingMM / 2, kRayMarchSpacingMM / 2); // voxel centres
    vtkNew<vtkUnsignedShortArray> scalars;
    // VTK reads the phantom's voxels in place (save = 1: VTK never frees them).
    scalars->SetArray(const_cast<std::uint16_t*>(v.data.data()), static_cast<vtkIdType>(v.data.size()), 1);
    image->GetPointData()->SetScalars(scalars);

    // The bone preset, with HU shifted into the stored domain (stored = HU + 1000).
    vtkNew<vtkColorTransferFunction> color;
    vtkNew<vtkPiecewiseFunction> opacity;
    for (const render::TFPoint& p : render::TransferFunctions::bone().points) {
        color->AddRGBPoint(p.hu + 1000.0, p.color.x, p.color.y, p.color.z);
        opacity->AddPoint(p.hu + 1000.0, p.alpha);
    }
    vtkNew<vtkVolumeProperty> property;
    property->SetColor(color);
    property->SetScalarOpacity(opacity);
    property->SetScalarOpacityUnitDistance(kStepMM);
    property->SetInterpolationTypeToLinear();
    property->ShadeOn();
    property->SetAmbient(0.25);
    property->SetDiffuse(0.75);
    property->SetSpecular(0.25);

    vtkNew<vtkOpenGLGPUVolumeRayCastMapper> mapper;
    mapper->SetInputData(image);
    mapper->SetAutoAdjustSampleDistances(0);
    mapper->SetSampleDistance(static_cast<float>(kStepMM));
    mapper->SetImageSampleDistance(static_cast<float>(1.0 / scale)); // the adaptive frame's pixel count
    vtkNew<vtkVolume> actor;
    actor->SetMapper(mapper);
    actor->SetProperty(property);

    vtkNew<vtkRenderer> renderer;
    renderer->AddVolume(actor);
    renderer->SetBackground(0, 0, 0);
    // The Quor camera without framing: look along +z at the centre, up = -y, half height
    // 0.75 x the largest extent, distance 1.5 x it, parallel rays.
    const double extent = kRayMarchSide * kRayMarchSpacingMM;
    const double c = extent / 2;
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->ParallelProjectionOn();
    camera->SetFocalPoint(c, c, c);
    camera->SetPosition(c, c, c - 1.5 * extent);
    camera->SetViewUp(0, -1, 0);
    camera->SetParallelScale(0.75 * extent);
    camera->SetClippingRange(0.01, 3.0 * extent);

    vtkNew<vtkRenderWindow> window;
    window->SetOffScreenRendering(1);
    window->SetSize(kFrameWidth, kFrameHeight);
    window->AddRenderer(renderer);
    window->Render(); // uploads the volume once, outside the timing
    window->WaitForCompletion();
    for (auto _ : state) {
        window->Render();
        window->WaitForCompletion();
    }
    state.counters["pixels"] = kFrameWidth * kFrameHeight * scale * scale;
}

} // namespace

static void BM_VtkGpuRayCastBoneFull(benchmark::State& state)
{
    vtkRayCast(state, 1.0);
}
BENCHMARK(BM_VtkGpuRayCastBoneFull)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_VtkGpuRayCastBoneAdaptive(benchmark::State& state)
{
    vtkRayCast(state, adaptiveScale());
}
BENCHMARK(BM_VtkGpuRayCastBoneAdaptive)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace quor::bench
