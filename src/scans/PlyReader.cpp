// SPDX-License-Identifier: LicenseRef-Quor
// The Stanford PLY reader: an ASCII header, then a text or binary little-endian body.
#include "core/LittleEndian.h"
#include "core/Text.h"
#include "scans/MeshText.h"
#include "scans/PlyHeader.h"
#include "scans/ScanMeshLoader.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace quor::scans::ScanMeshLoader {

namespace {

constexpr std::uint64_t maxFaceListCount = 1'000'000;

ScanMeshError truncated()
{
    return ScanMeshError::malformed("PLY обрезан");
}

std::optional<std::size_t> firstNamed(const std::vector<PLYVertexProperty>& properties, std::string_view name)
{
    for (std::size_t i = 0; i < properties.size(); ++i)
        if (properties[i].name == name)
            return i;
    return std::nullopt;
}

std::optional<std::size_t> lastNamed(const std::vector<PLYVertexProperty>& properties, std::string_view name)
{
    for (std::size_t i = properties.size(); i > 0; --i)
        if (properties[i - 1].name == name)
            return i - 1;
    return std::nullopt;
}

template <typename Find>
std::optional<std::size_t> either(Find find, std::string_view longName, std::string_view shortName)
{
    if (const auto index = find(longName))
        return index;
    return shortName.empty() ? std::nullopt : find(shortName);
}

std::expected<ScanMesh, ScanMeshError> readASCIIBody(std::span<const std::uint8_t> bytes, std::size_t bodyOffset,
                                                    const PLYHeader& header)
{
    const std::string_view body(reinterpret_cast<const char*>(bytes.data()) + bodyOffset, bytes.size() - bodyOffset);
    if (!MeshText::isValidUtf8(body))
        return std::unexpected(ScanMeshError::malformed("PLY body не читается"));
    std::vector<std::string_view> lines;
    MeshText::forEachLine(body, [&lines](std::string_view line) { lines.push_back(line); });
    const auto vertexCount = static_cast<std::uint64_t>(header.vertexCount);
    const auto faceCount = static_cast<std::uint64_t>(header.faceCount);
    if (vertexCount > lines.size() || faceCount > lines.size() - vertexCount)
        return std::unexpected(truncated());

    const auto& properties = header.vertexProperties;
    const auto find = [&properties](std::string_view name) { return firstNamed(properties, name); };
    const auto x = find("x"), y = find("y"), z = find("z");
    if (!x || !y || !z)
        return std::unexpected(ScanMeshError::unsupportedPLY("нет координат x/y/z"));
    const auto red = either(find, "red", "r"), green = either(find, "green", "g"), blue = either(find, "blue", "b");
    const auto alpha = either(find, "alpha", "a");
    const bool hasColor = red && green && blue;

    std::vector<Float3> vertices;
    std::optional<std::vector<Float4>> colors;
    vertices.reserve(static_cast<std::size_t>(vertexCount));
    if (hasColor)
        colors.emplace().reserve(static_cast<std::size_t>(vertexCount));
    std::vector<std::string_view> tokens(properties.size());
    for (std::size_t v = 0; v < vertexCount; ++v) {
        const std::size_t count = MeshText::tokens(lines[v], tokens.data(), tokens.size());
        if (count < properties.size())
            return std::unexpected(ScanMeshError::malformed("неправильная вершина PLY"));
        const auto px = MeshText::parseFloat(tokens[*x]), py = MeshText::parseFloat(tokens[*y]),
                   pz = MeshText::parseFloat(tokens[*z]);
        if (!px || !py || !pz)
            return std::unexpected(ScanMeshError::malformed("неправильная вершина PLY"));
        vertices.push_back({*px, *py, *pz});
        if (!hasColor)
            continue;
        const auto channel = [&tokens](std::size_t index) {
            const auto value = MeshText::parseFloat(tokens[index]);
            return value ? *value / 255.0f : 220.0f / 255.0f;
        };
        float a = 1.0f;
        if (alpha)
            if (const auto value = MeshText::parseFloat(tokens[*alpha]))
                a = *value / 255.0f;
        colors->push_back({channel(*red), channel(*green), channel(*blue), a});
    }

    std::vector<std::uint32_t> indices;
    std::vector<std::string_view> faceTokens;
    for (std::size_t f = 0; f < faceCount; ++f) {
        const std::string_view line = lines[static_cast<std::size_t>(vertexCount) + f];
        std::string_view first[1];
        const std::size_t count = MeshText::tokens(line, first, 1);
        const auto k = count > 0 ? MeshText::parseInteger(first[0]) : std::nullopt;
        if (!k || *k <= 2 || static_cast<std::uint64_t>(*k) + 1 > count)
            continue;
        faceTokens.resize(count);
        MeshText::tokens(line, faceTokens.data(), count);
        std::vector<std::uint32_t> corners;
        corners.reserve(static_cast<std::size_t>(*k));
        bool usable = true;
        for (std::size_t j = 1; j <= static_cast<std::size_t>(*k) && usable; ++j) {
            const auto index = MeshText::parseInteger(faceTokens[j]);
            usable = index && *index >= 0 && static_cast<std::uint64_t>(*index) < vertexCount &&
                     *index <= std::numeric_limits<std::uint32_t>::max();
            if (usable)
                corners.push_back(static_cast<std::uint32_t>(*index));
        }
        if (!usable)
            continue;
        for (std::size_t j = 1; j + 1 < corners.size(); ++j)
            indices.insert(indices.end(), {corners[0], corners[j], corners[j + 1]});
    }
    return ScanMesh::build(std::move(vertices), {}, std::move(colors), std::nullopt, std::move(indices));
}

/// A whole number in [0, limit], or nothing.
std::optional<std::uint64_t> wholeUpTo(double value, double limit)
{
    if (!std::isfinite(value) || value < 0 || value > limit || std::floor(value) != value)
        return std::nullopt;
    return static_cast<std::uint64_t>(value);
}

std::expected<ScanMesh, ScanMeshError> readBinaryBody(std::span<const std::uint8_t> bytes, std::size_t bodyOffset,
                                                     const PLYHeader& header)
{
    const auto& properties = header.vertexProperties;
    std::vector<PLYScalar> types;
    types.reserve(properties.size());
    for (const PLYVertexProperty& property : properties) {
        const auto type = parsePLYScalar(property.type);
        if (!type)
            return std::unexpected(ScanMeshError::unsupportedPLY("неизвестный тип свойства вершины"));
        types.push_back(*type);
    }
    const auto find = [&properties](std::string_view name) { return lastNamed(properties, name); };
    const auto x = find("x"), y = find("y"), z = find("z");
    if (!x || !y || !z)
        return std::unexpected(ScanMeshError::unsupportedPLY("нет координат x/y/z"));
    const auto red = either(find, "red", "r"), green = either(find, "green", "g"), blue = either(find, "blue", "b");
    const auto alpha = find("alpha");
    const bool hasColor = red && green && blue;

    std::size_t stride = 0;
    for (const PLYScalar type : types)
        stride += plyScalarSize(type);
    const auto vertexCount = static_cast<std::uint64_t>(header.vertexCount);
    if ((bytes.size() - bodyOffset) / stride < vertexCount)
        return std::unexpected(truncated());

    std::vector<Float3> vertices;
    std::optional<std::vector<Float4>> colors;
    vertices.reserve(static_cast<std::size_t>(vertexCount));
    if (hasColor)
        colors.emplace().reserve(static_cast<std::size_t>(vertexCount));
    std::vector<double> values(types.size());
    std::size_t offset = bodyOffset;
    for (std::size_t v = 0; v < vertexCount; ++v) {
        for (std::size_t p = 0; p < types.size(); ++p)
            values[p] = *readPLYScalar(bytes, offset, types[p]); // the budget was checked above
        vertices.push_back(
            {static_cast<float>(values[*x]), static_cast<float>(values[*y]), static_cast<float>(values[*z])});
        if (hasColor) {
            const double a = alpha ? values[*alpha] : 255.0;
            colors->push_back({static_cast<float>(values[*red] / 255.0), static_cast<float>(values[*green] / 255.0),
                               static_cast<float>(values[*blue] / 255.0), static_cast<float>(a / 255.0)});
        }
    }

    const auto faceProperties = plyFaceProperties(header.lines);
    if (!faceProperties)
        return std::unexpected(faceProperties.error());
    if (std::ranges::none_of(*faceProperties, [](const PLYFaceProperty& p) { return p.isList && p.isIndices; }))
        return std::unexpected(ScanMeshError::unsupportedPLY("неизвестное описание граней"));

    std::vector<std::uint32_t> indices;
    // Reserve by what the bytes can hold, never by the declared count alone.
    indices.reserve(std::min<std::size_t>(static_cast<std::size_t>(header.faceCount), (bytes.size() - offset) / 4) * 3);
    std::vector<std::uint32_t> corners;
    for (std::int64_t f = 0; f < header.faceCount; ++f) {
        std::optional<std::vector<std::uint32_t>> faceIndices;
        for (const PLYFaceProperty& property : *faceProperties) {
            if (!property.isList) {
                if (bytes.size() - offset < plyScalarSize(property.value))
                    return std::unexpected(truncated());
                offset += plyScalarSize(property.value);
                continue;
            }
            const auto countValue = readPLYScalar(bytes, offset, property.count);
            if (!countValue)
                return std::unexpected(countValue.error());
            const auto count = wholeUpTo(*countValue, static_cast<double>(maxFaceListCount));
            if (!count)
                return std::unexpected(ScanMeshError::malformed("неправильная грань PLY"));
            const std::uint64_t listBytes = *count * plyScalarSize(property.value);
            if (bytes.size() - offset < listBytes)
                return std::unexpected(truncated());
            if (!property.isIndices) {
                offset += static_cast<std::size_t>(listBytes);
                continue;
            }
            corners.clear();
            bool usable = true;
            for (std::uint64_t j = 0; j < *count; ++j) {
                const double value = *readPLYScalar(bytes, offset, property.value);
                const auto index = wholeUpTo(value, 4294967295.0);
                usable = usable && index.has_value();
                if (usable)
                    corners.push_back(static_cast<std::uint32_t>(*index));
            }
            faceIndices = usable ? std::optional(corners) : std::nullopt;
        }
        if (!faceIndices || faceIndices->size() <= 2 ||
            std::ranges::any_of(*faceIndices, [vertexCount](std::uint32_t i) { return i >= vertexCount; }))
            continue;
        for (std::size_t j = 1; j + 1 < faceIndices->size(); ++j)
            indices.insert(indices.end(), {(*faceIndices)[0], (*faceIndices)[j], (*faceIndices)[j + 1]});
    }
    return ScanMesh::build(std::move(vertices), {}, std::move(colors), std::nullopt, std::move(indices));
}

} // namespace

std::expected<ScanMesh, ScanMeshError> readPLY(std::span<const std::uint8_t> bytes)
{
    const auto header = readPLYHeader(bytes);
    if (!header)
        return std::unexpected(header.error());
    if (header->format.find("ascii") != std::string::npos)
        return readASCIIBody(bytes, header->bodyOffset, *header);
    if (header->format.find("binary_little_endian") != std::string::npos)
        return readBinaryBody(bytes, header->bodyOffset, *header);
    return std::unexpected(ScanMeshError::unsupportedPLY(header->format));
}

} // namespace quor::scans::ScanMeshLoader
