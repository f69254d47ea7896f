// SPDX-License-Identifier: LicenseRef-Quor
// Segments a raw HU volume with the program's own anatomy run and writes what it
// found, so the training scripts of resources/models measure a network through
// exactly the window, turn and teeth map the program uses.
//   quor_segeval HU.i16.gz COLS ROWS SLICES SX SY SZ DOWN OUT [MODEL]
// HU.i16.gz holds little-endian int16 HU, x fastest, gzip-compressed; DOWN = 1
// when the slices run from the top of the head down (z towards inferior).
// Writes OUT.classes.u8 (the run's class of every voxel), OUT.map.u8 (the FDI
// number of the teeth map at every voxel centre, 0 elsewhere) and OUT.teeth.txt
// (one line per map tooth: FDI and centre in mm of the voxel-axis frame).
#include "anatomy/AnatomyTeethMap.h"
#include "anatomy/SegmentationRun.h"
#include "planning/SegmentationGrid.h"
#include "volume/Volume.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace quor;

std::vector<std::int16_t> readHU(const std::string& path, std::size_t count)
{
    std::vector<std::int16_t> hu(count);
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file)
        return {};
    const auto bytes = static_cast<unsigned>(count * sizeof(std::int16_t));
    const int read = gzread(file, hu.data(), bytes);
    gzclose(file);
    if (read != static_cast<int>(bytes))
        return {};
    return hu;
}

int fdiOfMapLabel(std::uint8_t label)
{
    if (label > 34)
        label = static_cast<std::uint8_t>(label - 32);
    if (label < 3)
        return 0;
    const int quadrant = (label + 5) / 8;
    return 10 * quadrant + label + 6 - 8 * quadrant;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 10) {
        std::fprintf(stderr, "usage: quor_segeval HU.i16.gz COLS ROWS SLICES SX SY SZ DOWN OUT [MODEL]\n");
        return 2;
    }
    const int cols = std::stoi(argv[2]);
    const int rows = std::stoi(argv[3]);
    const int slices = std::stoi(argv[4]);
    const core::Vec3 spacing{std::stod(argv[5]), std::stod(argv[6]), std::stod(argv[7])};
    const bool down = std::string(argv[8]) == "1";
    const std::string out = argv[9];
    const std::filesystem::path model =
        argc > 10 ? std::filesystem::path(argv[10]) : std::filesystem::path(QUOR_SOURCE_MODEL_DIR) / "quorSeg.onnx";
    const auto count = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows) * static_cast<std::size_t>(slices);
    const std::vector<std::int16_t> hu = readHU(argv[1], count);
    if (hu.empty()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }

    volume::Volume volume;
    volume.cols = cols;
    volume.rows = rows;
    volume.slices = slices;
    volume.voxelSpacing = spacing;
    volume.rescaleIntercept = -1024.0;
    std::vector<std::uint16_t> stored(count);
    for (std::size_t i = 0; i < count; ++i)
        stored[i] = static_cast<std::uint16_t>(std::max(0, hu[i] + 1024));
    volume.data = volume::VoxelBuffer(std::move(stored));
    volume.sliceRescaleTransforms.assign(static_cast<std::size_t>(slices), volume::RescaleTransform{1.0, -1024.0});
    volume.hasOrientation = true;
    volume.hasReliablePixelSpacing = true;
    volume.hasReliableSliceGeometry = true;
    if (down)
        volume.voxelToLPS = volume::Mat3::fromColumns({1, 0, 0}, {0, 1, 0}, {0, 0, -1});

    const auto result = anatomy::segmentAnatomy(volume, model);
    if (!result) {
        std::fprintf(stderr, "the model did not run\n");
        return 1;
    }
    const auto map = anatomy::AnatomyTeethMap::build(*result, volume);

    const planning::VolumeGrid grid = planning::VolumeGrid::of(volume);
    std::vector<std::uint8_t> classes(count, 0);
    std::vector<std::uint8_t> teeth(count, 0);
    std::size_t i = 0;
    for (int z = 0; z < slices; ++z)
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x, ++i) {
                const core::Vec3 voxelMM{x * spacing.x, y * spacing.y, z * spacing.z};
                if (const auto index = planning::segmentation_grid::cellIndex(*result, voxelMM, grid))
                    classes[i] = result->classes[*index];
                if (map) {
                    const std::array<float, 3> centre{static_cast<float>((x + 0.5) * spacing.x),
                                                      static_cast<float>((y + 0.5) * spacing.y),
                                                      static_cast<float>((z + 0.5) * spacing.z)};
                    teeth[i] = static_cast<std::uint8_t>(fdiOfMapLabel(map->labelAt(centre)));
                }
            }
    std::ofstream(out + ".classes.u8", std::ios::binary)
        .write(reinterpret_cast<const char*>(classes.data()), static_cast<std::streamsize>(count));
    std::ofstream(out + ".map.u8", std::ios::binary)
        .write(reinterpret_cast<const char*>(teeth.data()), static_cast<std::streamsize>(count));
    std::ofstream list(out + ".teeth.txt");
    if (map)
        for (const anatomy::AnatomyTooth& tooth : map->teeth)
            list << tooth.fdi << ' ' << tooth.centerMM[0] << ' ' << tooth.centerMM[1] << ' ' << tooth.centerMM[2] << '\n';
    return 0;
}
