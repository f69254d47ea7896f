// SPDX-License-Identifier: LicenseRef-Quor
// The small value types of the comparison mode.
#pragma once

#include "volume/DensityCalibration.h"
#include "volume/Volume.h"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quor::render {
class VolumeTexture;
}

namespace quor::comparisonview {

/// The left (primary, the superimposition's base) and right (secondary, the overlay) side.
enum class ComparisonSide { primary, secondary };
/// "primary", "secondary".
const char* comparisonSideName(ComparisonSide side);

/// The active tool of both sides.
enum class ComparisonTool { pan, ruler };

/// How a failed side request is retried: open a library series again, or ask for a file again.
struct ComparisonRetryRequest {
    enum class Kind { library, openInput };
    Kind kind = Kind::openInput;
    std::string seriesID; ///< for `library`

    static ComparisonRetryRequest library(std::string id) { return {Kind::library, std::move(id)}; }
    static ComparisonRetryRequest openInput() { return {}; }
    bool operator==(const ComparisonRetryRequest& other) const
    {
        return kind == other.kind && (kind == Kind::openInput || seriesID == other.seriesID);
    }
};

/// The last failed or refused request of a side, shown with a retry offer.
struct ComparisonRequestFailure {
    std::string message;
    ComparisonRetryRequest retry;
    bool operator==(const ComparisonRequestFailure&) const = default;
};

/// A side's volume on the GPU and what the comparison reads of it.
struct ComparisonTexture {
    std::shared_ptr<const render::VolumeTexture> gpu;
    std::optional<volume::DensityCalibration> measuredDensity;
};

using VolumePtr = std::shared_ptr<const volume::Volume>;
using TexturePtr = std::shared_ptr<const ComparisonTexture>;

/// Where a side gets the volume and texture of a series: the library store in the program
/// (`libraryVolumeSource`), a stand-in in tests. Both answer on the main thread, later or at
/// once; a failed build answers with the library's sentence, a missing texture with nothing.
struct ComparisonVolumeSource {
    std::function<void(const std::string& seriesID, std::function<void(std::expected<VolumePtr, std::string>)>)>
        volume;
    std::function<void(const std::string& seriesID, std::function<void(TexturePtr)>)> texture;
};

} // namespace quor::comparisonview
