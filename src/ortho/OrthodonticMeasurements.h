// SPDX-License-Identifier: LicenseRef-Quor
// Tooth widths, the space analysis and the arch dimensions of a scan's orthodontic markup.
#pragma once

#include "scans/LoadedScanModel.h"
#include "scans/OrthodonticModelAnalysis.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quor::ortho {

using scans::OrthodonticArchLandmarkKind;
using scans::OrthodonticJaw;
using scans::OrthodonticLandmark;
using scans::OrthodonticModelAnalysis;
using scans::OrthodonticToothMeasurement;

/// The loaded models of the open session; landmarks are mapped by the model whose id they carry.
using LoadedModels = std::span<const scans::LoadedScanModel>;

/// Available against required space of one jaw, in millimetres. A value that cannot be
/// computed is absent, never 0.
struct OrthodonticSpaceAnalysisResult {
    OrthodonticJaw jaw = OrthodonticJaw::upper;
    std::optional<double> availableMM;
    std::optional<double> requiredMM;
    std::optional<double> discrepancyMM; ///< available - required; negative when space is short
    std::vector<std::int64_t> missingTeeth; ///< teeth without a width, in the jaw's list order
    bool operator==(const OrthodonticSpaceAnalysisResult&) const = default;
};

/// Intercanine and intermolar width and arch depth of one jaw, in millimetres.
struct OrthodonticArchDimensionsResult {
    OrthodonticJaw jaw = OrthodonticJaw::upper;
    std::optional<double> intercanineWidthMM;
    std::optional<double> intermolarWidthMM;
    std::optional<double> archDepthMM;
    std::vector<OrthodonticArchLandmarkKind> missingLandmarks; ///< in the kinds' order
    bool operator==(const OrthodonticArchDimensionsResult&) const = default;
};

/// The ten teeth of the space analysis, second premolar to second premolar, right to left.
const std::array<std::int64_t, 10>& spaceAnalysisTeeth(OrthodonticJaw jaw);

/// Lengths are measured in the scene after each model's transform, with 32-bit float
/// arithmetic per point pair (d² = (dx² + dy²) + dz²) widened to double; pure functions.
namespace OrthodonticMeasurements {

/// The tooth's width: a measured tooth with both points on one loaded model, apart.
std::optional<double> widthMM(const OrthodonticToothMeasurement& tooth, LoadedModels models);
/// The polyline's length: at least two points, all on one loaded model.
std::optional<double> pathLengthMM(std::span<const OrthodonticLandmark> points, LoadedModels models);
std::optional<double> landmarkDistanceMM(const std::optional<OrthodonticLandmark>& a,
                                         const std::optional<OrthodonticLandmark>& b, LoadedModels models);
/// Distance from P to the line through Q and R, all on P's loaded model.
std::optional<double> pointToLineDistanceMM(const std::optional<OrthodonticLandmark>& p,
                                            const std::optional<OrthodonticLandmark>& q,
                                            const std::optional<OrthodonticLandmark>& r, LoadedModels models);
OrthodonticSpaceAnalysisResult spaceAnalysis(const OrthodonticModelAnalysis& a, OrthodonticJaw jaw,
                                             LoadedModels models);
OrthodonticArchDimensionsResult archDimensions(const OrthodonticModelAnalysis& a, OrthodonticJaw jaw,
                                               LoadedModels models);

} // namespace OrthodonticMeasurements

} // namespace quor::ortho
