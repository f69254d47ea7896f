// SPDX-License-Identifier: LicenseRef-Quor
// A bit set over the segmentation's label grid.
#pragma once

#include "core/LargeVector.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quor::anatomy {

/// One bit per cell of a label grid; bit k is bit (k mod 64) of word k / 64.
/// Plain value.
struct VoxelBits {
    std::vector<std::uint64_t> words;

    VoxelBits() = default;
    /// All clear, (count + 63) / 64 words.
    explicit VoxelBits(std::size_t count) { core::resizeLarge(words, (count + 63) / 64); }

    /// False for a negative index or one whose word lies beyond `words`.
    bool contains(std::int64_t index) const
    {
        if (index < 0)
            return false;
        const auto word = static_cast<std::size_t>(index) / 64;
        return word < words.size() && ((words[word] >> (static_cast<std::size_t>(index) % 64)) & 1U) != 0;
    }
    void set(std::size_t index) { words[index / 64] |= std::uint64_t{1} << (index % 64); }
    bool operator==(const VoxelBits&) const = default;
};

} // namespace quor::anatomy
