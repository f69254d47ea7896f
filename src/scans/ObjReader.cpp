// SPDX-License-Identifier: LicenseRef-Quor
// The Wavefront OBJ reader: shared corners, fan triangulation, smoothing-group normals.
#include "core/LargePages.h"
#include "core/Parallel.h"
#include "core/Text.h"
#include "scans/MeshText.h"
#include "scans/ObjSmoothing.h"
#include "scans/ScanMeshLoader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tbb/task_group.h>
#include <thread>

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

struct FileNormal {
    Float3 value;
    bool usable = false;
};

/// Makes room for `extra` more elements: grows to at least twice the size, into storage
/// advised as large pages before anything is written to it (the joined arrays of a
/// scanner mesh run to tens of megabytes, and small-page faults were much of their cost).
template <typename T> void makeRoom(std::vector<T>& values, std::size_t extra)
{
    const std::size_t needed = values.size() + extra;
    if (needed <= values.capacity())
        return;
    std::vector<T> grown;
    grown.reserve(std::max(needed, 2 * values.capacity()));
    core::adviseLargePages(grown.data(), grown.capacity() * sizeof(T));
    grown.insert(grown.end(), values.begin(), values.end());
    values.swap(grown);
}

/// A 1-based, or negative relative, reference resolved against `count` elements read
/// so far; `absent` (a reference that was no number) resolves to nothing.
std::optional<std::int64_t> resolve(std::int64_t value, std::size_t count)
{
    if (value == absent)
        return std::nullopt;
    const auto size = static_cast<std::int64_t>(count);
    const std::int64_t index = value >= 1 ? value - 1 : size + value;
    if (index < 0 || index >= size)
        return std::nullopt;
    return index;
}

/// The reference number of a corner part, or `absent` when it is no number (the
/// smallest int64 is out of range for every count, so folding it into `absent` changes nothing).
std::int64_t referenceNumber(std::string_view part)
{
    return MeshText::parseInteger(part).value_or(absent);
}

/// One piece of the text read on its own: elements and faces in file order, the faces'
/// references still as written, since what they mean depends on the pieces before.
struct ObjPiece {
    enum class Kind : std::uint8_t { positions, textures, normals, faces, smoothing };
    struct Run {
        Kind kind;
        std::size_t count;
    };
    struct Smoothing {
        bool off = false;
        std::int64_t group = 0;
    };
    std::vector<Run> runs;
    std::vector<Float3> positions;
    std::vector<Float2> textures;
    std::vector<FileNormal> normals;
    std::vector<Smoothing> smoothing;
    std::vector<std::uint32_t> faceSizes; ///< corner tokens of each face
    std::vector<std::int64_t> cornerPositions;
    /// Texture and normal references of every corner once a corner of the piece had a slash.
    std::vector<std::int64_t> cornerTextures, cornerNormals;
    bool slashes = false;
    std::size_t end = 0; ///< where reading stopped, relative to the piece's text

    /// Empties the piece for the next batch, keeping its memory.
    void clear()
    {
        runs.clear();
        positions.clear();
        textures.clear();
        normals.clear();
        smoothing.clear();
        faceSizes.clear();
        cornerPositions.clear();
        cornerTextures.clear();
        cornerNormals.clear();
        slashes = false;
        end = 0;
    }

    void add(Kind kind)
    {
        if (!runs.empty() && runs.back().kind == kind)
            ++runs.back().count;
        else
            runs.push_back({kind, 1});
    }
};

/// Reads the lines of one piece into an `ObjPiece`; stops after the line that takes the
/// corners past `cornerLimit`, so a piece that could not be cut small stays bounded.
class ObjPieceReader {
public:
    explicit ObjPieceReader(ObjPiece& piece) : m_piece(piece) {}

