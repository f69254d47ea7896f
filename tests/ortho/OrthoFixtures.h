// SPDX-License-Identifier: LicenseRef-Quor
// Small loaded models and points for the orthodontic analysis tests.
#pragma once

#include "scans/LoadedScanModel.h"
#include "scans/OrthodonticModelAnalysis.h"

#include <chrono>

namespace quor::ortho::test {

// Only the last byte varies, so equal numbers give equal ids. This is how a point made below
// refers to a model.
inline core::Uuid modelId(std::uint8_t n)
{
    std::array<std::uint8_t, 16> bytes{};
    bytes[15] = n;
    return core::Uuid(bytes);
}

inline scans::LoadedScanModel model(std::uint8_t n, scans::ScanModelRole role,
                                    core::Float4x4 transform = core::Float4x4::identity())
{
    scans::LoadedScanModel m;
    m.id = modelId(n);
    // The id stands in both the model and its record, and the two must agree.
    m.record.id = m.id;
    m.record.role = role;
    m.transform = transform;
    return m;
}

inline scans::OrthodonticLandmark point(std::uint8_t model, float x, float y = 0, float z = 0)
{
    return {modelId(model), x, y, z};
}

// The fixed base makes times repeatable: at(5) equals any other at(5) and is five seconds after
// at(0).
inline core::SystemTime at(int seconds)
{
    return core::SystemTime(std::chrono::seconds(1767323045 + seconds));
}

} // namespace quor::ortho::test
