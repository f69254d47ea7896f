// SPDX-License-Identifier: LicenseRef-Quor
// The anatomy segmentation of one series, as the library store caches it.
#pragma once

#include "anatomy/SegmentationResult.h"

namespace quor::library {

/// The label grid of one series' volume, made by the anatomy engine. The library
/// store only keeps and hands out results (`std::shared_ptr<const SegmentationResult>`).
using SegmentationResult = anatomy::SegmentationResult;

} // namespace quor::library