    void read(std::string_view text, std::size_t cornerLimit)
    {
        m_piece.end = MeshText::forEachLineWhile(text, [&](std::string_view l) {
            line(MeshText::trimHorizontal(l));
            return m_piece.cornerPositions.size() < cornerLimit;
        });
    }

private:
    void line(std::string_view l);
    /// What reading a line of plain ASCII in one walk gave: the general reading is needed
    /// (wide white space, odd references), or the line was read or is to be ignored.
    enum class Plain : std::uint8_t { general, read, ignored };
    Plain plainFace(std::string_view l);
    static Plain plainTriple(std::string_view l, Float3& out);
    void face(std::span<const std::string_view> corners);
    void smoothing(std::string_view argument);

    ObjPiece& m_piece;
    std::vector<std::string_view> m_tokens = std::vector<std::string_view>(16);
};

void ObjPieceReader::line(std::string_view l)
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
    if (face && plainFace(l) != Plain::general)
        return;
    if (position) {
        Float3 p;
        const Plain plain = plainTriple(l, p);
        if (plain == Plain::read) {
            m_piece.positions.push_back(p);
            m_piece.add(ObjPiece::Kind::positions);
        }
        if (plain != Plain::general)
            return;
    }
    if (face) {
        // Faces are most of a file: tokenised once, into a buffer that is kept.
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
            m_piece.positions.push_back(p);
            m_piece.add(ObjPiece::Kind::positions);
        } else {
            const float squared = p.lengthSquared();
            const bool usable = std::isfinite(squared) && squared > 1e-12f;
            m_piece.normals.push_back({usable ? p : Float3{}, usable});
            m_piece.add(ObjPiece::Kind::normals);
        }
    } else if (texture) {
        if (count < 3)
            return;
        const auto u = MeshText::parseFloat(few[1]), v = MeshText::parseFloat(few[2]);
        if (u && v) {
            m_piece.textures.push_back({*u, 1.0f - *v});
            m_piece.add(ObjPiece::Kind::textures);
        }
    } else if (count >= 2) {
        smoothing(few[1]);
    }
}

