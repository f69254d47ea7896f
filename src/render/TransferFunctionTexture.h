// SPDX-License-Identifier: LicenseRef-Quor
// A baked transfer function on the GPU: a 256-entry RGBA8 1-D texture with its HU range.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace quor::render {

/// Texel i (0...255) holds the colour and opacity at huMin + (huMax - huMin) * i / 255.
/// Immutable once made; shared through `std::shared_ptr` and compared by identity. The
/// GL texture lives in the program's share group and is deleted on the GPU thread.
class TransferFunctionTexture {
public:
    /// Uploads the first 1024 bytes of `table` as a texture labelled "TF LUT <name>".
    /// Nothing without a GPU context, with a table below 1024 bytes, or when GL fails.
    static std::shared_ptr<const TransferFunctionTexture> make(const std::string& name,
                                                               std::span<const std::uint8_t> table, float huMin,
                                                               float huMax);
    ~TransferFunctionTexture();
    TransferFunctionTexture(const TransferFunctionTexture&) = delete;
    TransferFunctionTexture& operator=(const TransferFunctionTexture&) = delete;

    unsigned int texture() const { return m_texture; } ///< GL 1-D texture name
    float huMin() const { return m_huMin; }
    float huMax() const { return m_huMax; }
    const std::string& name() const { return m_name; }

private:
    TransferFunctionTexture() = default;

    unsigned int m_texture = 0;
    float m_huMin = 0.0f;
    float m_huMax = 1.0f;
    std::string m_name;
};

} // namespace quor::render
