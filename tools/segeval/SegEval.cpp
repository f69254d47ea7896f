// SPDX-License-Identifier: LicenseRef-Quor
// Segments a raw HU volume with the program's own anatomy run and writes what it
// found, so the training scripts of resources/models measure a network through
// exactly the window, turn and teeth map the program uses.
//   quor_segeval HU.i16.gz COLS ROWS SLICES SX SY SZ DOWN OUT [MODEL [CACHE]]
// HU.i16.gz holds little-endian int16 HU, x fastest, gzip-compressed; DOWN = 1
// when the slices run from the top of the head down (z towards inferior).
// Writes OUT.classes.u8 (the run's class of every voxel), OUT.map.u8 (the FDI
// number of the teeth map at every voxel centre, 0 elsewhere) and OUT.teeth.txt
// (one line per map tooth: FDI and centre in mm of the voxel-axis frame).
// With CACHE, the network's winning class and part of every cell of every slice it
// predicts go to that file on the first run; later runs read them from it instead
// of running the network (the rest of the run, the tooth numbers among it, runs as
// always), so changes after the network are measured in seconds.
#include "anatomy/AnatomyTeethMap.h"
#include "anatomy/SegmentationModel.h"
#include "anatomy/SegmentationRun.h"
#include "planning/SegmentationGrid.h"
#include "volume/Volume.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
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

constexpr std::size_t kCells = anatomy::SegmentationModel::kCells;

/// Per cell of a predicted slice: class (bits 0...6), part (bits 7...9) and which of
/// background, upper jaw and pharynx scored highest (bits 10...11), all the run reads
/// of the scores.
using CellWinners = std::vector<std::uint16_t>;