namespace {

bool asciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

ObjPieceReader::Plain ObjPieceReader::plainTriple(std::string_view l, Float3& out)
{
    const char* p = l.data() + 2; // past "v "
    const char* const end = l.data() + l.size();
    float xyz[3];
    for (float& value : xyz) {
        while (p != end && asciiSpace(*p))
            ++p;
        if (p == end)
            return Plain::ignored; // fewer than three numbers
        const char* const start = p;
        while (p != end && !asciiSpace(*p)) {
            if (static_cast<unsigned char>(*p) >= 0x80)
                return Plain::general; // maybe wide white space
            ++p;
        }
        const auto number = MeshText::parseFloat({start, static_cast<std::size_t>(p - start)});
        if (!number)
            return Plain::ignored;
        value = *number;
    }
    out = {xyz[0], xyz[1], xyz[2]};
    return Plain::read;
}

ObjPieceReader::Plain ObjPieceReader::plainFace(std::string_view l)
{
    ObjPiece& piece = m_piece;
    const std::size_t first = piece.cornerPositions.size();
    const auto general = [&] {
        piece.cornerPositions.resize(first);
        if (piece.slashes) {
            piece.cornerTextures.resize(first);
            piece.cornerNormals.resize(first);
        }
        return Plain::general;
    };
    const char* p = l.data() + 2; // past "f "
    const char* const end = l.data() + l.size();
    std::uint32_t count = 0;
    while (true) {
        while (p != end && asciiSpace(*p))
            ++p;
        if (p == end)
            break;
        std::int64_t references[3] = {absent, absent, absent};
        std::size_t parts = 0;
        while (true) {
            // One part: what parseInteger reads without help (a sign, at most 18 characters), or empty.
            const char* const start = p;
            const bool negative = p != end && *p == '-';
            if (p != end && (*p == '-' || *p == '+'))
                ++p;
            const char* const digits = p;
            std::int64_t value = 0;
            while (p != end && static_cast<unsigned>(*p - '0') < 10u) {
                value = value * 10 + (*p - '0');
                ++p;
                if (p - start > 18)
                    return general();
            }
            if (p == digits && digits != start)
                return general(); // a sign alone
            if (p != digits)
                references[parts] = negative ? -value : value;
            ++parts;
            if (p == end || asciiSpace(*p))
                break;
            if (*p != '/' || parts == 3)
                return general();
            ++p;
        }
        if (parts > 1 && !piece.slashes) {
            piece.slashes = true;
            piece.cornerTextures.assign(piece.cornerPositions.size(), absent);
            piece.cornerNormals.assign(piece.cornerPositions.size(), absent);
        }
        piece.cornerPositions.push_back(references[0]);
        if (piece.slashes) {
            piece.cornerTextures.push_back(references[1]);
            piece.cornerNormals.push_back(references[2]);
        }
        if (++count == UINT32_MAX)
            return general();
    }
    piece.faceSizes.push_back(count);
    piece.add(ObjPiece::Kind::faces);
    return Plain::read;
}

void ObjPieceReader::smoothing(std::string_view argument)
{
    ObjPiece::Smoothing record;
    if (argument == "off") {
        record = {true, 0};
    } else if (argument == "on") {
        record = {false, 1};
    } else if (const auto number = MeshText::parseInteger(argument); number && *number >= 0) {
        record = {*number == 0, *number};
    } else {
        return; // not a smoothing record after all: changes nothing
    }
    m_piece.smoothing.push_back(record);
    m_piece.add(ObjPiece::Kind::smoothing);
}

void ObjPieceReader::face(std::span<const std::string_view> corners)
{
    ObjPiece& p = m_piece;
    p.faceSizes.push_back(static_cast<std::uint32_t>(std::min<std::size_t>(corners.size(), UINT32_MAX)));
    p.add(ObjPiece::Kind::faces);
    for (const std::string_view token : corners.first(std::min<std::size_t>(corners.size(), UINT32_MAX))) {
        std::string_view parts[3];
        std::size_t partCount = 0;
        std::size_t start = 0;
        while (partCount < 3) {
            const std::size_t slash = token.find('/', start);
            parts[partCount++] =
                token.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
            if (slash == std::string_view::npos)
                break;
            start = slash + 1;
        }
        if (partCount > 1 && !p.slashes) {
            p.slashes = true;
            p.cornerTextures.assign(p.cornerPositions.size(), absent);
            p.cornerNormals.assign(p.cornerPositions.size(), absent);
        }
        p.cornerPositions.push_back(referenceNumber(parts[0]));
        if (p.slashes) {
            p.cornerTextures.push_back(partCount > 1 ? referenceNumber(parts[1]) : absent);
            p.cornerNormals.push_back(partCount > 2 ? referenceNumber(parts[2]) : absent);
        }
    }
}

/// Joins the pieces in file order: resolves references against what was read before
/// them, shares corners and triangulates, exactly as one pass over the text would.
class ObjParser {
public:
    explicit ObjParser(OBJPieces pieces) : m_pieces(pieces) {}
    std::expected<ScanMesh, ScanMeshError> parse(std::string_view text);

private:
    /// Cuts the text from `offset` into the pieces of one batch; `cuts` gets their bounds.
    void cutBatch(std::string_view text, std::size_t offset, std::vector<std::size_t>& cuts) const;
    /// Joins the pieces of a batch in order; where a piece stopped early, when one did.
    std::optional<std::size_t> joinBatch(std::vector<ObjPiece>& pieces, const std::vector<std::size_t>& cuts);
    void join(const ObjPiece& piece);
    void face(const ObjPiece& piece, std::size_t firstCorner, std::size_t cornerCount);
    std::optional<std::uint32_t> corner(const Key& key);
    std::uint32_t addVertex(const Key& key);
    void computeNormals();

