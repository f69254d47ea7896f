// SPDX-License-Identifier: LicenseRef-Quor
// The landmark network behind one small interface, so the runtime can change.
#pragma once

#include <optional>
#include <span>
#include <vector>

namespace quor::ceph {

/// A loaded landmark network. `predict` takes the [1, 1, S, S] input "image"
/// (row-major, −1 black and outside the picture, 1 white) and gives every value
/// of the output "heat" as floats; none when the run fails or the output is
/// missing. One instance is used by one thread at a time.
class CephPointsModel {
public:
    virtual ~CephPointsModel() = default;
    virtual std::optional<std::vector<float>> predict(std::span<const float> image, int side) = 0;
};

} // namespace quor::ceph
