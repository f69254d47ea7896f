// SPDX-License-Identifier: LicenseRef-Quor
#include "core/FloatMatrix.h"

#include "core/Mat4.h"

namespace quor::core {

// Widens the matrix to a double `Mat4`, inverts that and narrows the result, passing on a missing
// inverse as nothing.
std::optional<Float4x4> Float4x4::inverted() const
{
    core::Mat4 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m(r, c) = at(r, c);
    const auto inverse = m.inverted();
    if (!inverse)
        return std::nullopt;
    Float4x4 out;
    // `Mat4` is indexed (row, column), so each pass gathers rows 0 to 3 of column c.
    for (int c = 0; c < 4; ++c)
        out.columns[static_cast<std::size_t>(c)] =
            Float4(static_cast<float>((*inverse)(0, c)), static_cast<float>((*inverse)(1, c)),
                   static_cast<float>((*inverse)(2, c)), static_cast<float>((*inverse)(3, c)));
    return out;
}

} // namespace quor::core