    OBJPieces m_pieces;
    std::vector<Float3> m_positions;
    std::vector<Float2> m_textures;
    std::vector<FileNormal> m_normals;
    std::size_t m_positionsSeen = 0, m_texturesSeen = 0, m_normalsSeen = 0;
    // The output vertices, one array per attribute so they are handed over without copying.
    std::vector<Float3> m_vertexPositions;
    std::vector<Float3> m_vertexNormals; ///< filled from the first vertex with a file normal (zeros before)
    std::vector<Float2> m_vertexTextures; ///< filled from the first corner with a texture on (zeros before)
    std::vector<std::uint32_t> m_vertexPositionIndex;
    std::vector<std::int64_t> m_vertexGroup;
    std::vector<std::uint32_t> m_indices;
    std::optional<std::vector<std::int64_t>> m_triangleGroups;
    CornerTable m_keys;
    std::int64_t m_group = 0;
    bool m_off = false;
    bool m_anyTexture = false;
    bool m_anyFileNormal = false;
    /// Whether a position has more than one vertex, or may have (corners with a texture
    /// or normal reference are told apart in the corner table, not per position).
    bool m_positionShared = false;
    std::uint64_t m_cornerCount = 0; ///< triangle corners made, kept or not
    std::vector<std::uint32_t> m_kept;
    struct PositionNode {
        std::int64_t group = absent;
        std::uint32_t vertex = 0;
        std::uint32_t next = 0; ///< the next node of the position, plus one; 0 ends
    };
    std::vector<std::uint32_t> m_positionHead; ///< per position its first node, plus one; 0 for none
    std::vector<PositionNode> m_positionNodes;
};

void ObjParser::cutBatch(std::string_view text, std::size_t offset, std::vector<std::size_t>& cuts) const
{
    const std::size_t pieceBytes = std::max<std::size_t>(m_pieces.bytes, 1);
    const std::size_t batchPieces = std::max<std::size_t>(std::thread::hardware_concurrency(), 2);
    cuts.assign(1, offset);
    while (cuts.size() <= batchPieces && cuts.back() < text.size())
        cuts.push_back(MeshText::lineStartFrom(text, std::min(cuts.back() + pieceBytes, text.size())));
}

std::optional<std::size_t> ObjParser::joinBatch(std::vector<ObjPiece>& pieces, const std::vector<std::size_t>& cuts)
{
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        join(pieces[i]);
        if (cuts[i] + pieces[i].end < cuts[i + 1])
            return cuts[i] + pieces[i].end;
    }
    return std::nullopt;
}

std::expected<ScanMesh, ScanMeshError> ObjParser::parse(std::string_view text)
{
    const std::size_t cornerLimit = std::max<std::size_t>(m_pieces.corners, 1);
    // Batches of pieces are read in parallel while the batch before is joined on this
    // thread; a batch's raw references are dropped once joined, so memory follows the
    // mesh, not the file. Two sets of pieces take turns and keep their memory.
    std::vector<ObjPiece> pieces[2];
    std::vector<std::size_t> cuts[2];
    const auto read = [&](int b) {
        pieces[b].resize(std::max(pieces[b].size(), cuts[b].size() - 1));
        core::parallelFor(0, cuts[b].size() - 1, [&](std::size_t i) {
            pieces[b][i].clear();
            ObjPieceReader(pieces[b][i]).read(text.substr(cuts[b][i], cuts[b][i + 1] - cuts[b][i]), cornerLimit);
        });
    };
    int current = 0;
    cutBatch(text, 0, cuts[current]);
    read(current);
    while (cuts[current].size() > 1) {
        const int next = 1 - current;
        cutBatch(text, cuts[current].back(), cuts[next]);
        tbb::task_group reading;
        if (cuts[next].size() > 1)
            reading.run([&read, next] { read(next); });
        const auto stopped = joinBatch(pieces[current], cuts[current]);
        reading.wait();
        if (stopped) {
            // A piece that could not be cut small stopped early: read on from there.
            cutBatch(text, *stopped, cuts[next]);
            read(next);
        }
        current = next;
    }
    if (m_cornerCount > maxOBJCorners)
        return std::unexpected(ScanMeshError::tooLarge(m_cornerCount / 3));
    computeNormals();
    std::optional<std::vector<Float2>> textures;
    if (m_anyTexture)
        textures = std::move(m_vertexTextures);
    return ScanMesh::build(std::move(m_vertexPositions), std::move(m_vertexNormals), std::nullopt, std::move(textures),
                           std::move(m_indices));
}

