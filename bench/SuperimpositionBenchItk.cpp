// SPDX-License-Identifier: LicenseRef-Quor
// ITK's rigid registration on the same cube and sample counts as our search: Euler angles about
// the cube's centre, the normalised correlation metric, regular sampling of 12000, 40000 and
// 80000 points in three levels, a regular-step gradient descent.
#include "SuperimpositionBenchPhantom.h"

#include <itkCorrelationImageToImageMetricv4.h>
#include <itkEuler3DTransform.h>
#include <itkImage.h>
#include <itkImageRegistrationMethodv4.h>
#include <itkRegistrationParameterScalesFromPhysicalShift.h>
#include <itkRegularStepGradientDescentOptimizerv4.h>

#include <algorithm>
#include <cmath>

namespace quor::bench {
namespace {

using Image = itk::Image<float, 3>;

// The volume's HU between voxel (x0, y0, z0) and (x1, y1, z1) inclusive, at its millimetre place.
Image::Pointer toItk(const volume::Volume& v, int x0, int y0, int z0, int x1, int y1, int z1)
{
    // The cropped image is indexed from 0 and its origin carries the crop: x0 = 100 at 0.3 mm puts
    // the first voxel at 30 mm. The cube and the whole overlay thus keep one convention, with
    // voxel 0 of the source volume at 0 mm. Without the origin the registration would find the
    // crop offset as an extra translation.
    auto image = Image::New();
    Image::RegionType region;
    region.SetSize({static_cast<itk::SizeValueType>(x1 - x0 + 1), static_cast<itk::SizeValueType>(y1 - y0 + 1),
                    static_cast<itk::SizeValueType>(z1 - z0 + 1)});
    image->SetRegions(region);
    const double spacing[3] = {v.voxelSpacing.x, v.voxelSpacing.y, v.voxelSpacing.z};
    image->SetSpacing(spacing);
    const double origin[3] = {x0 * v.voxelSpacing.x, y0 * v.voxelSpacing.y, z0 * v.voxelSpacing.z};
    image->SetOrigin(origin);
    image->Allocate();
    // ITK's buffer has x fastest, then y, then z, the order of the loops below, so one advancing
    // pointer fills it.
    float* out = image->GetBufferPointer();
    const auto cols = static_cast<std::size_t>(v.cols), rows = static_cast<std::size_t>(v.rows);
    for (int z = z0; z <= z1; ++z)
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                *out++ = static_cast<float>(v.huFromCommon(v.commonValue(
                    (static_cast<std::size_t>(z) * rows + static_cast<std::size_t>(y)) * cols + static_cast<std::size_t>(x))));
    return image;
}

} // namespace

// ITK's transform maps points of the fixed image to the moving one. With the base fixed and the
// overlay moving, the result is already base to overlay and needs no inversion.
core::Mat4 itkRigidRegistration(const volume::Volume& base, const volume::Volume& overlay, const core::Vec3& centre,
                                double sizeMM)
{
    // Rounding up at the low end and down at the high end keeps only voxels inside the cube, and
    // the limits keep them inside the volume. For a centre at 60 mm and a 60 mm cube, 30 / 0.3 and
    // 90 / 0.3 give voxels 100 to 300, 201 along the axis.
    const auto first = [&](double mm, double spacing) { return std::max(0, static_cast<int>(std::ceil(mm / spacing))); };
    const auto last = [&](double mm, double spacing, int count) {
        return std::min(count - 1, static_cast<int>(std::floor(mm / spacing)));
    };
    const double half = sizeMM / 2;
    const auto fixed = toItk(base, first(centre.x - half, base.voxelSpacing.x), first(centre.y - half, base.voxelSpacing.y),
                             first(centre.z - half, base.voxelSpacing.z),
                             last(centre.x + half, base.voxelSpacing.x, base.cols),
                             last(centre.y + half, base.voxelSpacing.y, base.rows),
                             last(centre.z + half, base.voxelSpacing.z, base.slices));
    // The overlay stays whole, so cube points that the transform carries outside the cube still
    // find voxels to compare with.
    const auto moving = toItk(overlay, 0, 0, 0, overlay.cols - 1, overlay.rows - 1, overlay.slices - 1);

    using Transform = itk::Euler3DTransform<double>;
    using Metric = itk::CorrelationImageToImageMetricv4<Image, Image>;
    using Optimizer = itk::RegularStepGradientDescentOptimizerv4<double>;
    using Registration = itk::ImageRegistrationMethodv4<Image, Image, Transform>;

    // A new transform is the identity, the starting pose. Turning about the cube's centre keeps
    // rotation and translation largely independent; about the volume's corner, some 96 mm away,
    // one degree could shift the cube by up to 1.7 mm.
    auto transform = Transform::New();
    Transform::InputPointType pivot;
    pivot[0] = centre.x;
    pivot[1] = centre.y;
    pivot[2] = centre.z;
    transform->SetCenter(pivot);

    // Parameter scales and the first step from physical shifts of the cube's points (1 mm at most).
    auto metric = Metric::New();
    auto scales = itk::RegistrationParameterScalesFromPhysicalShift<Metric>::New();
    // The estimator measures shifts through the metric, so it must be given the same metric object
    // as the registration.
    scales->SetMetric(metric);
    auto optimizer = Optimizer::New();
    optimizer->SetScalesEstimator(scales);
    // The learning rate is estimated once at the start of an optimisation. After that the step
    // only shrinks, halving when the gradient turns back on itself, until it falls under the
    // minimum length or the iterations run out.
    optimizer->SetDoEstimateLearningRateOnce(true);
    optimizer->SetDoEstimateLearningRateAtEachIteration(false);
    optimizer->SetMaximumStepSizeInPhysicalUnits(1.0);
    optimizer->SetMinimumStepLength(1e-4);
    optimizer->SetRelaxationFactor(0.5);
    optimizer->SetNumberOfIterations(300);

    auto registration = Registration::New();
    registration->SetFixedImage(fixed);
    registration->SetMovingImage(moving);
    registration->SetMetric(metric);
    registration->SetOptimizer(optimizer);
    registration->SetInitialTransform(transform);
    // The registration optimises `transform` itself, which is why the result can be read from it
    // after Update.
    registration->InPlaceOn();
    registration->SetNumberOfLevels(3);
    Registration::ShrinkFactorsArrayType shrink(3);
    // Shrink factor 1 and, below, smoothing 0 keep the full resolution at each level; the levels
    // differ only in how many points they sample.
    shrink.Fill(1);
    registration->SetShrinkFactorsPerLevel(shrink);
    Registration::SmoothingSigmasArrayType sigmas(3);
    sigmas.Fill(0);
    registration->SetSmoothingSigmasPerLevel(sigmas);
    // ITK's percentages are fractions from 0 to 1. A cube of 201 voxels a side has 8,120,601
    // points, so 12000 of them are about 0.0015 and 80000 about 0.0099. A cube with fewer points
    // than asked for is capped at 1.
    const double points = static_cast<double>(fixed->GetLargestPossibleRegion().GetNumberOfPixels());
    Registration::MetricSamplingPercentageArrayType percentages(3);
    percentages[0] = std::min(1.0, 12000 / points);
    percentages[1] = std::min(1.0, 40000 / points);
    percentages[2] = std::min(1.0, 80000 / points);
    registration->SetMetricSamplingStrategy(Registration::MetricSamplingStrategyEnum::REGULAR);
    registration->SetMetricSamplingPercentagePerLevel(percentages);
    registration->MetricSamplingReinitializeSeed(20231); // the same jittered grid in every run
    registration->Update();

    const auto matrix = transform->GetMatrix();
    // The offset already includes the pivot: it is t + c - R c, so that R p + offset maps a point
    // directly. The plain translation parameters would leave the pivot out and give a wrong last
    // column.
    const auto offset = transform->GetOffset();
    core::Mat4 m = core::Mat4::identity();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            m(r, c) = matrix(static_cast<unsigned>(r), static_cast<unsigned>(c));
        m(r, 3) = offset[static_cast<unsigned>(r)];
    }
    return m;
}

} // namespace quor::bench
