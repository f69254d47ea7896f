// SPDX-License-Identifier: LicenseRef-Quor
#include "xray/XRayDisplayFilter.h"

#include <algorithm>
#include <array>

namespace quor::xray {

namespace {

struct FilterName {
    XRayDisplayFilter filter;
    std::string_view raw;
    std::string_view title;
};

constexpr std::array<FilterName, 6> filterNames{{
    {XRayDisplayFilter::contrast, "contrast", "Усиление контраста"},
    {XRayDisplayFilter::denoise, "denoise", "Шумоподавление"},
    {XRayDisplayFilter::smooth, "smooth", "Сглаживание"},
    {XRayDisplayFilter::relief, "relief", "Рельеф"},
    {XRayDisplayFilter::falseColor, "falseColor", "Псевдоцвет"},
    {XRayDisplayFilter::legacyDetail, "detail", "Без фильтра"},
}};

const FilterName& nameOf(XRayDisplayFilter filter)
{
    return *std::ranges::find(filterNames, filter, &FilterName::filter);
}

} // namespace

std::string_view rawValue(XRayDisplayFilter filter) { return nameOf(filter).raw; }

std::string_view displayFilterTitle(XRayDisplayFilter filter) { return nameOf(filter).title; }

std::optional<XRayDisplayFilter> displayFilterFromRawValue(std::string_view raw)
{
    const auto found = std::ranges::find(filterNames, raw, &FilterName::raw);
    if (found == filterNames.end())
        return std::nullopt;
    return found->filter;
}

} // namespace quor::xray