void ObjParser::join(const ObjPiece& piece)
{
    // Each raw corner adds at most one vertex and, fanned out, three triangle corners.
    const std::size_t corners = piece.cornerPositions.size();
    makeRoom(m_positions, piece.positions.size());
    makeRoom(m_indices, 3 * corners);
    makeRoom(m_vertexPositions, corners);
    if (m_anyFileNormal || piece.slashes)
        makeRoom(m_vertexNormals, corners);
    makeRoom(m_vertexPositionIndex, corners);
    makeRoom(m_vertexGroup, corners);
    makeRoom(m_positionNodes, corners);
    if (m_anyTexture || piece.slashes)
        makeRoom(m_vertexTextures, corners);
    m_positions.insert(m_positions.end(), piece.positions.begin(), piece.positions.end());
    m_textures.insert(m_textures.end(), piece.textures.begin(), piece.textures.end());
    m_normals.insert(m_normals.end(), piece.normals.begin(), piece.normals.end());
    std::size_t smoothing = 0, face = 0, corner = 0;
    for (const ObjPiece::Run& run : piece.runs) {
        switch (run.kind) {
        case ObjPiece::Kind::positions: m_positionsSeen += run.count; break;
        case ObjPiece::Kind::textures: m_texturesSeen += run.count; break;
        case ObjPiece::Kind::normals: m_normalsSeen += run.count; break;
        case ObjPiece::Kind::smoothing:
            for (std::size_t k = 0; k < run.count; ++k, ++smoothing) {
                m_off = piece.smoothing[smoothing].off;
                m_group = piece.smoothing[smoothing].group;
                if (!m_triangleGroups)
                    m_triangleGroups.emplace(m_indices.size() / 3, 0);
            }
            break;
        case ObjPiece::Kind::faces:
            for (std::size_t k = 0; k < run.count; ++k, ++face) {
                this->face(piece, corner, piece.faceSizes[face]);
                corner += piece.faceSizes[face];
            }
            break;
        }
    }
}

