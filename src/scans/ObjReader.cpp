// SPDX-License-Identifier: LicenseRef-Quor
// The Wavefront OBJ reader: shared corners, fan triangulation, smoothing-group normals.
#include "core/Text.h"
#include "scans/MeshText.h"
#include "scans/ObjSmoothing.h"
#include "scans/ScanMeshLoader.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quor::scans::ScanMeshLoader {

namespace {

constexpr std::int64_t absent = std::numeric_limits<std::int64_t>::min();

/// The identity of a face corner: resolved position, texture and normal indices, and
/// the smoothing group when the corner has no usable file normal (`absent` for none;
/// no group of a file, nor the complement of a triangle count, can be that value).
struct Key {
    std::int64_t v = 0;
    std::int64_t t = absent;
    std::int64_t n = absent;
    std::int64_t normalGroup = absent;
    bool operator==(const Key&) const = default;
};

/// An open-addressing table from corner keys to output vertices: one flat array, no
/// allocation per corner (scanner meshes have millions of them).
class CornerTable {
public:
    /// The vertex of `key`, or nothing after storing `vertex` for it.
    std::optional<std::uint32_t> findOrAdd(const Key& key, std::uint32_t vertex)
    {
        if (2 * (m_count + 1) > m_slots.size())
            grow();
        std::size_t at = hash(key) & (m_slots.size() - 1);
        while (m_slots[at].used) {
            if (m_slots[at].key == key)
                return m_slots[at].vertex;
            at = (at + 1) & (m_slots.size() - 1);
        }
        m_slots[at] = {key, vertex, true};
        ++m_count;
        return std::nullopt;
    }

private:
    struct Slot {
        Key key;
        std::uint32_t vertex = 0;
        bool used = false;
    };
    static std::size_t hash(const Key& k)
    {
        std::uint64_t h = static_cast<std::uint64_t>(k.v) * 0x9E3779B97F4A7C15ull;
        for (const std::int64_t part : {k.t, k.n, k.normalGroup}) {
            h ^= static_cast<std::uint64_t>(part) + 0x7F4A7C15ull + (h << 6) + (h >> 2);
            h *= 0xBF58476D1CE4E5B9ull;
        }
        return static_cast<std::size_t>(h ^ (h >> 31));
    }
    void grow()
    {
        std::vector<Slot> old(m_slots.empty() ? 0 : m_slots.size());
        old.swap(m_slots);
        m_slots.assign(old.empty() ? std::size_t{1} << 16 : 2 * old.size(), Slot{});
        for (const Slot& slot : old) {
            if (!slot.used)
                continue;
            std::size_t at = hash(slot.key) & (m_slots.size() - 1);
            while (m_slots[at].used)
                at = (at + 1) & (m_slots.size() - 1);
            m_slots[at] = slot;
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
};

struct OutputVertex {
    Float3 position;
    Float3 normal;
    Float2 texture;
    std::uint32_t positionIndex = 0;
    std::int64_t normalGroup = absent;
};

struct FileNormal {
    Float3 value;
    bool usable = false;
};

/// A 1-based, or negative relative, reference resolved against `count` elements read so far.
std::optional<std::int64_t> resolve(std::string_view part, std::size_t count)
{
    const auto value = MeshText::parseInteger(part);
    if (!value)
        return std::nullopt;
    const auto size = static_cast<std::int64_t>(count);
    const std::int64_t index = *value >= 1 ? *value - 1 : size + *value;
    if (index < 0 || index >= size)
        return std::nullopt;
    return index;
}

class ObjParser {
public:
    std::expected<ScanMesh, ScanMeshError> parse(std::string_view text);

private:
    void line(std::string_view line);
    void face(std::span<const std::string_view> corners);
    void smoothing(std::string_view argument);
    std::optional<std::uint32_t> corner(std::string_view token, std::int64_t group);
    void computeNormals();

    std::vector<Float3> m_positions;
    std::vector<Float2> m_textures;
    std::vector<FileNormal> m_normals;
    std::vector<OutputVertex> m_vertices;
    std::vector<std::uint32_t> m_indices;
    std::optional<std::vector<std::int64_t>> m_triangleGroups;
    CornerTable m_keys;
    std::int64_t m_group = 0;
    bool m_off = false;
    bool m_anyTexture = false;
    std::uint64_t m_cornerCount = 0; ///< triangle corners made, kept or not
    std::vector<std::string_view> m_tokens;
    std::vector<std::uint32_t> m_kept;
    struct PositionNode {
        std::int64_t group = absent;
        std::uint32_t vertex = 0;
        std::uint32_t next = 0; ///< the next node of the position, plus one; 0 ends
    };
    std::vector<std::uint32_t> m_positionHead; ///< per position its first node, plus one; 0 for none
    std::vector<PositionNode> m_positionNodes;
};

std::expected<ScanMesh, ScanMeshError> ObjParser::parse(std::string_view text)
{
    MeshText::forEachLine(text, [this](std::string_view l) { line(MeshText::trimHorizontal(l)); });
    if (m_cornerCount > maxOBJCorners)
        return std::unexpected(ScanMeshError::tooLarge(m_cornerCount / 3));
    computeNormals();
    std::vector<Float3> vertices, normals;
    std::optional<std::vector<Float2>> textures;
    vertices.reserve(m_vertices.size());
    normals.reserve(m_vertices.size());
    if (m_anyTexture)
        textures.emplace().reserve(m_vertices.size());
    for (const OutputVertex& v : m_vertices) {
        vertices.push_back(v.position);
        normals.push_back(v.normal);
        if (textures)
            textures->push_back(v.texture);
    }
    return ScanMesh::build(std::move(vertices), std::move(normals), std::nullopt, std::move(textures),
                           std::move(m_indices));
}

void ObjParser::line(std::string_view l)
{
    if (l.size() < 2)
        return;
    const bool smoothingRecord = l[0] == 's' && (l[1] == ' ' || l[1] == '\t');
    const bool face = l.starts_with("f ");
    const bool position = l.starts_with("v ");
    const bool texture = l.starts_with("vt ");
    const bool normal = l.starts_with("vn ");
    if (!smoothingRecord && !face && !position && !texture && !normal)
        return;
    if (face) {
        // Faces are most of a file: tokenised once, into a buffer that is kept.
        if (m_tokens.size() < 16)
            m_tokens.resize(16);
        std::size_t count = MeshText::tokens(l, m_tokens.data(), m_tokens.size());
        if (count > m_tokens.size()) {
            m_tokens.resize(count);
            count = MeshText::tokens(l, m_tokens.data(), m_tokens.size());
        }
        this->face(std::span<const std::string_view>(m_tokens.data(), count).subspan(1));
        return;
    }
    std::string_view few[5];
    const std::size_t count = MeshText::tokens(l, few, 5);
    if (position || normal) {
        if (count < 4)
            return;
        const auto x = MeshText::parseFloat(few[1]), y = MeshText::parseFloat(few[2]), z = MeshText::parseFloat(few[3]);
        if (!x || !y || !z)
            return;
        const Float3 p{*x, *y, *z};
        if (position) {
            m_positions.push_back(p);
        } else {
            const float squared = p.lengthSquared();
            const bool usable = std::isfinite(squared) && squared > 1e-12f;
            m_normals.push_back({usable ? p : Float3{}, usable});
        }
    } else if (texture) {
        if (count < 3)
            return;
        const auto u = MeshText::parseFloat(few[1]), v = MeshText::parseFloat(few[2]);
        if (u && v)
            m_textures.push_back({*u, 1.0f - *v});
    } else if (count >= 2) {
        smoothing(few[1]);
    }
}

void ObjParser::smoothing(std::string_view argument)
{
    if (argument == "off") {
        m_off = true;
        m_group = 0;
    } else if (argument == "on") {
        m_off = false;
        m_group = 1;
    } else if (const auto number = MeshText::parseInteger(argument); number && *number >= 0) {
        m_group = *number;
        m_off = *number == 0;
    } else {
        return;
    }
    if (!m_triangleGroups)
        m_triangleGroups.emplace(m_indices.size() / 3, 0);
}

std::optional<std::uint32_t> ObjParser::corner(std::string_view token, std::int64_t group)
{
    std::string_view parts[3];
    std::size_t partCount = 0;
    std::size_t start = 0;
    while (partCount < 3) {
        const std::size_t slash = token.find('/', start);
        parts[partCount++] = token.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    const auto v = resolve(parts[0], m_positions.size());
    if (!v)
        return std::nullopt;
    Key key{*v};
    if (partCount > 1)
        key.t = resolve(parts[1], m_textures.size()).value_or(absent);
    if (partCount > 2) {
        const auto n = resolve(parts[2], m_normals.size());
        if (n && m_normals[static_cast<std::size_t>(*n)].usable)
            key.n = *n;
    }
    if (key.n == absent)
        key.normalGroup = group;
    if (m_vertices.size() >= std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    const auto index = static_cast<std::uint32_t>(m_vertices.size());
    // Most corners name a position alone: their vertices hang off the position, one per
    // smoothing group, in arrays read in file order, instead of random probes of the table.
    if (key.t == absent && key.n == absent) {
        const auto position = static_cast<std::size_t>(key.v);
        if (m_positionHead.size() <= position)
            m_positionHead.resize(m_positions.size(), 0);
        for (std::uint32_t node = m_positionHead[position]; node != 0; node = m_positionNodes[node - 1].next)
            if (m_positionNodes[node - 1].group == key.normalGroup)
                return m_positionNodes[node - 1].vertex;
        m_positionNodes.push_back({key.normalGroup, index, m_positionHead[position]});
        m_positionHead[position] = static_cast<std::uint32_t>(m_positionNodes.size());
    } else if (const auto known = m_keys.findOrAdd(key, index)) {
        return *known;
    }
    OutputVertex out;
    out.position = m_positions[static_cast<std::size_t>(key.v)];
    out.normal = key.n != absent ? m_normals[static_cast<std::size_t>(key.n)].value : Float3{};
    if (key.t != absent) {
        out.texture = m_textures[static_cast<std::size_t>(key.t)];
        m_anyTexture = true;
    }
    out.positionIndex = static_cast<std::uint32_t>(key.v);
    out.normalGroup = key.normalGroup;
    m_vertices.push_back(out);
    return index;
}

void ObjParser::face(std::span<const std::string_view> corners)
{
    const std::int64_t trianglesSoFar = static_cast<std::int64_t>(m_cornerCount / 3);
    const std::int64_t group = m_off ? ~trianglesSoFar : m_group;
    std::vector<std::uint32_t>& kept = m_kept;
    kept.clear();
    for (const std::string_view token : corners)
        if (const auto index = corner(token, group))
            kept.push_back(*index);
    if (kept.size() < 3)
        return;
    for (std::size_t k = 1; k + 1 < kept.size(); ++k) {
        m_cornerCount += 3;
        // Past the limit the corners are only counted, so the error names the whole count.
        if (m_cornerCount > maxOBJCorners)
            continue;
        m_indices.insert(m_indices.end(), {kept[0], kept[k], kept[k + 1]});
        if (m_triangleGroups)
            m_triangleGroups->push_back(group);
    }
}

void ObjParser::computeNormals()
{
    if (std::ranges::none_of(m_vertices, [](const OutputVertex& v) { return v.normalGroup != absent; }))
        return;
    std::vector<std::uint32_t> cornerPositions(m_indices.size());
    for (std::size_t i = 0; i < m_indices.size(); ++i)
        cornerPositions[i] = m_vertices[m_indices[i]].positionIndex;
    if (!m_triangleGroups) {
        const std::vector<Float3> smooth = areaWeightedVertexNormals(m_positions, cornerPositions);
        for (OutputVertex& v : m_vertices)
            if (v.normalGroup != absent)
                v.normal = smooth[v.positionIndex];
        return;
    }
    const ObjNormalTable table = smoothingGroupNormals(m_positions, cornerPositions, *m_triangleGroups);
    for (OutputVertex& v : m_vertices) {
        if (v.normalGroup == absent)
            continue;
        const auto found = table.find({v.positionIndex, v.normalGroup});
        if (found != table.end())
            v.normal = found->second;
    }
}

} // namespace

std::expected<ScanMesh, ScanMeshError> readOBJ(std::span<const std::uint8_t> bytes)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!MeshText::isValidUtf8(text))
        return std::unexpected(ScanMeshError{ScanMeshError::Kind::fileSystem,
                                             "Файл OBJ не удалось прочитать: текст не в кодировке UTF-8.", 0});
    return ObjParser().parse(text);
}

} // namespace quor::scans::ScanMeshLoader
