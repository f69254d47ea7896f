// SPDX-License-Identifier: LicenseRef-Quor
// The Stanford PLY reader: an ASCII header, then a text or binary little-endian body.
#include "core/LargeVector.h"
#include "core/LittleEndian.h"
#include "core/Parallel.h"
#include "core/Text.h"
#include "scans/MeshText.h"
#include "scans/PlyHeader.h"
#include "scans/ScanMeshLoader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace quor::scans::ScanMeshLoader {

namespace {

// The longest list `readGeneralFaces` accepts; a count of 1,000,001 fails the read instead of
// skipping the face. The ceiling also keeps the count times the scalar size far from overflowing
// 64 bits.
constexpr std::uint64_t maxFaceListCount = 1'000'000;
/// The offset of a colour channel the vertices do not have.
constexpr std::size_t noField = std::numeric_limits<std::size_t>::max();

ScanMeshError truncated()
{
    return ScanMeshError::malformed("PLY обрезан");
}

// Used by the ASCII body: of two properties with the same name the first counts, while the binary
// body takes the last through `lastNamed`. The index is also the token's column on a vertex line.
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

/// The value a colour channel of `type` has at full intensity. Writers that store colours
/// as floats mean 0 to 1 and those of 16-bit channels 0 to 65535: taken as 255ths, a float
/// colour came out nearly black and a 16-bit one white.
double fullColourOf(PLYScalar type)
{
    switch (type) {
    case PLYScalar::float32:
    case PLYScalar::float64:
        return 1.0;
    case PLYScalar::uint16:
        return 65535.0;
    default:
        return 255.0;
    }
}

// An unknown type name counts as uint8. This matters to the ASCII body alone, which never needs
// the type's size; `readBinaryBody` refuses such a property before any colour is scaled.
double fullColourOf(const PLYVertexProperty& property)
{
    return fullColourOf(parsePLYScalar(property.type).value_or(PLYScalar::uint8));
}

// The short name is tried just when the long one is absent. Each channel is looked up by itself,
// so `red` may stand beside `g` and `b`.
template <typename Find>
std::optional<std::size_t> either(Find find, std::string_view longName, std::string_view shortName)
{
    if (const auto index = find(longName))
        return index;
    return shortName.empty() ? std::nullopt : find(shortName);
}

// Reads lines by position: the first vertexCount lines are vertices, the next faceCount lines
// faces. A bad position fails the whole read, since face indices count on every vertex being
// there; a bad face is merely left out.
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
    // The first test keeps the subtraction in the second from wrapping, and no sum of the two
    // counts is formed that could overflow. With 10 lines, 8 vertices and 3 faces, 3 exceeds the 2
    // lines left.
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
        // There is one slot per declared property, so after this check each column found above has
        // a token. Further tokens on the line are ignored.
        if (count < properties.size())
            return std::unexpected(ScanMeshError::malformed("неправильная вершина PLY"));
        const auto px = MeshText::parseFloat(tokens[*x]), py = MeshText::parseFloat(tokens[*y]),
                   pz = MeshText::parseFloat(tokens[*z]);
        if (!px || !py || !pz)
            return std::unexpected(ScanMeshError::malformed("неправильная вершина PLY"));
        vertices.push_back({*px, *py, *pz});
        if (!hasColor)
            continue;
        // Unlike a position, an unreadable colour does not fail the read: the channel becomes
        // 220/255, about 0.86. Alpha below stays at 1 in that case.
        const auto channel = [&tokens, &properties](std::size_t index) {
            const auto value = MeshText::parseFloat(tokens[index]);
            return value ? static_cast<float>(*value / fullColourOf(properties[index])) : 220.0f / 255.0f;
        };
        float a = 1.0f;
        if (alpha)
            if (const auto value = MeshText::parseFloat(tokens[*alpha]))
                a = static_cast<float>(*value / fullColourOf(properties[*alpha]));
        colors->push_back({channel(*red), channel(*green), channel(*blue), a});
    }

    std::vector<std::uint32_t> indices;
    std::vector<std::string_view> faceTokens;
    for (std::size_t f = 0; f < faceCount; ++f) {
        const std::string_view line = lines[static_cast<std::size_t>(vertexCount) + f];
        std::string_view first[1];
        // Only one slot is offered, yet the result is used as the number of tokens on the whole
        // line; it sizes `faceTokens` for the second pass.
        const std::size_t count = MeshText::tokens(line, first, 1);
        const auto k = count > 0 ? MeshText::parseInteger(first[0]) : std::nullopt;
        // `*k <= 2` also removes negative counts before the unsigned cast. The line `4 0 1 2 3`
        // has five tokens and passes, `4 0 1 2` has four and is skipped; tokens after the last
        // corner are ignored.
        if (!k || *k <= 2 || static_cast<std::uint64_t>(*k) + 1 > count)
            continue;
        faceTokens.resize(count);
        MeshText::tokens(line, faceTokens.data(), count);
        std::vector<std::uint32_t> corners;
        corners.reserve(static_cast<std::size_t>(*k));
        bool usable = true;
        for (std::size_t j = 1; j <= static_cast<std::size_t>(*k) && usable; ++j) {
            const auto index = MeshText::parseInteger(faceTokens[j]);
            // The sign is tested before the cast, as -1 would turn into a huge unsigned number.
            // The 32-bit limit has its own test because vertexCount is 64 bits wide.
            usable = index && *index >= 0 && static_cast<std::uint64_t>(*index) < vertexCount &&
                     *index <= std::numeric_limits<std::uint32_t>::max();
            if (usable)
                corners.push_back(static_cast<std::uint32_t>(*index));
        }
        if (!usable)
            continue;
        // Corners 4, 5, 6, 7 become the triangles 4-5-6 and 4-6-7. All corners have been checked
        // by now, so a dropped face leaves no partial fan in `indices`.
        for (std::size_t j = 1; j + 1 < corners.size(); ++j)
            indices.insert(indices.end(), {corners[0], corners[j], corners[j + 1]});
    }
    return ScanMesh::build(std::move(vertices), {}, std::move(colors), std::nullopt, std::move(indices));
}