std::optional<std::uint32_t> ObjParser::corner(const Key& key)
{
    if (m_vertexPositions.size() >= std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    const auto index = static_cast<std::uint32_t>(m_vertexPositions.size());
    // Most corners name a position alone: their vertices hang off the position, one per
    // smoothing group, in arrays read in file order, instead of random probes of the table.
    if (key.t == absent && key.n == absent) {
        const auto position = static_cast<std::size_t>(key.v);
        if (m_positionHead.size() <= position)
            m_positionHead.resize(m_positions.size(), 0);
        for (std::uint32_t node = m_positionHead[position]; node != 0; node = m_positionNodes[node - 1].next)
            if (m_positionNodes[node - 1].group == key.normalGroup)
                return m_positionNodes[node - 1].vertex;
        m_positionShared = m_positionShared || m_positionHead[position] != 0;
        m_positionNodes.push_back({key.normalGroup, index, m_positionHead[position]});
        m_positionHead[position] = static_cast<std::uint32_t>(m_positionNodes.size());
    } else {
        m_positionShared = true;
        if (const auto known = m_keys.findOrAdd(key, index))
            return *known;
    }
    return addVertex(key);
}

std::uint32_t ObjParser::addVertex(const Key& key)
{
    const auto index = static_cast<std::uint32_t>(m_vertexPositions.size());
    m_vertexPositions.push_back(m_positions[static_cast<std::size_t>(key.v)]);
    if (key.n != absent && !m_anyFileNormal) {
        m_anyFileNormal = true;
        m_vertexNormals.resize(index);
    }
    if (m_anyFileNormal)
        m_vertexNormals.push_back(key.n != absent ? m_normals[static_cast<std::size_t>(key.n)].value : Float3{});
    if (key.t != absent && !m_anyTexture) {
        m_anyTexture = true;
        m_vertexTextures.resize(index);
    }
    if (m_anyTexture)
        m_vertexTextures.push_back(key.t != absent ? m_textures[static_cast<std::size_t>(key.t)] : Float2{});
    m_vertexPositionIndex.push_back(static_cast<std::uint32_t>(key.v));
    m_vertexGroup.push_back(key.normalGroup);
    return index;
}

void ObjParser::face(const ObjPiece& piece, std::size_t firstCorner, std::size_t cornerCount)
{
    const std::int64_t trianglesSoFar = static_cast<std::int64_t>(m_cornerCount / 3);
    const std::int64_t group = m_off ? ~trianglesSoFar : m_group;
    std::vector<std::uint32_t>& kept = m_kept;
    kept.clear();
    for (std::size_t c = firstCorner; c < firstCorner + cornerCount; ++c) {
        const auto v = resolve(piece.cornerPositions[c], m_positionsSeen);
        if (!v)
            continue;
        Key key{*v};
        if (piece.slashes && c < piece.cornerTextures.size()) {
            key.t = resolve(piece.cornerTextures[c], m_texturesSeen).value_or(absent);
            const auto n = resolve(piece.cornerNormals[c], m_normalsSeen);
            if (n && m_normals[static_cast<std::size_t>(*n)].usable)
                key.n = *n;
        }
        if (key.n == absent)
            key.normalGroup = group;
        if (const auto index = corner(key))
            kept.push_back(*index);
    }
    if (kept.size() < 3)
        return;
    for (std::size_t k = 1; k + 1 < kept.size(); ++k) {
        m_cornerCount += 3;
        // Past the limit the corners are only counted, so the error names the whole count.
        if (m_cornerCount > maxOBJCorners)
            continue;
        // One at a time: a three-element insert is a library copy call per triangle.
        m_indices.push_back(kept[0]);
        m_indices.push_back(kept[k]);
        m_indices.push_back(kept[k + 1]);
        if (m_triangleGroups)
            m_triangleGroups->push_back(group);
    }
}

void ObjParser::computeNormals()
{
    // No file normals, no smoothing records and one vertex per position: the smooth
    // normals of the positions are those of the vertices, so the mesh's own build works
    // them out, in the same triangle order, from the vertices.
    if (!m_anyFileNormal && !m_triangleGroups && !m_positionShared)
        return;
    m_vertexNormals.resize(m_vertexPositions.size());
    if (std::ranges::none_of(m_vertexGroup, [](std::int64_t group) { return group != absent; }))
        return;
    std::vector<std::uint32_t> cornerPositions(m_indices.size());
    for (std::size_t i = 0; i < m_indices.size(); ++i)
        cornerPositions[i] = m_vertexPositionIndex[m_indices[i]];
    if (!m_triangleGroups) {
        const std::vector<Float3> smooth = areaWeightedVertexNormals(m_positions, cornerPositions);
        for (std::size_t v = 0; v < m_vertexGroup.size(); ++v)
            if (m_vertexGroup[v] != absent)
                m_vertexNormals[v] = smooth[m_vertexPositionIndex[v]];
        return;
    }
    const ObjNormalTable table = smoothingGroupNormals(m_positions, cornerPositions, *m_triangleGroups);
    for (std::size_t v = 0; v < m_vertexGroup.size(); ++v) {
        if (m_vertexGroup[v] == absent)
            continue;
        const auto found = table.find({m_vertexPositionIndex[v], m_vertexGroup[v]});
        if (found != table.end())
            m_vertexNormals[v] = found->second;
    }
}

} // namespace

std::expected<ScanMesh, ScanMeshError> readOBJ(std::span<const std::uint8_t> bytes)
{
    return readOBJ(bytes, OBJPieces{});
}

std::expected<ScanMesh, ScanMeshError> readOBJ(std::span<const std::uint8_t> bytes, OBJPieces pieces)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!MeshText::isValidUtf8(text))
        return std::unexpected(ScanMeshError{ScanMeshError::Kind::fileSystem,
                                             "Файл OBJ не удалось прочитать: текст не в кодировке UTF-8.", 0});
    return ObjParser(pieces).parse(MeshText::withoutByteOrderMark(text));
}

} // namespace quor::scans::ScanMeshLoader
