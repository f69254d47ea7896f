// SPDX-License-Identifier: LicenseRef-Quor
// Fuzzes the section geometry on random planes. Input: doubles taken 8 bytes at a time
// (implant centre, axis, diameter, length, plane origin, two plane directions, inset,
// cap height); missing bytes are zero. Outlines must stay finite and bounded by the
// implant's size around its axis point.
#include "planning/ImplantSection.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t offset = 0;

    double next()
    {
        double value = 0;
        if (offset + sizeof value <= size)
            std::memcpy(&value, data + offset, sizeof value);
        offset += sizeof value;
        return std::isfinite(value) ? std::fmod(value, 1000.0) : 0.0;
    }
    quor::core::Vec3 vec() { return {next(), next(), next()}; }
};

void check(const quor::planning::ImplantSection& section, double bound)
{
    for (const auto& p : section.outline)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::abs(p.x) > bound || std::abs(p.y) > bound)
            __builtin_trap();
    for (const auto& opening : section.openings)
        for (const auto& p : opening)
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in{data, size};
    quor::planning::DentalImplant implant;
    implant.centerMM = in.vec();
    implant.axisDirection = in.vec();
    implant.diameter = std::abs(in.next()) / 10.0 + 0.1;
    implant.length = std::abs(in.next()) / 20.0 + 0.1;
    const quor::core::Vec3 origin = in.vec();
    // Orthonormal plane axes from two random directions.
    quor::core::Vec3 u = in.vec().normalized();
    if (!(u.length() > 0.5))
        u = {1, 0, 0};
    quor::core::Vec3 n = u.cross(in.vec()).normalized();
    if (!(n.length() > 0.5))
        n = u.cross(std::abs(u.x) < 0.9 ? quor::core::Vec3{1, 0, 0} : quor::core::Vec3{0, 1, 0}).normalized();
    const quor::planning::PlaneAxes plane{origin, u, n.cross(u), n};
    const double inset = std::abs(in.next()) / 500.0;
    const double cap = std::abs(in.next()) / 100.0;

    // Every cut point lies within the implant's reach of its centre.
    const double reach = implant.length + 2.0 * implant.diameter + 1.0;
    const quor::core::Vec3 c = implant.centerMM - origin;
    const double bound = std::abs(u.dot(c)) + std::abs(n.cross(u).dot(c)) + reach;
    check(quor::planning::ImplantSection::make(implant, 48, plane, inset, cap), bound);
    implant.isMiniscrew = true;
    for (const auto& section : quor::planning::ImplantSection::miniscrew(implant, plane))
        check(section, bound);
    return 0;
}