/// A whole number in [0, limit], or nothing.
std::optional<std::uint64_t> wholeUpTo(double value, double limit)
{
    // The range test comes before the cast because converting a double that does not fit the
    // integer type is undefined. 3.0 gives 3, while 3.5, -1 and NaN give nothing.
    if (!std::isfinite(value) || value < 0 || value > limit || std::floor(value) != value)
        return std::nullopt;
    return static_cast<std::uint64_t>(value);
}

/// A vertex property's place in a binary record.
struct Field {
    std::size_t offset = 0;
    PLYScalar type = PLYScalar::float32;

    double at(const std::uint8_t* record) const { return plyScalarAt(record + offset, type); }
};

/// The positions and colours of `count` binary vertex records, read on the thread pool
/// (every record has the same size, so each is found without reading those before it).
void readBinaryVertices(const std::uint8_t* first, std::size_t stride, std::size_t count, const Field (&position)[3],
                        const std::optional<std::array<Field, 4>>& colour, std::vector<Float3>& vertices,
                        std::optional<std::vector<Float4>>& colors)
{
    // Sized up front so that each range writes its own elements by index; appending from several
    // threads would race.
    core::resizeLarge(vertices, count);
    if (colour)
        core::resizeLarge(colors.emplace(), count);
    // Decided once, since all records share one layout. The float path uses memcpy because an
    // offset in a packed record need not be aligned for a float.
    const bool floats = std::ranges::all_of(position, [](const Field& f) { return f.type == PLYScalar::float32; });
    core::parallelForRange(
        0, count,
        [&](std::size_t begin, std::size_t end) {
            const std::uint8_t* record = first + begin * stride;
            for (std::size_t v = begin; v < end; ++v, record += stride) {
                if (floats) {
                    float xyz[3];
                    for (int k = 0; k < 3; ++k)
                        std::memcpy(&xyz[k], record + position[k].offset, sizeof(float));
                    vertices[v] = {xyz[0], xyz[1], xyz[2]};
                } else {
                    vertices[v] = {static_cast<float>(position[0].at(record)), static_cast<float>(position[1].at(record)),
                                   static_cast<float>(position[2].at(record))};
                }
                if (!colour)
                    continue;
                const auto& [red, green, blue, alpha] = *colour;
                // The test must come before the read: adding `noField` to the record pointer would
                // leave the buffer.
                const double a = alpha.offset == noField ? 1.0 : alpha.at(record) / fullColourOf(alpha.type);
                (*colors)[v] = {static_cast<float>(red.at(record) / fullColourOf(red.type)),
                                static_cast<float>(green.at(record) / fullColourOf(green.type)),
                                static_cast<float>(blue.at(record) / fullColourOf(blue.type)), static_cast<float>(a)};
            }
        },
        std::size_t{1} << 15);
}

/// Adds the fan of triangles of one face, unless it has fewer than three corners or names
/// a vertex that is not there.
void addFan(std::span<const std::uint32_t> corners, std::uint64_t vertexCount, std::vector<std::uint32_t>& indices)
{
    if (corners.size() <= 2 || std::ranges::any_of(corners, [vertexCount](std::uint32_t i) { return i >= vertexCount; }))
        return;
    // Corners 0 to 4 give 0-1-2, 0-2-3 and 0-3-4: two triangles fewer than corners, all in the
    // face's own winding.
    for (std::size_t j = 1; j + 1 < corners.size(); ++j) {
        indices.push_back(corners[0]);
        indices.push_back(corners[j]);
        indices.push_back(corners[j + 1]);
    }
}

