// SPDX-License-Identifier: LicenseRef-Quor
// The mirroring that brings a volume into the network's orientation.
#pragma once

#include <optional>

namespace quor::anatomy {

/// Which axes were mirrored before the network saw the data: window columns
/// (`flipX`: column i holds what was at 255 - i), rows (`flipY`) and slice order
/// (`flipZ`: slice s holds volume slice slices - 1 - s); `source` says how that
/// was decided. Plain value.
struct SegmentationTurn {
    enum class Source { tags, anatomy, asStored };

    bool flipX = false;
    bool flipY = false;
    bool flipZ = false;
    Source source = Source::asStored;

    bool operator==(const SegmentationTurn&) const = default;

    /// The flip of one axis from the diagonal element of the orientation matrix:
    /// nothing (undetermined) when |d| <= 0.7, else d < 0.
    static std::optional<bool> axisFlip(double diagonal);
};

} // namespace quor::anatomy
