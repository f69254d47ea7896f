// SPDX-License-Identifier: LicenseRef-Quor
// Random (version 4) UUIDs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quor::core {

/// A 128-bit universally unique identifier. `random()` draws from the operating
/// system's random source; the text form is upper-case 8-4-4-4-12 hex.
class Uuid {
public:
    Uuid() = default;
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : m_bytes(bytes) {}

    static Uuid random();
    /// Parses the 8-4-4-4-12 hex form in either case; anything else gives nothing.
    static std::optional<Uuid> parse(std::string_view text);

    std::string toString() const;
    const std::array<std::uint8_t, 16>& bytes() const { return m_bytes; }
    bool operator==(const Uuid&) const = default;
    /// Byte order, so ids can key ordered maps.
    bool operator<(const Uuid& other) const { return m_bytes < other.m_bytes; }

private:
    std::array<std::uint8_t, 16> m_bytes{};
};

} // namespace quor::core
