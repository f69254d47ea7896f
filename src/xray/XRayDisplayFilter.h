// SPDX-License-Identifier: LicenseRef-Quor
// The optional display filter of an X-ray image and its stored raw values.
#pragma once

#include <optional>
#include <string_view>

namespace quor::xray {

class XRayRgbImage;

/// One display filter; stored by its raw value in "image.json". `legacyDetail`
/// ("detail") is kept from an earlier detail filter and renders as no filter.
enum class XRayDisplayFilter { contrast, denoise, smooth, relief, falseColor, legacyDetail };

/// The stored raw value: "contrast", "denoise", "smooth", "relief", "falseColor", "detail".
std::string_view rawValue(XRayDisplayFilter filter);
/// The filter for a raw value; nothing for any other text (the record is then unreadable).
std::optional<XRayDisplayFilter> displayFilterFromRawValue(std::string_view raw);
/// The Russian title the X-ray screens show for the filter.
std::string_view displayFilterTitle(XRayDisplayFilter filter);

/// The picture through the filter, same size as the input; neighbourhood filters
/// repeat the edge pixels outward, so borders neither darken nor fade.
/// `legacyDetail` gives the very input back (same pixels). Never fails.
XRayRgbImage applyDisplayFilter(XRayDisplayFilter filter, const XRayRgbImage& image);

} // namespace quor::xray
