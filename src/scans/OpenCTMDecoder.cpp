// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/OpenCTMDecoder.h"

#include "core/LittleEndian.h"
#include "core/Parallel.h"
#include "core/Text.h"
#include "core/TextCase.h"
#include "core/LargeVector.h"

#include <lzma.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace quor::scans {

namespace {

// Decodes an OpenCTM file held in memory into a ScanMesh. The header is read through a Cursor, its
// method word picks one of three decoders, and the Decoded they fill is handed to ScanMesh::build.
// The cursor's position is the state they share: sections are found only by reading or skipping
// what stands before them, so the order of the reads is the file format. Packed sections pass from
// a PackedBlock through LZMA into byte planes and from there into 32-bit words. Failures travel
// back as std::expected values and end the decoding; stored normals are stepped over, not kept.
constexpr std::uint32_t maxVertices = 20'000'000;
constexpr std::uint32_t maxTriangles = 12'000'000;
constexpr std::uint32_t maxMaps = 128;
constexpr std::uint32_t maxStringLength = 100'000'000;
constexpr std::uint32_t maxPackedSize = 500'000'000;
constexpr std::uint32_t maxDivisions = 10'000'000;

// Packs four characters with the first in the lowest byte, so the result equals a tag read from
// the file by Cursor::word: "OCTM" gives 0x4D54434F. The array type lets only literals of four
// characters and their terminator compile.
constexpr std::uint32_t word(const char (&text)[5])
{
    // Going through unsigned char keeps a character above 0x7F from being sign-extended into the
    // higher bytes.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

// The written \0 is the fourth character of the tag; without it the literal has four elements and
// does not fit `word`.
constexpr std::uint32_t methodRAW = word("RAW\0");
constexpr std::uint32_t methodMG1 = word("MG1\0");
constexpr std::uint32_t methodMG2 = word("MG2\0");

ScanMeshError truncatedCtm() { return ScanMeshError::malformed("OpenCTM обрезан"); }
ScanMeshError badSize() { return ScanMeshError::malformed("неправильный размер OpenCTM"); }

template <typename T>
using CtmResult = std::expected<T, ScanMeshError>;

/// A block of count × components 32-bit values, LZMA-packed in byte planes.
struct PackedBlock {
    std::span<const std::uint8_t> data; ///< the 5 property bytes and the LZMA data
    std::size_t count = 0;
    std::size_t components = 0;
};

/// The unpacked bytes of a block: byte planes from the most significant byte down;
/// within a plane component by component, within a component element by element.
struct BytePlanes {
    // Holds 4 × elements × components bytes; being a unique_ptr, it makes the struct move-only.
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t elements = 0;
    std::size_t components = 0;

    /// Component `k` of element `i`, put together from its four planes.
    std::uint32_t value(std::size_t k, std::size_t i) const
    {
        // With 3 elements of 2 components, value(1, 2) has at = 5 and valueCount = 6, so its bytes
        // lie at 5, 11, 17 and 23.
        const std::size_t valueCount = elements * components;
        const std::size_t at = k * elements + i;
        const std::uint8_t* b = bytes.get();
        return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[valueCount + at]) << 16 |
               static_cast<std::uint32_t>(b[2 * valueCount + at]) << 8 | b[3 * valueCount + at];
    }
};

/// Room for a block's byte planes. Not zeroed, as the decoder writes all of it; from
/// the heap, whose memory a reader of one model after another finds already mapped
/// (taken on the reading thread: the pool's threads have heaps of their own, which
/// hand large blocks back to the system).
BytePlanes planesFor(const PackedBlock& block)
{
    return {std::make_unique_for_overwrite<std::uint8_t[]>(4 * block.count * block.components), block.count,
            block.components};
}

/// Unpacks a block's byte planes into `out`, made by `planesFor(block)`.
CtmResult<BytePlanes> unpackPlanes(const PackedBlock& block, BytePlanes out)
{
    const std::size_t valueCount = block.count * block.components;
    // The unpacked data must fill the planes exactly, or the block is refused; a shorter result
    // would leave uninitialised bytes to be read as values.
    if (!decompressOpenCTMBlock(block.data.data(), block.data.size(), out.bytes.get(), 4 * valueCount))
        return std::unexpected(ScanMeshError::malformed("ошибка распаковки OpenCTM"));
    return out;
}

/// Unpacks a block into `planes` (from `planesFor`) and puts its values back in element
/// order into `values`, `count × components` long.
CtmResult<std::vector<std::uint32_t>> unpack(const PackedBlock& block, BytePlanes planes, std::vector<std::uint32_t> values)
{
    // `unpacked` owns the planes until the function returns, which keeps the plane pointers below
    // valid inside the parallel loop.
    const auto unpacked = unpackPlanes(block, std::move(planes));
    if (!unpacked)
        return std::unexpected(unpacked.error());
    const std::size_t valueCount = block.count * block.components;
    const std::uint8_t* const bytes = unpacked->bytes.get();
    const std::uint8_t* plane[4] = {bytes, bytes + valueCount, bytes + 2 * valueCount, bytes + 3 * valueCount};
    const std::size_t width = block.components;
    const std::size_t elements = block.count;
    // Each range writes only the output slots of its own elements, so the ranges need no locking.
    core::parallelForRange(
        0, elements,
        [&](std::size_t first, std::size_t last) {
            // A run of elements at a time: each component's words made from its four
            // planes in a loop the compiler vectorises, then interleaved.
            constexpr std::size_t run = 1024;
            // Four rows are enough because the callers unpack blocks of 1 to 4 components; a wider
            // block would write past the array.
            std::uint32_t words[4][run];
            for (std::size_t start = first; start < last; start += run) {
                const std::size_t n = std::min(run, last - start);
                for (std::size_t k = 0; k < width; ++k) {
                    // Components lie one after another within a plane, so with 5000 elements the
                    // run of component 2 that starts at element 1024 begins at 11024.
                    const std::size_t at = k * elements + start;
                    const std::uint8_t *b0 = plane[0] + at, *b1 = plane[1] + at, *b2 = plane[2] + at, *b3 = plane[3] + at;
                    std::uint32_t* w = words[k];
                    for (std::size_t j = 0; j < n; ++j)
                        w[j] = static_cast<std::uint32_t>(b0[j]) << 24 | static_cast<std::uint32_t>(b1[j]) << 16 |
                               static_cast<std::uint32_t>(b2[j]) << 8 | b3[j];
                }
                // Here the order is by element: with 3 components, element 1024 starts at word
                // 3072.
                std::uint32_t* out = values.data() + start * width;
                for (std::size_t j = 0; j < n; ++j)
                    for (std::size_t k = 0; k < width; ++k)
                        *out++ = words[k][j];
            }
        },
        std::size_t{1} << 16);
    return values;
}

// Makes the output vector `unpack` fills. It is separate from the unpacking so that decodeMG2 can
// allocate on its own thread before it hands the work to the pool.
std::vector<std::uint32_t> valuesFor(const PackedBlock& block)
{
    std::vector<std::uint32_t> values;
    core::resizeLarge(values, block.count * block.components);
    return values;
}

// Allocates and unpacks in one step, for blocks that are read one at a time.
CtmResult<std::vector<std::uint32_t>> unpack(const PackedBlock& block)
{
    return unpack(block, planesFor(block), valuesFor(block));
}

/// Reads through the file with bounds checks on every read.
class Cursor {
public:
    // Keeps a view, not a copy: the file's bytes must outlive the cursor and every span or
    // PackedBlock taken from it.
    explicit Cursor(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    CtmResult<std::span<const std::uint8_t>> bytes(std::uint64_t n)
    {
        // Compared with what is left instead of adding `n` to the position, which could wrap for a
        // huge `n`. The position never passes the end, so the subtraction cannot go below zero. On
        // failure the cursor stays where it was.
        if (n > m_bytes.size() - m_position)
            return std::unexpected(truncatedCtm());
        const auto out = m_bytes.subspan(m_position, static_cast<std::size_t>(n));
        m_position += static_cast<std::size_t>(n);
        return out;
    }
    CtmResult<std::uint32_t> word()
    {
        const auto b = bytes(4);
        if (!b)
            return std::unexpected(b.error());
        return core::readUInt32(*b, 0);
    }
    CtmResult<float> floatValue()
    {
        const auto w = word();
        if (!w)
            return std::unexpected(w.error());
        // Takes over the bit pattern as it is, so NaN and infinity can come out; the map functions
        // test for them later.
        return std::bit_cast<float>(*w);
    }
    CtmResult<std::string> string()
    {
        const auto length = word();
        if (!length)
            return std::unexpected(length.error());
        if (*length > maxStringLength)
            return std::unexpected(badSize());
        const auto b = bytes(*length);
        if (!b)
            return std::unexpected(b.error());
        std::string text(reinterpret_cast<const char*>(b->data()), b->size());
        // Text that is not valid UTF-8 becomes an empty string and not an error. The cursor has
        // already passed it, so the next field is still read from the right place.
        return core::isValidUtf8(text) ? text : std::string();
    }
    CtmResult<std::vector<std::uint32_t>> words(std::uint64_t n)
    {
        const auto b = bytes(4 * n); // checked before anything is allocated
        if (!b)
            return std::unexpected(b.error());
        std::vector<std::uint32_t> out(static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = core::readUInt32(*b, 4 * i);
        return out;
    }
    CtmResult<std::vector<float>> floats(std::uint64_t n)
    {
        auto w = words(n);
        if (!w)
            return std::unexpected(w.error());
        std::vector<float> out(w->size());
        std::ranges::transform(*w, out.begin(), [](std::uint32_t v) { return std::bit_cast<float>(v); });
        return out;
    }
    CtmResult<void> skip(std::uint64_t n)
    {
        const auto b = bytes(n);
        if (!b)
            return std::unexpected(b.error());
        return {};
    }

    /// A packed block of count × components 32-bit values, unpacked and put back in element order.
    CtmResult<std::vector<std::uint32_t>> packed(std::uint64_t count, std::uint64_t components)
    {
        const auto block = packedBlock(count, components);
        if (!block)
            return std::unexpected(block.error());
        return unpack(*block);
    }
    /// Where a packed block lies, checked against the file, to be unpacked later.
    CtmResult<PackedBlock> packedBlock(std::uint64_t count, std::uint64_t components)
    {
        const auto packedSize = word();
        if (!packedSize)
            return std::unexpected(packedSize.error());
        if (*packedSize > maxPackedSize)
            return std::unexpected(badSize());
        // The stored size leaves out the 5 property bytes: a size of 100 means 105 bytes to take.
        const auto data = bytes(static_cast<std::uint64_t>(*packedSize) + 5);
        if (!data)
            return std::unexpected(data.error());
        // The data is still packed and still belongs to the file's buffer; the cursor, however,
        // already stands behind the block.
        return PackedBlock{*data, static_cast<std::size_t>(count), static_cast<std::size_t>(components)};
    }
    // Steps over a block by its stored size alone, without unpacking it. It has to follow the same
    // layout as `packedBlock`, or later sections are read from the wrong place.
    CtmResult<void> skipPackedBlock()
    {
        const auto packedSize = word();
        if (!packedSize)
            return std::unexpected(packedSize.error());
        if (*packedSize > maxPackedSize)
            return std::unexpected(badSize());
        return skip(static_cast<std::uint64_t>(*packedSize) + 5);
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

// What the section decoders need to know about the file. The counts have passed the limits in
// `readHeader`, so the size products built from them stay small in 64 bits.
struct Header {
    std::uint32_t method = 0;
    std::uint32_t vertexCount = 0;
    std::uint32_t triangleCount = 0;
    std::uint32_t textureMaps = 0;
    std::uint32_t attributeMaps = 0;
    bool hasNormals = false;
};

// The common result of the three decoders. `indices` is flat, three per triangle; the two optional
// maps stay unset unless a map in the file is accepted.
struct Decoded {
    std::vector<Float3> vertices;
    std::vector<std::uint32_t> indices;
    std::optional<std::vector<Float4>> colors;
    std::optional<std::vector<Float2>> textureCoordinates;
};

// Declares `name` in the surrounding scope and returns its error from the enclosing function or
// lambda if it failed, so `*name` may be used from the next line on. It expands to several
// statements and therefore cannot be the body of an `if` without braces, and a name can be used
// only once per scope.
#define QUOR_TRY(name, expression)                                                                                    \
    auto name = (expression);                                                                                          \
    if (!name)                                                                                                         \
        return std::unexpected(name.error())

CtmResult<Header> readHeader(Cursor& cursor)
{
    QUOR_TRY(magic, cursor.word());
    if (*magic != word("OCTM"))
        return std::unexpected(ScanMeshError::malformed("неверный OpenCTM заголовок"));
    // Read to move the cursor on; the value is not compared with anything.
    QUOR_TRY(version, cursor.word());
    Header header;
    QUOR_TRY(method, cursor.word());
    header.method = *method;
    // The macro inside returns from the lambda only; the QUOR_TRY around each call passes the
    // error on out of `readHeader`.
    const auto bounded = [&cursor](std::uint32_t limit) -> CtmResult<std::uint32_t> {
        QUOR_TRY(value, cursor.word());
        if (*value > limit)
            return std::unexpected(badSize());
        return *value;
    };
    QUOR_TRY(vertices, bounded(maxVertices));
    QUOR_TRY(triangles, bounded(maxTriangles));
    QUOR_TRY(textureMaps, bounded(maxMaps));
    QUOR_TRY(attributeMaps, bounded(maxMaps));
    header.vertexCount = *vertices;
    header.triangleCount = *triangles;
    header.textureMaps = *textureMaps;
    header.attributeMaps = *attributeMaps;
    QUOR_TRY(flags, cursor.word());
    // Only the lowest bit is looked at; other flags are ignored.
    header.hasNormals = (*flags & 1u) != 0;
    // The comment's text is dropped, but it has to be read because the first section starts right
    // behind it.
    QUOR_TRY(comment, cursor.string());
    return header;
}

/// Undoes the delta coding of MG1/MG2 triangle indices (32-bit wrap-around).
void restoreIndices(std::vector<std::uint32_t>& indices)
{
    // Triangles must be restored in order, as each builds on the finished one before it. Stored
    // (5,1,2), (0,1,3), (2,1,2) become (5,6,7), (5,7,8), (7,8,9). Writing the test as t + 2 < size
    // keeps an empty list from underflowing.
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        std::uint32_t& a = indices[t];
        std::uint32_t& b = indices[t + 1];
        std::uint32_t& c = indices[t + 2];
        // The first triangle has no predecessor: `a` is absolute and the other two count from it.
        if (t == 0) {
            b += a;
            c += a;
            continue;
        }
        // Kept because `a` is overwritten next, while the choice for `b` depends on the stored
        // delta.
        const std::uint32_t d = a;
        a = d + indices[t - 3];
        c += a;
        // If the first corner repeats that of the previous triangle, `b` counts from the previous
        // `b`; otherwise it counts from this triangle's own `a`.
        b += d == 0 ? indices[t - 2] : a;
    }
}

bool allFinite(const std::vector<float>& values)
{
    return std::ranges::all_of(values, [](float v) { return std::isfinite(v); });
}

void takeTextureMap(Decoded& out, const std::vector<float>& values)
{
    // The first usable map wins. A map that is refused leaves the slot unset, so a later one can
    // still fill it, unlike with colours.
    if (out.textureCoordinates || values.size() < 2 || values.size() % 2 != 0 || !allFinite(values))
        return;
    auto& coordinates = out.textureCoordinates.emplace(values.size() / 2);
    for (std::size_t i = 0; i < coordinates.size(); ++i)
        coordinates[i] = {values[2 * i], values[2 * i + 1]};
}

// Matches anywhere in the name and regardless of case, so "VertexColor" counts as a colour map.
bool isColorMap(const std::string& name)
{
    const std::string lower = core::lowerCasedText(name);
    return lower.find("color") != std::string::npos || lower.find("colour") != std::string::npos ||
           lower.find("farbe") != std::string::npos;
}

// Takes the values by copy or move because they are scaled and clamped in place.
void takeAttributeMap(Decoded& out, const std::string& name, std::vector<float> values)
{
    if (!isColorMap(name))
        return;
    // Every colour map replaces an earlier one, a bad one included (leaving no colours).
    out.colors.reset();
    if (values.size() < 4 || values.size() % 4 != 0 || !allFinite(values))
        return;
    // One maximum over all four channels decides the scale of the whole map, so its colours keep
    // their proportions. The size test above guarantees there is an element to point to.
    const float largest = *std::ranges::max_element(values);
    for (float& v : values) {
        // The factor is about 1/255: in a map whose largest value is 255, 128 becomes about 0.502.
        // A map that peaks at 1.005 is not scaled, and the clamp below brings that value to 1.
        if (largest > 1.01f)
            v *= 0.003921569f;
        v = v <= 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    }
    auto& colors = out.colors.emplace(values.size() / 4);
    for (std::size_t i = 0; i < colors.size(); ++i)
        colors[i] = {values[4 * i], values[4 * i + 1], values[4 * i + 2], values[4 * i + 3]};
}

std::vector<Float3> asPoints(const std::vector<float>& values)
{
    std::vector<Float3> points(values.size() / 3);
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i] = {values[3 * i], values[3 * i + 1], values[3 * i + 2]};
    return points;
}

// Reads unpacked words as floats bit for bit, not as numbers to convert: 0x3F800000 becomes 1.0.
std::vector<float> asFloats(const std::vector<std::uint32_t>& words)
{
    std::vector<float> out(words.size());
    std::ranges::transform(words, out.begin(), [](std::uint32_t v) { return std::bit_cast<float>(v); });
    return out;
}

CtmResult<Decoded> decodeRAW(Cursor& cursor, const Header& h)
{
    Decoded out;
    // The section tags are stepped over without being compared; the fixed order of the sections
    // says what follows.
    QUOR_TRY(indexTag, cursor.skip(4));
    QUOR_TRY(indices, cursor.words(3ull * h.triangleCount));
    QUOR_TRY(vertexTag, cursor.skip(4));
    QUOR_TRY(vertices, cursor.floats(3ull * h.vertexCount));
    if (h.hasNormals) {
        QUOR_TRY(normalTag, cursor.skip(4));
        // Three floats of 4 bytes per vertex.
        QUOR_TRY(normals, cursor.skip(12ull * h.vertexCount));
    }
    for (std::uint32_t m = 0; m < h.textureMaps; ++m) {
        QUOR_TRY(tag, cursor.skip(4));
        QUOR_TRY(name, cursor.string());
        // The second string is not used, but it stands between the name and the values and must be
        // consumed.
        QUOR_TRY(file, cursor.string());
        QUOR_TRY(values, cursor.floats(2ull * h.vertexCount));
        takeTextureMap(out, *values);
    }
    for (std::uint32_t m = 0; m < h.attributeMaps; ++m) {
        QUOR_TRY(tag, cursor.skip(4));
        QUOR_TRY(name, cursor.string());
        QUOR_TRY(values, cursor.floats(4ull * h.vertexCount));
        takeAttributeMap(out, *name, std::move(*values));
    }
    // The raw method stores plain indices, so they are not passed through `restoreIndices`.
    out.indices = std::move(*indices);
    out.vertices = asPoints(*vertices);
    return out;
}

CtmResult<Decoded> decodeMG1(Cursor& cursor, const Header& h)
{
    Decoded out;
    QUOR_TRY(indexTag, cursor.skip(4));
    QUOR_TRY(indices, cursor.packed(h.triangleCount, 3));
    // Must run before the indices leave this function; until then they are differences, not vertex
    // numbers.
    restoreIndices(*indices);
    QUOR_TRY(vertexTag, cursor.skip(4));
    // One component of 3 × vertexCount elements, not three components: the coordinates already
    // stand as x0 y0 z0 x1 y1 z1 within each plane, so `asPoints` can take them in that order.
    QUOR_TRY(vertices, cursor.packed(3ull * h.vertexCount, 1));
    if (h.hasNormals) {
        QUOR_TRY(normalTag, cursor.skip(4));
        QUOR_TRY(normals, cursor.skipPackedBlock());
    }
    for (std::uint32_t m = 0; m < h.textureMaps; ++m) {
        QUOR_TRY(tag, cursor.skip(4));
        QUOR_TRY(name, cursor.string());
        QUOR_TRY(file, cursor.string());
        QUOR_TRY(values, cursor.packed(h.vertexCount, 2));
        takeTextureMap(out, asFloats(*values));
    }
    for (std::uint32_t m = 0; m < h.attributeMaps; ++m) {
        QUOR_TRY(tag, cursor.skip(4));
        QUOR_TRY(name, cursor.string());
        QUOR_TRY(values, cursor.packed(h.vertexCount, 4));
        takeAttributeMap(out, *name, asFloats(*values));
    }
    out.indices = std::move(*indices);
    out.vertices = asPoints(asFloats(*vertices));
    return out;
}

/// Signed-magnitude values, summed per component over the vertices, times `precision`.
std::vector<float> signedDeltas(const std::vector<std::uint32_t>& values, std::size_t components, float precision)
{
    // The sums are kept as integers and multiplied anew for each value, so rounding errors do not
    // pile up from vertex to vertex.
    std::vector<float> out(values.size());
    std::vector<std::int64_t> sums(components, 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::int64_t v = values[i];
        // The lowest bit is the sign: 0, 1, 2, 3, 4 decode to 0, -1, 1, -2, 2. In 64 bits, v + 1
        // does not wrap even for the largest 32-bit value.
        const std::int64_t decoded = (v & 1) ? -((v + 1) / 2) : v / 2;
        // Each component has its own running sum. With 2 components, the stored values 4, 2, 3, 2
        // add up to 2, 1, 0, 2 before scaling.
        std::int64_t& sum = sums[i % components];
        sum += decoded;
        out[i] = static_cast<float>(sum) * precision;
    }
    return out;
}

CtmResult<Decoded> decodeMG2(Cursor& cursor, const Header& h)
{
    QUOR_TRY(headerTag, cursor.word());
    // Unlike the section tags, this one is compared, before any of the grid values behind it are
    // used.
    if (*headerTag != word("MG2H"))
        return std::unexpected(ScanMeshError::malformed("нет MG2 заголовка"));
    QUOR_TRY(precision, cursor.floatValue());
    // Not used further, as normals are skipped; reading it brings the cursor to the grid.
    QUOR_TRY(normalPrecision, cursor.floatValue());
    // Three lower bounds followed by three upper bounds, in the order x, y, z.
    QUOR_TRY(grid, cursor.floats(6));
    std::uint32_t divisions[3] = {};
    for (std::uint32_t& d : divisions) {
        QUOR_TRY(value, cursor.word());
        if (*value > maxDivisions)
            return std::unexpected(badSize());
        // A zero would be a divisor in the cell size and in the cell arithmetic below.
        if (*value == 0)
            return std::unexpected(ScanMeshError::malformed("неправильная MG2 сетка"));
        d = *value;
    }
    // The cell arithmetic is on 32 bits: a grid whose x·y plane does not fit is refused.
    const std::uint64_t plane = static_cast<std::uint64_t>(divisions[0]) * divisions[1];
    if (plane > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(badSize());

    // The vertex deltas, their grid cells and the triangles are three packed blocks one
    // after the other: found first, then unpacked at once on the thread pool.
    std::vector<PackedBlock> blocks;
    // The order is that of the file, and the indices 0, 1 and 2 are relied on when the blocks are
    // unpacked.
    const std::pair<std::uint64_t, std::uint64_t> shapes[3] = {{h.vertexCount, 3}, {h.vertexCount, 1}, {h.triangleCount, 3}};
    // A failure to find a block is held back, because a block before it may turn out to be damaged
    // and that error comes first.
    std::optional<ScanMeshError> located;
    for (const auto& [count, components] : shapes) {
        const auto tag = cursor.skip(4);
        auto block = tag ? cursor.packedBlock(count, components) : std::unexpected(tag.error());
        if (!block) {
            located = block.error();
            break;
        }
        blocks.push_back(*block);
    }
    // The deltas and grid cells are read once, by the vertex loop below, straight from
    // their byte planes; only the triangles are put back in element order.
    std::optional<CtmResult<BytePlanes>> planes[2];
    std::optional<CtmResult<std::vector<std::uint32_t>>> triangles;
    std::vector<BytePlanes> room;
    for (const PackedBlock& block : blocks)
        room.push_back(planesFor(block));
    // Made only if the third block was found; `blocks[2]` does not exist otherwise.
    std::vector<std::uint32_t> triangleValues = blocks.size() == 3 ? valuesFor(blocks[2]) : std::vector<std::uint32_t>{};
    // Each task writes only its own slot and moves only its own buffers, so the tasks share
    // nothing that changes.
    core::parallelFor(0, blocks.size(), [&](std::size_t b) {
        if (b < 2) {
            planes[b] = unpackPlanes(blocks[b], std::move(room[b]));
            return;
        }
        triangles = unpack(blocks[b], std::move(room[b]), std::move(triangleValues));
        if (*triangles)
            restoreIndices(**triangles);
    });
    // The first failure in file order, as reading block by block would report it.
    for (const auto& block : planes)
        if (block && !*block)
            return std::unexpected(block->error());
    if (triangles && !*triangles)
        return std::unexpected(triangles->error());
    // Past this point all three blocks were found and unpacked, which the dereferences below rely
    // on.
    if (located)
        return std::unexpected(*located);
    const BytePlanes& deltas = **planes[0];
    const BytePlanes& gridIndices = **planes[1];
    auto& indices = *triangles;
    // Finding the three blocks has already moved the cursor past them, so the remaining sections
    // are read on from here.
    if (h.hasNormals) {
        QUOR_TRY(normalTag, cursor.skip(4));
        QUOR_TRY(normals, cursor.skipPackedBlock());
    }
    Decoded out;
    for (std::uint32_t m = 0; m < h.textureMaps; ++m) {
        QUOR_TRY(tag, cursor.skip(4));
        QUOR_TRY(name, cursor.string());
        QUOR_TRY(file, cursor.string());
        // Each map carries its own precision, placed before its packed values.
        QUOR_TRY(mapPrecision, cursor.floatValue());
        QUOR_TRY(values, cursor.packed(h.vertexCount, 2));
        takeTextureMap(out, signedDeltas(*values, 2, *mapPrecision));
    }
    for (std::uint32_t m = 0; m < h.attributeMaps; ++m) {
        QUOR_TRY(tag, cursor.skip(4));
        QUOR_TRY(name, cursor.string());
        QUOR_TRY(mapPrecision, cursor.floatValue());
        QUOR_TRY(values, cursor.packed(h.vertexCount, 4));
        takeAttributeMap(out, *name, signedDeltas(*values, 4, *mapPrecision));
    }

    const auto& g = *grid;
    // The size of one cell along each axis: bounds 0 and 10 with 5 divisions give 2.
    const float cell[3] = {(g[3] - g[0]) / static_cast<float>(divisions[0]),
                           (g[4] - g[1]) / static_cast<float>(divisions[1]),
                           (g[5] - g[2]) / static_cast<float>(divisions[2])};
    const auto planeSize = static_cast<std::uint32_t>(plane);
    // Appended, not zeroed first and then overwritten.
    out.vertices.reserve(h.vertexCount);
    // Has to follow `reserve`, which fixes the address that the vertices are then appended to.
    core::adviseLargePages(out.vertices.data(), h.vertexCount * sizeof(Float3));
    std::uint32_t gridIndex = 0;
    std::uint32_t previousGrid = std::numeric_limits<std::uint32_t>::max();
    // Zero at the start, so the first vertex takes its x offset as stored whatever its cell is.
    std::uint32_t previousDX = 0;
    for (std::size_t i = 0; i < h.vertexCount; ++i) {
        // Grid cells are stored as differences after the first: 7, 0, 3 stand for cells 7, 7, 10.
        gridIndex = i == 0 ? gridIndices.value(0, 0) : gridIndex + gridIndices.value(0, i);
        // Splits the cell number into z, y and x. With 4 × 5 cells per plane, cell 47 gives z = 2
        // and a rest of 7, which is y = 1 and x = 3.
        const std::uint32_t zCell = gridIndex / planeSize;
        const std::uint32_t rest = gridIndex - zCell * planeSize;
        const std::uint32_t yCell = rest / divisions[0];
        const std::uint32_t xCell = rest - yCell * divisions[0];
        // Only x is delta-coded, and only within a cell: stored 5 and 3 in one cell mean 5 and 8,
        // and a 2 in the next cell means 2. The y and z offsets are used as stored.
        const std::uint32_t dx = deltas.value(0, i) + (gridIndex == previousGrid ? previousDX : 0u);
        previousGrid = gridIndex;
        previousDX = dx;
        // The cell's lower corner plus the offset in steps of `precision`: with x cells of size 2
        // from 0 and a precision of 0.01, cell 3 and offset 50 give 6.5.
        out.vertices.push_back({
            (static_cast<float>(xCell) * cell[0] + g[0]) + *precision * static_cast<float>(dx),
            (static_cast<float>(yCell) * cell[1] + g[1]) + *precision * static_cast<float>(deltas.value(1, i)),
            (static_cast<float>(zCell) * cell[2] + g[2]) + *precision * static_cast<float>(deltas.value(2, i))});
    }
    out.indices = std::move(*indices);
    return out;
}

#undef QUOR_TRY

} // namespace

bool decompressOpenCTMBlock(const std::uint8_t* packed, std::size_t packedLength, std::uint8_t* output,
                            std::size_t outputLength)
{
    if (!packed || !output || packedLength < 5 || outputLength == 0)
        return false;
    // The second entry marks the end of the filter chain, as liblzma expects.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, packed, 5) != LZMA_OK)
        return false;
    // Decoding the properties allocated the options with malloc, since no allocator was given;
    // this frees them on every way out.
    const std::unique_ptr<lzma_options_lzma, decltype(&std::free)> options(
        static_cast<lzma_options_lzma*>(filters[0].options), &std::free);
    // The block's size is known, so the raw decoder reads the data in place (no
    // rebuilt container header) and a trailing end marker is accepted; a dictionary
    // larger than the output is never needed, so a hostile one costs no memory.
    filters[0].id = LZMA_FILTER_LZMA1EXT;
    options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    // The size goes in as two 32-bit halves.
    options->ext_size_low = static_cast<std::uint32_t>(outputLength & 0xFFFFFFFFu);
    options->ext_size_high = static_cast<std::uint32_t>(static_cast<std::uint64_t>(outputLength) >> 32);
    // A declared 16 MiB for 12000 bytes of output is cut to 12000. The upper bound is itself
    // raised to the minimum, because std::clamp needs its bounds in order even when the output is
    // tiny.
    options->dict_size = std::clamp<std::uint32_t>(
        options->dict_size, LZMA_DICT_SIZE_MIN,
        static_cast<std::uint32_t>(std::max<std::size_t>(std::min<std::size_t>(outputLength, UINT32_MAX), LZMA_DICT_SIZE_MIN)));
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&stream, filters) != LZMA_OK)
        return false;
    stream.next_in = packed + 5;
    stream.avail_in = packedLength - 5;
    stream.next_out = output;
    stream.avail_out = outputLength;
    // All input and the whole output buffer are there from the start, so a single finishing call
    // does the work.
    const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
    // Both must hold: the stream has ended, and it produced the expected length. The total is read
    // before `lzma_end` releases the decoder.
    const bool ok = result == LZMA_STREAM_END && stream.total_out == outputLength;
    lzma_end(&stream);
    return ok;
}

std::expected<ScanMesh, ScanMeshError> decodeOpenCTM(std::span<const std::uint8_t> bytes)
{
    Cursor cursor(bytes);
    const auto header = readHeader(cursor);
    if (!header)
        return std::unexpected(header.error());
    // Tested before the method, so a file without vertices or triangles is reported as empty even
    // if its method is unknown; the decoders can count on at least one of each.
    if (header->vertexCount == 0 || header->triangleCount == 0)
        return std::unexpected(ScanMeshError::of(ScanMeshError::Kind::empty));
    // Starts out as the error for an unknown method, which stands if none of the branches below
    // replaces it.
    CtmResult<Decoded> decoded = std::unexpected(ScanMeshError::malformed("неизвестный метод сжатия OpenCTM"));
    if (header->method == methodMG1)
        decoded = decodeMG1(cursor, *header);
    else if (header->method == methodMG2)
        decoded = decodeMG2(cursor, *header);
    else if (header->method == methodRAW)
        decoded = decodeRAW(cursor, *header);
    if (!decoded)
        return std::unexpected(decoded.error());
    return ScanMesh::build(std::move(decoded->vertices), {}, std::move(decoded->colors),
                           std::move(decoded->textureCoordinates), std::move(decoded->indices));
}

} // namespace quor::scans
