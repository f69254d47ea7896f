// SPDX-License-Identifier: LicenseRef-Quor
// Automatic landmark placement on a grey cephalogram with the landmark network.
#pragma once

#include "ceph/CephMetricEngine.h"
#include "ceph/CephPointsModel.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace quor::ceph {

/// The landmark detector: every detection loads the model and reads its
/// metadata anew, fits the picture into the model frame (by the physical scale
/// when a pixel size is given; else the whole picture, which also says which way
/// the face looks, and closer looks, then a pass at the scale the size points of
/// the look that agrees best with the reference distances give, with the face
/// turned to the left), runs the network and turns each heat map's peak into a
/// point. Keeps no state; safe on any thread.
namespace CephLandmarkDetector {

/// Why a detection gave nothing. `modelLoad` is the runtime refusing the file.
enum class Failure { modelMissing, modelMetadata, prediction, modelLoad };

/// What the model's metadata says (keys "landmarks", "quor", "frame_size",
/// "frame_mm", "magnification", "min_pair_mm", "size_points", "pair_mm").
struct ModelSettings {
    std::vector<std::optional<CephLandmark>> landmarkCodes; ///< per heat-map channel
    int frameSize = 0;                                      ///< S, even; heat maps are S/2
    double frameMM = 0.0;
    double magnification = 0.0;
    std::vector<std::size_t> sizePointIndices;
    double minPairMM = 0.0;
    std::vector<std::vector<double>> pairMM; ///< K × K
    /// Per channel: the least confidence at which its point is placed on a picture
    /// with a pixel size (0.5 unless "min_confidence" says more), or none when
    /// "user_points" leaves it to the user.
    std::vector<std::optional<float>> placeFrom;
    /// The same for a picture without one ("min_confidence_unscaled",
    /// "user_points_unscaled"): its scale is guessed, so it may trust less.
    std::vector<std::optional<float>> placeFromUnscaled;
    /// Per channel: how far (mm of the frame) the point found on the mirrored picture
    /// may lie from the one found on the picture itself for the point to be placed
    /// ("max_spread_mm", "max_spread_mm_unscaled"); none: no limit. With any limit the
    /// network also runs on the mirrored frame.
    std::vector<std::optional<double>> maxSpread;
    std::vector<std::optional<double>> maxSpreadUnscaled;
};

/// Parses the metadata; `modelMetadata` for a missing key, a value not of its form,
/// a number that is not finite, or a value no real model has: a frame side above
/// 2048, a frame scale outside 0.001...100 mm or a magnification outside 0.1...10.
/// The optional keys say how far each point is trusted: "min_confidence", a JSON
/// object of channel name to a confidence of 0.5...1 below which that point is not
/// placed, and "user_points", channel names never placed (left to the user), for
/// pictures with a pixel size; the same keys ending in "_unscaled" for pictures
/// without one. "max_spread_mm" (and "max_spread_mm_unscaled") maps channel names
/// to the furthest, 0...1000 mm, that a point may move between the picture and its
/// mirror image. An unknown name in them is ignored, a value of the wrong form is
/// `modelMetadata`.
std::expected<ModelSettings, Failure> parseModelSettings(const std::map<std::string, std::string>& metadata);

struct LoadedModel {
    std::unique_ptr<CephPointsModel> model;
    std::map<std::string, std::string> metadata;
};
using ModelLoader = std::function<std::expected<LoadedModel, Failure>()>;

/// The installed "CephPointsNet.onnx" (QUOR_MODEL_DIR, the share folder beside the
/// program, the source tree) through the runtime plugin.
std::expected<LoadedModel, Failure> loadInstalledModel();
std::filesystem::path defaultModelPath();
/// An ONNX file through the runtime plugin: `modelMissing` without the file,
/// `modelMetadata` when its metadata cannot be read, `modelLoad` when the runtime
/// refuses it.
std::expected<LoadedModel, Failure> loadModelFile(const std::filesystem::path& file);

struct Result {
    std::map<CephLandmark, Vec2> points; ///< normalized: pixel centre (i, j) is ((i + 0.5) / W, (j + 0.5) / H)
    std::map<CephLandmark, float> confidence;
    /// When the model checks its points on the mirrored picture: per placed point the
    /// distance in mm of the frame between the two finds.
    std::map<CephLandmark, double> spreadMM;
};

/// Landmarks found on `gray` (width × height bytes, row 0 at the top) inside the
/// picture with at least their channel's confidence (`ModelSettings::placeFrom`,
/// or `placeFromUnscaled` without a pixel size) and, where the model limits it, no
/// further from their find on the mirrored picture. A picture under 2 × 2 or with the
/// wrong byte count gives empty maps without loading the model. `pixelSizeMM`
/// absent, zero or negative means not given.
std::expected<Result, Failure> detect(std::span<const std::uint8_t> gray, int width, int height,
                                      std::optional<double> pixelSizeMM, const ModelLoader& loader = loadInstalledModel);

/// 32-bit values to bytes: (v − low) / max(high − low, 1), clamped to 0...1, × 255, truncated.
std::vector<std::uint8_t> grayBytes(std::span<const std::int32_t> values, double low, double high);

// The steps of `detect`, public for their tests.
/// The 0.5th and 99.5th percentiles of the grey levels (high at least low + 1).
std::pair<double, double> intensityWindow(std::span<const std::uint8_t> gray);
/// Peak of one heat map of side `side` in model pixels with its confidence.
struct Peak {
    Vec2 point;
    float confidence = 0.0f;
};
Peak decodeHeatMap(std::span<const float> map, int side);

} // namespace CephLandmarkDetector

struct CephAIMerge {
    CephPoints points;
    CephPoints proposals;
    std::vector<CephLandmark> placed; ///< catalogue order
};

/// Merges detected points into the markup: every detected landmark outside `skip`
/// becomes the new proposal, and its point when it had none or still sat exactly on
/// the previous proposal; a point the user moved stays.
CephAIMerge mergeCephAIProposals(const CephPoints& points, const CephPoints& proposals, const CephPoints& detected,
                                 const std::set<CephLandmark>& skip);

/// Both maps hold the landmark at exactly the same point.
bool cephPointUnchanged(CephLandmark landmark, const CephPoints& a, const CephPoints& b);

/// The warning about AI points never moved; none for an empty list.
std::optional<std::string> cephAIUntouchedNote(const std::vector<std::string>& labels);

} // namespace quor::ceph
