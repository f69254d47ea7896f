// SPDX-License-Identifier: LicenseRef-Quor
// What the first page of a TIFF says about its grey scale, read from the file's own tags.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quor::core {

/// For a TIFF whose first page holds one 16-bit sample per pixel with zero meaning white
/// ("WhiteIsZero", as some sensor programs write their films): a copy of the bytes that
/// declares zero black instead, so a decoder hands the samples over as stored rather
/// than squeezed into 8 bits. Nothing for any other page or for bytes that are no TIFF.
std::optional<std::vector<std::uint8_t>> whiteIsZeroGrey16AsBlackIsZero(std::span<const std::uint8_t> bytes);

/// A first page of 16-bit grey with one extra (alpha) sample per pixel, declared as a
/// plain 16-bit grey page twice as wide: each stored pixel becomes its grey sample
/// followed by its alpha sample.
struct WideGreyTiff {
    std::vector<std::uint8_t> bytes;
    bool whiteIsZero = false; ///< the page stored zero as white (the copy says black)
    bool differenced = false; ///< each row's samples are differences from the same channel's previous pixel
    int orientation = 1;      ///< the page's Orientation tag, 1...8
};

/// For a TIFF whose first page holds 16-bit grey with alpha, contiguous, uncompressed
/// or compressed byte-wise (LZW, Deflate, PackBits): the page re-declared as 16-bit grey
/// twice as wide, which decoders hand over at full depth where they squeeze grey with
/// alpha into 8 bits. The horizontal predictor is switched off in the copy (`differenced`:
/// the caller adds the differences back along each row of two channels); a tiled page
/// with it, and every other page, gives nothing. Only the directory's own words change.
std::optional<WideGreyTiff> greyAlpha16AsWideGrey(std::span<const std::uint8_t> bytes);

} // namespace quor::core