std::uint64_t inputKey(std::span<const float> input)
{
    std::uint64_t hash = 1469598103934665603ULL;
    const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
    for (std::size_t i = 0; i < input.size_bytes(); ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ULL;
    return hash;
}

/// The network's winners by input slices, shared by the instances of one run.
struct WinnerCache {
    std::mutex mutex;
    std::unordered_map<std::uint64_t, CellWinners> slices;
    std::size_t misses = 0;

    bool read(const std::string& path)
    {
        gzFile file = gzopen(path.c_str(), "rb");
        if (!file)
            return false;
        std::uint64_t key = 0;
        CellWinners winners(kCells);
        const auto bytes = static_cast<int>(kCells * sizeof(std::uint16_t));
        while (gzread(file, &key, sizeof key) == static_cast<int>(sizeof key) &&
               gzread(file, winners.data(), static_cast<unsigned>(bytes)) == bytes)
            slices[key] = winners;
        gzclose(file);
        return !slices.empty();
    }

    bool write(const std::string& path) const
    {
        gzFile file = gzopen((path + ".part").c_str(), "wb3");
        if (!file)
            return false;
        for (const auto& [key, winners] : slices) {
            gzwrite(file, &key, sizeof key);
            gzwrite(file, winners.data(), static_cast<unsigned>(kCells * sizeof(std::uint16_t)));
        }
        gzclose(file);
        return std::rename((path + ".part").c_str(), path.c_str()) == 0;
    }
};

/// Winning channel of `channels` planar score planes at `cell`: the first of the highest,
/// as the run takes it.
std::uint16_t winnerAt(std::span<const float> scores, std::initializer_list<int> channels, std::size_t cell)
{
    std::uint16_t best = 0, k = 0;
    float bestScore = 0.0F;
    for (const int channel : channels) {
        const float score = scores[static_cast<std::size_t>(channel) * kCells + cell];
        if (k == 0 || score > bestScore) {
            bestScore = score;
            best = k;
        }
        ++k;
    }
    return best;
}

/// Records what a real network gives (`inner` set) or plays it back from the cache.
class CachedModel final : public anatomy::SegmentationModel {
public:
    CachedModel(anatomy::SegmentationModel* inner, WinnerCache& cache)
        : inner_(inner), cache_(cache), probs_(kClasses * kCells, 0.0F), parts_(kParts * kCells, 0.0F)
    {
    }

    std::optional<anatomy::SegmentationScores> predict(std::span<const float> slices) override
    {
        const std::uint64_t key = inputKey(slices);
        if (inner_) {
            const auto scores = inner_->predict(slices);
            if (!scores)
                return scores;
            CellWinners winners(kCells);
            for (std::size_t cell = 0; cell < kCells; ++cell) {
                std::uint16_t label = 0;
                float best = scores->probs[cell];
                for (int c = 1; c < kClasses; ++c)
                    if (scores->probs[static_cast<std::size_t>(c) * kCells + cell] > best) {
                        best = scores->probs[static_cast<std::size_t>(c) * kCells + cell];
                        label = static_cast<std::uint16_t>(c);
                    }
                const std::uint16_t part = winnerAt(scores->parts, {0, 1, 2, 3, 4, 5}, cell);
                const std::uint16_t recheck = winnerAt(scores->probs, {0, 2, 7}, cell);
                winners[cell] = static_cast<std::uint16_t>(label | (part << 7) | (recheck << 10));
            }
            const std::lock_guard lock(cache_.mutex);
            cache_.slices[key] = std::move(winners);
            return scores;
        }
        const CellWinners* winners = nullptr;
        {
            const std::lock_guard lock(cache_.mutex);
            const auto it = cache_.slices.find(key);
            if (it == cache_.slices.end()) {
                ++cache_.misses;
                return std::nullopt;
            }
            winners = &it->second;
        }
        for (const std::size_t index : setProbs_)
            probs_[index] = 0.0F;
        for (const std::size_t index : setParts_)
            parts_[index] = 0.0F;
        setProbs_.clear();
        setParts_.clear();
        const auto setProb = [&](std::size_t index, float value) {
            probs_[index] = value;
            setProbs_.push_back(index);
        };
        static constexpr std::array<int, 3> recheckClasses{0, 2, 7};
        for (std::size_t cell = 0; cell < kCells; ++cell) {
            const std::uint16_t w = (*winners)[cell];
            const auto label = static_cast<std::size_t>(w & 0x7F);
            if (label == 5 || label == 6)
                for (std::size_t k = 0; k < 3; ++k)
                    setProb(static_cast<std::size_t>(recheckClasses[k]) * kCells + cell,
                            k == static_cast<std::size_t>((w >> 10) & 3) ? 0.5F : 0.25F);
            setProb(label * kCells + cell, 1.0F);
            parts_[static_cast<std::size_t>((w >> 7) & 7) * kCells + cell] = 1.0F;
            setParts_.push_back(static_cast<std::size_t>((w >> 7) & 7) * kCells + cell);
        }
        return anatomy::SegmentationScores{probs_, parts_};
    }

private:
    anatomy::SegmentationModel* inner_;
    WinnerCache& cache_;
    std::vector<float> probs_;
    std::vector<float> parts_;
    std::vector<std::size_t> setProbs_; // the cells the last playback set, to clear
    std::vector<std::size_t> setParts_;
};

int fdiOfMapLabel(std::uint8_t label)
{
    label = anatomy::AnatomyTeethMap::toothLabelOf(label);
    if (label < 3)
        return 0;
    const int quadrant = (label + 5) / 8;
    return 10 * quadrant + label + 6 - 8 * quadrant;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 10) {
        std::fprintf(stderr, "usage: quor_segeval HU.i16.gz COLS ROWS SLICES SX SY SZ DOWN OUT [MODEL [CACHE]]\n");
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

    const std::string cachePath = argc > 11 ? argv[11] : "";
    WinnerCache cache;
    const bool replay = !cachePath.empty() && cache.read(cachePath);
    std::vector<std::unique_ptr<anatomy::SegmentationModel>> networks;
    if (!replay) {
        networks = anatomy::loadSegmentationNetworks(model, anatomy::segmentationWorkers());
        if (networks.empty()) {
            std::fprintf(stderr, "the model did not load\n");
            return 1;
        }
    }
    std::vector<std::unique_ptr<CachedModel>> cached;
    std::vector<anatomy::SegmentationModel*> models;
    if (replay)
        cached.push_back(std::make_unique<CachedModel>(nullptr, cache));
    for (const auto& network : networks)
        if (cachePath.empty())
            models.push_back(network.get());
        else
            cached.push_back(std::make_unique<CachedModel>(network.get(), cache));
    for (const auto& instance : cached)
        models.push_back(instance.get());
    const auto result = anatomy::segmentAnatomy(volume, models);
    if (replay && cache.misses > 0) {
        std::fprintf(stderr, "%zu slices are not in %s\n", cache.misses, cachePath.c_str());
        return 1;
    }
    if (!replay && !cachePath.empty() && !cache.write(cachePath))
        std::fprintf(stderr, "cannot write %s\n", cachePath.c_str());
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