/// Faces whose one property is a list of corners with a one-byte count and 32-bit
/// entries, the form nearly every writer uses, read without the general walk.
std::expected<void, ScanMeshError> readPlainFaces(std::span<const std::uint8_t> bytes, std::size_t offset,
                                                  std::uint64_t faceCount, bool signedEntries,
                                                  std::uint64_t vertexCount, std::vector<std::uint32_t>& indices)
{
    const std::uint8_t* p = bytes.data() + offset;
    const std::uint8_t* const end = bytes.data() + bytes.size();
    // 255 is the most a one-byte count can say, so no face outgrows the buffer.
    std::uint32_t corners[255];
    for (std::uint64_t f = 0; f < faceCount; ++f) {
        if (p == end)
            return std::unexpected(truncated());
        const std::size_t count = *p++;
        // Comparing by division avoids forming a pointer past the end: with 11 bytes left, 11 / 4
        // is 2, so a face of 3 corners is truncated.
        if (static_cast<std::size_t>(end - p) / 4 < count)
            return std::unexpected(truncated());
        if (count == 3)
            std::memcpy(corners, p, 12); // a fixed size copies in two moves, not a string copy
        else
            std::memcpy(corners, p, 4 * count);
        // Moves on before any face is left out, so that skipping one still leaves `p` at the next
        // count.
        p += 4 * count;
        // A negative signed entry is no index: the face is left out.
        if (signedEntries &&
            std::any_of(corners, corners + count, [](std::uint32_t c) { return static_cast<std::int32_t>(c) < 0; }))
            continue;
        addFan({corners, count}, vertexCount, indices);
    }
    return {};
}

/// Faces of any layout: scalar properties skipped, the last list of corners taken.
std::expected<void, ScanMeshError> readGeneralFaces(std::span<const std::uint8_t> bytes, std::size_t offset,
                                                    std::uint64_t faceCount,
                                                    const std::vector<PLYFaceProperty>& faceProperties,
                                                    std::uint64_t vertexCount, std::vector<std::uint32_t>& indices)
{
    std::vector<std::uint32_t> corners, faceIndices;
    for (std::uint64_t f = 0; f < faceCount; ++f) {
        // Reset for each face, because `faceIndices` still holds the corners of an earlier one.
        bool haveFace = false;
        for (const PLYFaceProperty& property : faceProperties) {
            if (!property.isList) {
                if (bytes.size() - offset < plyScalarSize(property.value))
                    return std::unexpected(truncated());
                offset += plyScalarSize(property.value);
                continue;
            }
            // `offset` is passed as the running position and has to be past the count afterwards,
            // as the entries are read from it directly.
            const auto countValue = readPLYScalar(bytes, offset, property.count);
            if (!countValue)
                return std::unexpected(countValue.error());
            // The count may be stored in any scalar type, so it must prove to be whole. A bad one
            // ends the read, because the start of the next property cannot be found without it.
            const auto count = wholeUpTo(*countValue, static_cast<double>(maxFaceListCount));
            if (!count)
                return std::unexpected(ScanMeshError::malformed("неправильная грань PLY"));
            const std::size_t valueSize = plyScalarSize(property.value);
            const std::uint64_t listBytes = *count * valueSize;
            if (bytes.size() - offset < listBytes)
                return std::unexpected(truncated());
            if (!property.isIndices) {
                offset += static_cast<std::size_t>(listBytes);
                continue;
            }
            corners.clear();
            bool usable = true;
            // `offset` advances even after an unusable entry, so the next property is read from
            // the right place.
            for (std::uint64_t j = 0; j < *count; ++j, offset += valueSize) {
                const auto index = wholeUpTo(plyScalarAt(bytes.data() + offset, property.value), 4294967295.0);
                usable = usable && index.has_value();
                if (usable)
                    corners.push_back(static_cast<std::uint32_t>(*index));
            }
            // The last corner list decides: if it is unusable the face is dropped, even when an
            // earlier list was good.
            haveFace = usable;
            if (usable)
                faceIndices.swap(corners);
        }
        if (haveFace)
            addFan(faceIndices, vertexCount, indices);
    }
    return {};
}

