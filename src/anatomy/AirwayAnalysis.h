// SPDX-License-Identifier: LicenseRef-Quor
// The pharyngeal airway: areas along the patient's vertical axis below the palate.
#pragma once

#include "anatomy/InteriorAir.h"
#include "anatomy/SegmentationResult.h"
#include "core/Uuid.h"
#include "core/Vec3.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace quor::volume {
struct Volume;
}

namespace quor::anatomy::AirwayAnalysis {

/// One measured airway. Positions are mm of the voxel-axis frame (voxel centre
/// at (v + 0.5) x spacing); heights are along `up`, cut into bins of `binMM`;
/// bin 0 of `areaMM2` is the lowest. Invariant 0 <= bottom <= top < areaMM2 size.
/// A profile never changes; `withRange` makes a new one with the same `id`.
struct Profile {
    std::vector<double> areaMM2;
    double binMM = 1.0;
    int firstBin = 0;
    int top = 0;
    int bottom = 0;
    int narrowest = 0;
    double volumeMM3 = 0.0;
    double minAreaMM2 = 0.0;
    double lengthMM = 0.0;
    std::optional<int> lowestEdgeBin;
    core::Uuid id;
    double openBackShare = 0.0;
    std::array<int, 3> boxOrigin{};
    std::array<int, 3> boxSize{};
    std::vector<bool> mask;
    core::Vec3 up{0, 0, 1};
    core::Vec3 spacing{1, 1, 1};

    int binIndex(int x, int y, int z) const;
    std::array<int, 3> voxelIndex(const core::Vec3& pointMM) const;
    bool containsVoxel(int x, int y, int z) const;
    /// Whether the measured airway ends within about 1 mm of a voxel on the volume's faces.
    bool bottomAtFieldEdge() const;
    Profile withRange(int newTop, int newBottom) const;

    /// Two bytes per interior-air grid cell: 255 where airway lies in the range,
    /// and its mean lumen width (0 at 50 mm^2 or less, 255 at 300 mm^2 or more).
    struct AreaTexture {
        int width = 0;
        int height = 0;
        int depth = 0;
        std::vector<std::uint8_t> bytes;
    };
    AreaTexture areaTexture(const volume::Volume& volume) const;
};

/// What an analysis gave; `cutByField` and `measured` carry a profile.
struct Outcome {
    enum class Kind { cutByField, measured, noModel, noPharynx, notAxial };
    Kind kind = Kind::noModel;
    std::optional<Profile> profile;
};

/// Measures the airway of a volume with its segmentation. Synchronous; any thread.
Outcome run(const volume::Volume& volume, const SegmentationResult* segmentation);

// Steps of `run`, public for tests.

/// The patient's up, back and lateral directions in the voxel-axis frame.
struct Axes {
    core::Vec3 up{0, 0, 1};
    core::Vec3 back{0, 1, 0};
    core::Vec3 lateral{-1, 0, 0};
};
Axes axesOf(const volume::Volume& volume);

/// Centres (mm) of the palate cells: hard (class 2) or soft (any other class).
std::vector<core::Vec3> palatePoints(const SegmentationResult& result, const volume::Volume& volume, bool hard);

/// (posterior limit, level) of the hard palate; nothing with fewer than 20 points.
std::optional<std::pair<double, double>> hardPalateLimit(std::vector<core::Vec3> points, const Axes& axes);

/// The 90th percentile of how far back the soft palate reaches per 1 mm level.
struct SoftPalateLimits {
    int firstLevel = 0;
    std::vector<double> limits;
};
SoftPalateLimits softPalateBackLimits(std::span<const core::Vec3> points, const core::Vec3& levelAxis,
                                      const core::Vec3& depthAxis);

/// What is excluded from the measurement: air in front of the hard palate's back
/// end above `levelLimit`, and air in front of the soft palate.
struct Rules {
    core::Vec3 back{0, 1, 0};
    double posteriorLimit = 0.0;
    double levelLimit = 0.0;
    SoftPalateLimits soft;
};

std::optional<Profile> buildProfile(const volume::Volume& volume, std::span<const InteriorAir::Cell> cells,
                                    std::optional<double> topHeight, const Rules& rules, float thresholdHU);

struct RangeMeasure {
    int narrowest = 0;
    double volumeMM3 = 0.0;
    double lengthMM = 0.0;
};
RangeMeasure measureRange(std::span<const double> areas, int top, int bottom, double binMM);

std::optional<std::array<int, 3>> voxelAt(const volume::Volume& volume, const core::Vec3& pointMM);

} // namespace quor::anatomy::AirwayAnalysis
