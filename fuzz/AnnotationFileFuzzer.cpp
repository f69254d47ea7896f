// SPDX-License-Identifier: LicenseRef-Quor
// Fuzzes the annotation file reader. Input: the file's bytes, or, after a first zero
// byte, a few numbers that grow into a large record: implant sizes up to 1e300, canals
// of up to 4 000 points (four times the cap) and curves of up to 1 000 points (fifteen
// times the cap), sizes no short input reaches as text. Larger lists prove nothing more
// and make one run take seconds under the sanitizers. A file that decodes must encode again (unless it holds a text that
// is not UTF-8 after all) and decode to the same record; whatever it holds, the meshes
// and the stored-curve rule built from it stay bounded.
#include "planning/ImplantMesh.h"
#include "planning/StoredSeriesMeasurements.h"
#include "planning/TubeMesh.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace {

using nlohmann::json;

/// Reads the input as little numbers, zero once it runs out.
struct Numbers {
    std::span<const std::uint8_t> bytes;
    std::uint8_t next()
    {
        if (bytes.empty())
            return 0;
        const std::uint8_t value = bytes.front();
        bytes = bytes.subspan(1);
        return value;
    }
    /// 0 to `most`, spread evenly over the orders of magnitude: most inputs stay quick
    /// and some reach the largest counts.
    std::uint32_t count(std::uint32_t most)
    {
        const double share = double(std::uint32_t(next()) << 8 | next()) / 65535.0;
        return static_cast<std::uint32_t>(std::pow(double(most) + 1.0, share)) - 1;
    }
    /// Any magnitude from 1e-300 to 1e300, of either sign.
    double size()
    {
        const int exponent = int(next()) * 600 / 255 - 300;
        const double value = (1.0 + next() / 64.0) * std::pow(10.0, exponent);
        return next() & 1 ? -value : value;
    }
};

/// A file with large lists and extreme sizes built from a few input bytes.
std::string generatedFile(Numbers numbers)
{
    json implants = json::array();
    for (std::uint32_t i = 0, n = numbers.count(8); i < n; ++i)
        implants.push_back({{"id", "21111111-2222-4333-8444-55555555555" + std::to_string(i % 10)},
                            {"center", {numbers.size(), 0, 0}},
                            {"axis", {0, 0, 1}},
                            {"diameter", numbers.size()},
                            {"length", numbers.size()}});
    json canals = json::array();
    for (std::uint32_t i = 0, n = numbers.count(2); i < n; ++i) {
        json points = json::array();
        const double step = numbers.size();
        for (std::uint32_t p = 0, m = numbers.count(4'000); p < m; ++p)
            points.push_back({step * p, std::sin(p * 0.01), 0});
        canals.push_back({{"id", "31111111-2222-4333-8444-55555555555" + std::to_string(i)},
                          {"side", i % 2 ? "right" : "left"},
                          {"points", points}});
    }
    json curve = json::array();
    const double spread = numbers.size();
    for (std::uint32_t p = 0, m = numbers.count(1'000); p < m; ++p)
        curve.push_back({spread * p, 1.0});
    return json{{"seriesUID", "1.2.3"}, {"implants", implants}, {"nerveCanals", canals}, {"panoramaCurve", curve}}
        .dump();
}

/// What the program builds from a loaded record: it must end, and stay bounded.
void buildFrom(const quor::planning::StoredSeriesMeasurements& record)
{
    using namespace quor::planning;
    for (const DentalImplant& implant : record.implants) {
        if (!implant.isUsable())
            __builtin_trap(); // the decoder keeps only what the editor could have made
        const double h = implant.length / 2;
        const auto body = ImplantMesh::threadedBody(h - 2, 2 - h, -h, implant.diameter / 2);
        if (body.vertices.size() > std::size_t(ImplantMesh::maxBodyRings) * 36 + 1)
            __builtin_trap();
    }
    for (const NerveCanal& canal : record.nerveCanals) {
        if (canal.pointsMM.size() > NerveCanal::maxPoints)
            __builtin_trap();
        const auto tube = tubeMesh(canal, 24, 10);
        if (tube.vertices.size() > 2 * std::size_t(maxTubeRings + 1) * 24)
            __builtin_trap();
    }
    if (const auto curve = record.acceptedPanoramaCurve({200, 200}))
        if (curve->size() > StoredSeriesMeasurements::maxPanoramaCurvePoints)
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const bool generate = size > 0 && data[0] == 0;
    const std::string generated = generate ? generatedFile({std::span(data + 1, size - 1)}) : std::string();
    const std::string_view bytes =
        generate ? std::string_view(generated) : std::string_view(reinterpret_cast<const char*>(data), size);
    const auto decoded = quor::planning::decodeSeriesMeasurements(bytes, 0.0);
    if (!decoded)
        return 0;
    buildFrom(decoded->record);
    const auto encoded = quor::planning::encodeSeriesMeasurements(decoded->record);
    if (!encoded)
        __builtin_trap(); // everything that was read must be writable
    const auto again = quor::planning::decodeSeriesMeasurements(*encoded, 0.0);
    if (!again || !(again->record == decoded->record))
        __builtin_trap();
    return 0;
}