// Works out the record layout, reads the vertices, then starts the faces at the byte after the
// last record. It must know the size of each vertex property, since nothing else separates one
// record from the next.
std::expected<ScanMesh, ScanMeshError> readBinaryBody(std::span<const std::uint8_t> bytes, std::size_t bodyOffset,
                                                     const PLYHeader& header)
{
    const auto& properties = header.vertexProperties;
    std::vector<Field> fields;
    fields.reserve(properties.size());
    // Records are packed without padding. Three float32 coordinates and three uint8 colours lie at
    // 0, 4, 8, 12, 13 and 14, with a stride of 15.
    std::size_t stride = 0;
    for (const PLYVertexProperty& property : properties) {
        const auto type = parsePLYScalar(property.type);
        if (!type)
            return std::unexpected(ScanMeshError::unsupportedPLY("неизвестный тип свойства вершины"));
        fields.push_back({stride, *type});
        stride += plyScalarSize(*type);
    }
    const auto find = [&properties](std::string_view name) { return lastNamed(properties, name); };
    const auto x = find("x"), y = find("y"), z = find("z");
    // Having found the coordinates also means that `stride` is above zero for the division below.
    if (!x || !y || !z)
        return std::unexpected(ScanMeshError::unsupportedPLY("нет координат x/y/z"));
    const auto red = either(find, "red", "r"), green = either(find, "green", "g"), blue = either(find, "blue", "b");
    const auto alpha = find("alpha");
    std::optional<std::array<Field, 4>> colour;
    if (red && green && blue)
        colour = std::array<Field, 4>{fields[*red], fields[*green], fields[*blue],
                                      alpha ? fields[*alpha] : Field{noField, PLYScalar::uint8}};

    const auto vertexCount = static_cast<std::uint64_t>(header.vertexCount);
    // Division avoids a product that could overflow: 100 bytes at a stride of 15 hold 6 records.
    // Once this passes, the multiplication for `offset` stays within the file.
    if ((bytes.size() - bodyOffset) / stride < vertexCount)
        return std::unexpected(truncated());
    std::vector<Float3> vertices;
    std::optional<std::vector<Float4>> colors;
    const Field position[3] = {fields[*x], fields[*y], fields[*z]};
    readBinaryVertices(bytes.data() + bodyOffset, stride, static_cast<std::size_t>(vertexCount), position, colour,
                       vertices, colors);
    const std::size_t offset = bodyOffset + static_cast<std::size_t>(vertexCount) * stride;

    const auto faceProperties = plyFaceProperties(header.lines);
    if (!faceProperties)
        return std::unexpected(faceProperties.error());
    // Applies even when the header declares no faces. It also rules out an empty list, which
    // `front()` below relies on.
    if (std::ranges::none_of(*faceProperties, [](const PLYFaceProperty& p) { return p.isList && p.isIndices; }))
        return std::unexpected(ScanMeshError::unsupportedPLY("неизвестное описание граней"));

    std::vector<std::uint32_t> indices;
    // Reserve by what the bytes can hold, never by the declared count alone; on large
    // pages, since faulting in small ones costs more than filling them.
    const std::size_t expected =
        std::min<std::size_t>(static_cast<std::size_t>(header.faceCount), (bytes.size() - offset) / 4) * 3;
    // Three indices per face suit a mesh of triangles; larger polygons may make the vector grow.
    // If 1200 bytes remain and a million faces are declared, room for 900 indices is reserved.
    indices.reserve(expected);
    core::adviseLargePages(indices.data(), expected * sizeof(std::uint32_t));
    const auto faceCount = static_cast<std::uint64_t>(header.faceCount);
    const PLYFaceProperty& list = faceProperties->front();
    // With a single property, the check above has already shown it to be a list of corners, so
    // only the count and entry types are left to test.
    const bool plain = faceProperties->size() == 1 && list.count == PLYScalar::uint8 &&
                       (list.value == PLYScalar::int32 || list.value == PLYScalar::uint32);
    const auto faces = plain ? readPlainFaces(bytes, offset, faceCount, list.value == PLYScalar::int32, vertexCount, indices)
                             : readGeneralFaces(bytes, offset, faceCount, *faceProperties, vertexCount, indices);
    if (!faces)
        return std::unexpected(faces.error());
    return ScanMesh::build(std::move(vertices), {}, std::move(colors), std::nullopt, std::move(indices));
}

} // namespace

std::expected<ScanMesh, ScanMeshError> readPLY(std::span<const std::uint8_t> bytes)
{
    const auto header = readPLYHeader(bytes);
    if (!header)
        return std::unexpected(header.error());
    // A substring test, so text around the name, such as a version, does not matter. Big-endian
    // files match neither name and end in the error below, which carries the format text.
    if (header->format.find("ascii") != std::string::npos)
        return readASCIIBody(bytes, header->bodyOffset, *header);
    if (header->format.find("binary_little_endian") != std::string::npos)
        return readBinaryBody(bytes, header->bodyOffset, *header);
    return std::unexpected(ScanMeshError::unsupportedPLY(header->format));
}

} // namespace quor::scans::ScanMeshLoader
