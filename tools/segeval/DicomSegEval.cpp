// SPDX-License-Identifier: LicenseRef-Quor
// Numbers the teeth of a DICOM folder the way the dental workspace does: the folder
// walk, the main series, the volume builder, the anatomy run and the model numbering
// that "Пронумеровать зубы" calls. Compares what other makers' series give against the
// raw head that quor_segeval measures.
//   quor_dicomsegeval DIR [MODEL]
// Prints the volume's geometry and rescale, then one line per numbered tooth: FDI,
// centre in mm of the voxel-axis frame, and the same centre in patient directions
// (L, P, S) measured from the volume's lowest patient corner, so that two series of one
// head stored in other orders or orientations give the same figures.
#include "anatomy/SegmentationModel.h"
#include "anatomy/SegmentationRun.h"
#include "dicom/DicomLoader.h"
#include "dicom/MainSeriesChoice.h"
#include "teeth/ModelToothNumbering.h"
#include "volume/Volume.h"
#include "volume/VolumeBuilder.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace quor;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The patient-frame position of `mm` (voxel-axis millimetres) from the lowest corner
/// of the volume's box in patient coordinates.
std::array<double, 3> patientFromCorner(const volume::Volume& volume, const std::array<double, 3>& mm)
{
    const std::array<double, 3> extent{volume.cols * volume.voxelSpacing.x, volume.rows * volume.voxelSpacing.y,
                                       volume.slices * volume.voxelSpacing.z};
    std::array<double, 3> out{0.0, 0.0, 0.0};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        double position = 0.0;
        double corner = 0.0;
        for (std::size_t v = 0; v < 3; ++v) {
            const double d = volume::Mat3::component(volume.voxelToLPS.column(v), axis);
            position += d * mm[v];
            corner += std::min(0.0, d * extent[v]);
        }
        out[axis] = position - corner;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: quor_dicomsegeval DIR [MODEL]\n");
        return 2;
    }
    const std::filesystem::path model = argc > 2 ? std::filesystem::path(argv[2])
                                                 : std::filesystem::path(QUOR_SOURCE_MODEL_DIR) / "quorSeg.onnx";
    const auto started = std::chrono::steady_clock::now();
    const dicom::DicomLoadResult loaded = dicom::DicomLoader::load(argv[1]);
    std::vector<dicom::DicomSeriesPtr> series;
    for (const auto& patient : loaded.patients)
        for (const auto& study : patient->studies())
            for (const auto& one : study->series())
                series.push_back(one);
    const dicom::DicomSeriesPtr main = dicom::preferredVolumeSeries(series);
    if (!main) {
        std::fprintf(stderr, "no volume series in %s\n", argv[1]);
        return 1;
    }
    auto built = volume::VolumeBuilder::build(*main, {}, [] { return false; });
    if (!built) {
        std::fprintf(stderr, "the volume did not build\n");
        return 1;
    }
    const volume::Volume& volume = *built;
    const double loadSeconds = secondsSince(started);
    std::printf("dims %d %d %d spacing %.4f %.4f %.4f signed %d slope %.4f intercept %.1f calibrated %d\n", volume.cols,
                volume.rows, volume.slices, volume.voxelSpacing.x, volume.voxelSpacing.y, volume.voxelSpacing.z,
                volume.pixelIsSigned ? 1 : 0, volume.rescaleSlope, volume.rescaleIntercept,
                volume.usesCalibratedVoxelDomain ? 1 : 0);
    for (std::size_t v = 0; v < 3; ++v) {
        const core::Vec3& c = volume.voxelToLPS.column(v);
        std::printf("axis %zu %.3f %.3f %.3f\n", v, c.x, c.y, c.z);
    }
    const auto segmented = std::chrono::steady_clock::now();
    const auto segmentation = anatomy::segmentAnatomy(volume, model);
    if (!segmentation) {
        std::fprintf(stderr, "the model did not run\n");
        return 1;
    }
    const auto numbered = teeth::ModelToothNumbering::numberTeeth(*segmentation, volume);
    std::printf("turn %d %d %d source %d load %.1f s number %.1f s teeth %zu\n", segmentation->turn.flipX ? 1 : 0,
                segmentation->turn.flipY ? 1 : 0, segmentation->turn.flipZ ? 1 : 0,
                static_cast<int>(segmentation->turn.source), loadSeconds, secondsSince(segmented),
                numbered.labels.size());
    for (const auto& label : numbered.labels) {
        const std::array<double, 3> mm{label.centroidMM[0], label.centroidMM[1], label.centroidMM[2]};
        const auto patient = patientFromCorner(volume, mm);
        std::printf("tooth %lld %.2f %.2f %.2f lps %.2f %.2f %.2f\n", static_cast<long long>(label.fdi), mm[0], mm[1],
                    mm[2], patient[0], patient[1], patient[2]);
    }
    return 0;
}
