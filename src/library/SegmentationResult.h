// SPDX-License-Identifier: LicenseRef-Quor
// The anatomy segmentation of one series, as the library store caches it.
#pragma once

namespace quor::library {

/// The result of segmenting one series' volume. The library store only keeps
/// and hands out results (`std::shared_ptr<const SegmentationResult>`); the
/// segmentation derives its own result type from this one. Immutable once made.
class SegmentationResult {
public:
    virtual ~SegmentationResult() = default;
};

} // namespace quor::library
