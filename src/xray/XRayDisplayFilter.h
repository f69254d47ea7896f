// SPDX-License-Identifier: LicenseRef-Quor
// The optional display filter of an X-ray image and its stored raw values.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quor::xray {

class XRayRgbImage;
struct XRayRgb;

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

/// How far the filter reads around a pixel, in rows and columns: 0 for the point
/// filters, 1 for the 3 x 3 ones, the Gaussian's radius for smoothing.
int displayFilterReach(XRayDisplayFilter filter);
/// One row of the filtered picture, `width` pixels into `out`. `rows` holds the source
/// rows at offsets -reach...reach around it (rows beyond the picture repeat its edge
/// rows); columns beyond the ends repeat the end pixels. `scratch` is working space.
void filterDisplayRow(XRayDisplayFilter filter, std::span<const XRayRgb* const> rows, int width, XRayRgb* out,
                      std::vector<XRayRgb>& scratch);

} // namespace quor::xray
