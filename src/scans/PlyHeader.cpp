// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/PlyHeader.h"

#include "core/LittleEndian.h"
#include "scans/MeshText.h"
#include "scans/ScanMeshLoader.h"

#include <algorithm>
#include <bit>
#include <ranges>

namespace quor::scans::ScanMeshLoader {

namespace {

/// Pieces of a line cut at the space character, runs of spaces counting as one.
std::vector<std::string_view> blankPieces(std::string_view line)
{
    // The pieces are views into the caller's line and stay valid only as long as its storage.
    // "element  vertex 8" gives three pieces and a line of spaces gives none; a tab is not a
    // separator and stays inside its piece.
    std::vector<std::string_view> pieces;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ')
            ++i;
        pieces.push_back(line.substr(start, i - start));
    }
    return pieces;
}

/// The lines of the element that begins with `opening`, up to the next element line.
std::vector<std::vector<std::string_view>> elementPropertyLines(const std::vector<std::string>& lines,
                                                                std::string_view opening)
{
    std::vector<std::vector<std::string_view>> result;
    // The callers' openings end with a space, so "element vertex " does not match a line such as
    // "element vertexes 3".
    auto it = std::ranges::find_if(lines, [opening](const std::string& l) { return l.starts_with(opening); });
    if (it == lines.end())
        return result;
    // Starts after the element line itself. Comments and "end_header" may fall in this range too,
    // so callers must check that the first piece is "property".
    for (++it; it != lines.end() && !it->starts_with("element "); ++it)
        result.push_back(blankPieces(*it));
    return result;
}

} // namespace

std::optional<PLYScalar> parsePLYScalar(std::string_view name)
{
    if (name == "float" || name == "float32") return PLYScalar::float32;
    if (name == "double" || name == "float64") return PLYScalar::float64;
    if (name == "uchar" || name == "uint8") return PLYScalar::uint8;
    if (name == "char" || name == "int8") return PLYScalar::int8;
    if (name == "ushort" || name == "uint16") return PLYScalar::uint16;
    if (name == "short" || name == "int16") return PLYScalar::int16;
    if (name == "uint" || name == "uint32") return PLYScalar::uint32;
    if (name == "int" || name == "int32") return PLYScalar::int32;
    return std::nullopt;
}

std::size_t plyScalarSize(PLYScalar type)
{
    switch (type) {
    case PLYScalar::uint8:
    case PLYScalar::int8: return 1;
    case PLYScalar::uint16:
    case PLYScalar::int16: return 2;
    case PLYScalar::float64: return 8;
    case PLYScalar::float32:
    case PLYScalar::uint32:
    case PLYScalar::int32: return 4;
    }
    return 4;
}

std::expected<double, ScanMeshError> readPLYScalar(std::span<const std::uint8_t> bytes, std::size_t& offset,
                                                   PLYScalar type)
{
    const std::size_t size = plyScalarSize(type);
    // Testing the offset first keeps the unsigned subtraction from wrapping. With 10 bytes and
    // offset 8, 2 bytes remain, so a 4-byte float32 fails.
    if (offset > bytes.size() || bytes.size() - offset < size)
        return std::unexpected(ScanMeshError::malformed("PLY обрезан"));
    const std::size_t at = offset;
    // The offset moves only once the value is known to fit, so a failed read leaves it unchanged.
    offset += size;
    return plyScalarAt(bytes.data() + at, type);
}

std::int64_t plyElementCount(std::string_view name, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        const auto pieces = blankPieces(line);
        if (pieces.size() != 3 || pieces[0] != "element" || pieces[1] != name)
            continue;
        // A count that does not parse is passed over and the search goes on, so a later
        // well-formed line for the same element can still supply it.
        if (const auto count = MeshText::parseInteger(pieces[2]))
            return *count;
    }
    return 0;
}

std::vector<PLYVertexProperty> plyVertexProperties(const std::vector<std::string>& lines)
{
    std::vector<PLYVertexProperty> properties;
    // List properties have five pieces and are left out. The type is kept as text without
    // checking: "property float x" becomes "float" and "x". Both are copied, so the result does
    // not depend on the lifetime of the lines.
    for (const auto& pieces : elementPropertyLines(lines, "element vertex "))
        if (pieces.size() == 3 && pieces[0] == "property")
            properties.push_back({std::string(pieces[1]), std::string(pieces[2])});
    return properties;
}

// Properties keep their header order. Unlike the vertex list, an unknown type name fails here;
// property lines of any other shape are skipped.
std::expected<std::vector<PLYFaceProperty>, ScanMeshError> plyFaceProperties(const std::vector<std::string>& lines)
{
    std::vector<PLYFaceProperty> properties;
    const auto parse = [](std::string_view type) -> std::expected<PLYScalar, ScanMeshError> {
        if (const auto scalar = parsePLYScalar(type))
            return *scalar;
        return std::unexpected(ScanMeshError::unsupportedPLY(std::string(type)));
    };
    for (const auto& pieces : elementPropertyLines(lines, "element face ")) {
        if (pieces.empty() || pieces[0] != "property")
            continue;
        if (pieces.size() == 3) {
            const auto value = parse(pieces[1]);
            if (!value)
                return std::unexpected(value.error());
            // A scalar has no length, so the uint8 in the count slot is only a filler and isList
            // tells readers to ignore it.
            properties.push_back({false, PLYScalar::uint8, *value, false});
        } else if (pieces.size() == 5 && pieces[1] == "list") {
            const auto count = parse(pieces[2]);
            if (!count)
                return std::unexpected(count.error());
            const auto value = parse(pieces[3]);
            if (!value)
                return std::unexpected(value.error());
            // "property list uchar int vertex_indices" gives count uint8, value int32 and
            // isIndices true.
            properties.push_back({true, *count, *value, pieces[4] == "vertex_indices" || pieces[4] == "vertex_index"});
        }
    }
    return properties;
}

std::expected<PLYHeader, ScanMeshError> readPLYHeader(std::span<const std::uint8_t> bytes)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    PLYHeader header;
    // The body starts right after the line break: "end_header" has 10 characters, plus 1 for LF or
    // 2 for CRLF. Found at position 100, it puts the body at 111 or 112.
    if (const auto lf = text.find("end_header\n"); lf != std::string_view::npos)
        header.bodyOffset = lf + 11;
    else if (const auto crlf = text.find("end_header\r\n"); crlf != std::string_view::npos)
        header.bodyOffset = crlf + 12;
    else
        return std::unexpected(ScanMeshError::malformed("PLY header отсутствует"));
    const std::string_view head = text.substr(0, header.bodyOffset);
    // Only the header must be ASCII, since a binary body may hold any byte. The cast matters where
    // char is signed: such bytes would be negative and never reach 0x80.
    if (std::ranges::any_of(head, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return std::unexpected(ScanMeshError::malformed("PLY header не читается"));
    std::size_t start = 0;
    // CR and LF each end a line, so CRLF adds an empty line: "ply\r\nformat" gives "ply", "" and
    // "format". The empty ones match no prefix and yield no pieces. The extra step at the end
    // closes a last line without a break, and the inner test keeps it from adding an empty one.
    for (std::size_t i = 0; i <= head.size(); ++i) {
        if (i == head.size() || head[i] == '\n' || head[i] == '\r') {
            if (i < head.size() || start < head.size())
                header.lines.emplace_back(head.substr(start, i - start));
            start = i + 1;
        }
    }
    for (const std::string& line : header.lines)
        if (line.starts_with("format ")) {
            header.format = line;
            break;
        }
    header.vertexCount = plyElementCount("vertex", header.lines);
    header.faceCount = plyElementCount("face", header.lines);
    // plyElementCount gives 0 for an undeclared element, so a missing element and a declared count
    // of zero or less end the same way.
    if (header.vertexCount < 1 || header.faceCount < 1)
        return std::unexpected(ScanMeshError::of(ScanMeshError::Kind::empty));
    // The count is at least 1 by now, so the cast to unsigned cannot turn a negative number into a
    // huge one.
    if (header.faceCount > maxPLYFaces)
        return std::unexpected(ScanMeshError::tooLarge(static_cast<std::uint64_t>(header.faceCount)));
    // Face properties are not parsed here, so an unsupported face type only shows when
    // plyFaceProperties is called on the lines.
    header.vertexProperties = plyVertexProperties(header.lines);
    return header;
}

} // namespace quor::scans::ScanMeshLoader
