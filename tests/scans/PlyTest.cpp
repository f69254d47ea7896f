// SPDX-License-Identifier: LicenseRef-Quor
#include "MeshFixtures.h"
#include "scans/PlyHeader.h"
#include "scans/ScanMeshLoader.h"

#include <gtest/gtest.h>

namespace quor::scans {
namespace {

using Kind = ScanMeshError::Kind;
using test::bytesOf;

// The vertex count is fixed at 3 and exactly one face line is written, whatever faceCount says; a
// larger faceCount therefore gives a truncated file. extraProperties come after x, y and z, so
// their values must end each vertex line, and both strings must bring their own newlines.
std::string asciiPLY(const std::string& extraProperties, const std::string& vertexLines, int faceCount = 1)
{
    return "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n" +
           extraProperties + "element face " + std::to_string(faceCount) +
           "\nproperty list uchar int vertex_indices\nend_header\n" + vertexLines + "3 0 1 2\n";
}

TEST(PlyReader, AsciiBodiesAndColours)
{
    const auto plain = ScanMeshLoader::readPLY(bytesOf(asciiPLY("", "0 0 0\n1 0 0\n0 1 0\n")));
    ASSERT_TRUE(plain) << plain.error().message();
    EXPECT_EQ(plain->triangleCount(), 1u);
    EXPECT_FALSE(plain->colors);

    const std::string rgb = "property uchar red\nproperty uchar green\nproperty uchar blue\n";
    // "abc" stands where the third vertex has its red value. An unreadable colour does not refuse
    // the file: the channel becomes 220 of 255. An unreadable coordinate, in contrast, makes the
    // whole file malformed.
    const auto white = ScanMeshLoader::readPLY(bytesOf(asciiPLY(rgb, "0 0 0 255 255 255\n1 0 0 255 255 255\n0 1 0 abc 255 255\n")));
    ASSERT_TRUE(white);
    ASSERT_TRUE(white->colors);
    EXPECT_EQ((*white->colors)[0], (Float4{1, 1, 1, 1}));
    EXPECT_FLOAT_EQ((*white->colors)[2].x, 220.0f / 255.0f);

    // Two properties named x: the text reader takes the first.
    const auto twice = ScanMeshLoader::readPLY(bytesOf(asciiPLY("property float x\n", "7 0 0 9\n1 0 0 9\n0 1 0 9\n")));
    ASSERT_TRUE(twice);
    // The columns are x y z x, so the first row offers 7 and 9 for x and 7 wins. The binary reader
    // resolves the same clash the other way, by taking the last.
    EXPECT_EQ(twice->vertices[0].x, 7.0f);

    // The header promises two faces but one line follows.
    const auto cut = ScanMeshLoader::readPLY(bytesOf(asciiPLY("", "0 0 0\n1 0 0\n0 1 0\n", 2)));
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error(), ScanMeshError::malformed("PLY обрезан"));
}

TEST(PlyReader, AsciiNumbersIgnoreADecimalCommaLocale)
{
    // The object has to stay alive while the files are read. Under such a locale the C library's
    // number parsing stops at the point, so 1.25 would come back as 1.
    const test::DecimalCommaLocale russian;
    // Without the locale the checks below would pass and prove nothing, so the test is reported as
    // skipped.
    if (!russian.active())
        GTEST_SKIP() << "no Russian locale could be made here";
    const auto mesh = ScanMeshLoader::readPLY(bytesOf(asciiPLY("", "0.5 0 0\n1.5 0 0\n0.5 1.25 0\n")));
    ASSERT_TRUE(mesh) << mesh.error().message();
    EXPECT_EQ(mesh->vertices[2].y, 1.25f);
    // A decimal comma is no number, whatever the locale says.
    const auto comma = ScanMeshLoader::readPLY(bytesOf(asciiPLY("", "0,5 0 0\n1 0 0\n0 1 0\n")));
    ASSERT_FALSE(comma);
    EXPECT_EQ(comma.error(), ScanMeshError::malformed("неправильная вершина PLY"));
}

TEST(PlyReader, HeaderFailures)
{
    struct Case {
        const char* name;
        std::string text;
        ScanMeshError expected;
    };
    // Several rows pin down which check comes first. The row with 2^63 - 1 vertices declares no
    // coordinates, yet the expected error is truncation, so the count is compared with the body
    // before the properties are judged; it must also not overflow or lead to a huge allocation.
    // The tab-separated element line is not recognised as a vertex count, so that file ends up as
    // empty. The row with too many faces has no body and is refused from the header alone.
    const Case cases[] = {
        {"no end_header", "ply\nformat ascii 1.0\n", ScanMeshError::malformed("PLY header отсутствует")},
        {"non-ASCII header", "ply\nformat ascii 1.0\ncomment \xD0\x96\nend_header\n", ScanMeshError::malformed("PLY header не читается")},
        {"tab-separated element line", "ply\nformat ascii 1.0\nelement\tvertex 3\nelement face 1\nend_header\n", ScanMeshError::of(Kind::empty)},
        {"big-endian", "ply\nformat binary_big_endian 1.0\nelement vertex 3\nelement face 1\nend_header\n",
         ScanMeshError::unsupportedPLY("format binary_big_endian 1.0")},
        {"too many faces", "ply\nformat ascii 1.0\nelement vertex 3\nelement face 24000001\nend_header\n", ScanMeshError::tooLarge(24'000'001)},
        {"no z", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nelement face 1\nend_header\n0 0\n3 0 0 0\n",
         ScanMeshError::unsupportedPLY("нет координат x/y/z")},
        {"unreadable vertex", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\nelement face 1\nend_header\n0 a 0\n3 0 0 0\n",
         ScanMeshError::malformed("неправильная вершина PLY")},
        {"huge vertex count", "ply\nformat ascii 1.0\nelement vertex 9223372036854775807\nelement face 1\nend_header\n0 0 0\n",
         ScanMeshError::malformed("PLY обрезан")},
    };
    for (const Case& c : cases) {
        const auto mesh = ScanMeshLoader::readPLY(bytesOf(c.text));
        // Asserting here stops the test before error() is called on a mesh that was read
        // successfully.
        ASSERT_FALSE(mesh) << c.name;
        EXPECT_EQ(mesh.error(), c.expected) << c.name << ": " << mesh.error().message();
    }
}

// Builds a little-endian file from separately set parts. Nothing ties the counts and property
// lines to the body, so a test must keep them in step itself, or can let them disagree on purpose.
// The defaults suit one face over the four corners of squareVertices().
struct BinaryPly {
    std::string faceProperties = "property list uchar int vertex_indices\n";
    std::string vertexProperties = "property float x\nproperty float y\nproperty float z\n";
    int vertexCount = 4;
    int faceCount = 1;
    test::Bytes body;

    test::Bytes bytes() const
    {
        // The body starts at the byte right after the newline of end_header. Anything added
        // between them would shift every value.
        test::Bytes out = bytesOf("ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(vertexCount) +
                                  "\n" + vertexProperties + "element face " + std::to_string(faceCount) + "\n" +
                                  faceProperties + "end_header\n");
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
};

// The corners run round the unit square in order, so a face 0 1 2 3 is a proper quad. Three floats
// make 12 bytes a vertex and 48 in all, matching the three default float properties.
test::Bytes squareVertices()
{
    test::Bytes out;
    for (const Float3 p : {Float3{0, 0, 0}, Float3{1, 0, 0}, Float3{1, 1, 0}, Float3{0, 1, 0}}) {
        test::appendFloat(out, p.x);
        test::appendFloat(out, p.y);
        test::appendFloat(out, p.z);
    }
    return out;
}

// The count is passed separately and stored as one byte, so this suits only lists declared with a
// uchar count. It is not derived from the indices, and the caller must make the two agree.
test::Bytes face(std::initializer_list<int> indices, std::uint8_t count)
{
    test::Bytes out{count};
    for (const int i : indices)
        test::appendU32(out, static_cast<std::uint32_t>(i));
    return out;
}

TEST(PlyReader, BinaryFacesFollowTheHeader)
{
    BinaryPly quad;
    quad.body = squareVertices();
    const auto f = face({0, 1, 2, 3}, 4);
    quad.body.insert(quad.body.end(), f.begin(), f.end());
    const auto mesh = ScanMeshLoader::readPLY(quad.bytes());
    ASSERT_TRUE(mesh) << mesh.error().message();
    // The quad is split as a fan from its first corner: 0 1 2 3 becomes 0 1 2 and 0 2 3.
    EXPECT_EQ(mesh->indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));

    // Each variant copies the working quad and changes one thing. Both vertex_indices and
    // vertex_index are accepted as list names; any other name, such as corners, is unsupported.
    BinaryPly index = quad;
    index.faceProperties = "property list uchar int vertex_index\n";
    EXPECT_TRUE(ScanMeshLoader::readPLY(index.bytes()));

    BinaryPly other = quad;
    other.faceProperties = "property list uchar int corners\n";
    const auto refused = ScanMeshLoader::readPLY(other.bytes());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), ScanMeshError::unsupportedPLY("неизвестное описание граней"));

    // A face with an index out of range is skipped; the other stays.
    BinaryPly skipped = quad;
    skipped.faceCount = 2;
    // Four vertices have indices 0 to 3, so 4 is the first one out of range. The two triangles
    // counted below are those of the quad.
    const auto bad = face({0, 1, 4}, 3);
    skipped.body.insert(skipped.body.end(), bad.begin(), bad.end());
    const auto kept = ScanMeshLoader::readPLY(skipped.bytes());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->triangleCount(), 2u);

    // A list count beyond a million is refused before anything is read for it.
    BinaryPly huge = quad;
    huge.faceProperties = "property list uint int vertex_indices\n";
    // The vertices are written again without the quad's face, because the count is now four bytes
    // wide. No indices follow it, so a reader that looked for them first would report truncation
    // instead of a malformed face.
    huge.body = squareVertices();
    test::appendU32(huge.body, 1'000'001);
    const auto tooLong = ScanMeshLoader::readPLY(huge.bytes());
    ASSERT_FALSE(tooLong);
    EXPECT_EQ(tooLong.error(), ScanMeshError::malformed("неправильная грань PLY"));

    BinaryPly truncated = quad;
    // The last index keeps only two of its four bytes, so the cut falls inside a value.
    truncated.body.resize(truncated.body.size() - 2);
    const auto cut = ScanMeshLoader::readPLY(truncated.bytes());
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error(), ScanMeshError::malformed("PLY обрезан"));
}

TEST(PlyReader, BinaryFaceLayoutsReadAlike)
{
    // The same three faces under layouts the reader takes different ways; the middle
    // face names vertex -1 (or 2^32 - 1 when unsigned), so it is left out every time.
    struct Layout {
        const char* name;
        std::string faceProperties;
        // These two flags repeat what faceProperties says, so that the body is written to match. A
        // row where they disagree would produce a misaligned file.
        bool intCount = false;
        bool flagsFirst = false;
    };
    // One triangle takes 13 bytes with a uchar count, 16 with an int count and 14 with the flags
    // byte in front. A reader that used the wrong step would misread the second face already.
    const Layout layouts[] = {
        {"uchar count, int entries", "property list uchar int vertex_indices\n"},
        {"uchar count, uint entries", "property list uchar uint vertex_indices\n"},
        {"int count", "property list int int vertex_indices\n", true},
        {"a scalar before the list", "property uchar flags\nproperty list uchar int vertex_indices\n", false, true},
    };
    for (const Layout& layout : layouts) {
        BinaryPly ply;
        ply.faceCount = 3;
        ply.faceProperties = layout.faceProperties;
        ply.body = squareVertices();
        for (const auto& corners : {std::vector<int>{0, 1, 2}, std::vector<int>{0, -1, 2}, std::vector<int>{0, 2, 3}}) {
            // The value 7 has no meaning of its own; the reader has to step over it to find the
            // count.
            if (layout.flagsFirst)
                ply.body.push_back(7);
            if (layout.intCount)
                test::appendU32(ply.body, 3);
            else
                ply.body.push_back(3);
            for (const int c : corners)
                test::appendU32(ply.body, static_cast<std::uint32_t>(c));
        }
        const auto mesh = ScanMeshLoader::readPLY(ply.bytes());
        ASSERT_TRUE(mesh) << layout.name << ": " << mesh.error().message();
        // Six indices from three faces show that the middle face was dropped and that the one
        // after it was still found at the right place.
        EXPECT_EQ(mesh->indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3})) << layout.name;
        EXPECT_EQ(mesh->vertices[2], (Float3{1, 1, 0})) << layout.name;
    }
}

TEST(PlyReader, BinaryTakesTheLastPropertyOfANameAndColoursIn255ths)
{
    BinaryPly ply;
    ply.vertexCount = 3;
    // A vertex is four floats and four bytes, 20 bytes in all. Both x properties take up room in
    // the row even though only one is used.
    ply.vertexProperties = "property float x\nproperty float y\nproperty float z\nproperty float x\n"
                           "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar a\n";
    for (int v = 0; v < 3; ++v) {
        // 99 goes into the first x and the real coordinate into the last, so a reader that took
        // the first would give 99 for every vertex.
        test::appendFloat(ply.body, 99);
        test::appendFloat(ply.body, v == 2 ? 1.0f : 0.0f);
        test::appendFloat(ply.body, 0);
        test::appendFloat(ply.body, v == 1 ? 1.0f : 0.0f);
        // 51 / 255 is 0.2, the blue value expected below. The 7 belongs to the property "a" and
        // would give a nearly transparent colour if it were taken as opacity.
        ply.body.insert(ply.body.end(), {255, 0, 51, 7});
    }
    const auto f = face({0, 1, 2}, 3);
    ply.body.insert(ply.body.end(), f.begin(), f.end());
    const auto mesh = ScanMeshLoader::readPLY(ply.bytes());
    ASSERT_TRUE(mesh) << mesh.error().message();
    EXPECT_EQ(mesh->vertices[1], (Float3{1, 0, 0}));
    ASSERT_TRUE(mesh->colors);
    // "a" is no alpha for the binary reader: opacity stays 1.
    EXPECT_EQ((*mesh->colors)[0], (Float4{1, 0, 0.2f, 1}));
}

TEST(PlyReader, ColoursAreReadInTheRangeOfTheirType)
{
    // Floats mean 0 to 1 and 16-bit channels 0 to 65535, in the text and the binary body.
    const std::string floats = "property float red\nproperty float green\nproperty float blue\nproperty float alpha\n";
    const auto text = ScanMeshLoader::readPLY(
        bytesOf(asciiPLY(floats, "0 0 0 1 0.5 0.25 0.5\n1 0 0 1 1 1 1\n0 1 0 0 0 0 1\n")));
    ASSERT_TRUE(text) << text.error().message();
    ASSERT_TRUE(text->colors);
    EXPECT_EQ((*text->colors)[0], (Float4{1, 0.5f, 0.25f, 0.5f}));
    const std::string wide = "property ushort red\nproperty ushort green\nproperty ushort blue\n";
    // 13107 / 65535 is exactly one fifth, hence 0.2. With no alpha property the opacity is 1.
    const auto deep = ScanMeshLoader::readPLY(bytesOf(asciiPLY(wide, "0 0 0 65535 0 13107\n1 0 0 0 0 0\n0 1 0 0 0 0\n")));
    ASSERT_TRUE(deep && deep->colors);
    EXPECT_EQ((*deep->colors)[0], (Float4{1, 0, 0.2f, 1}));

    BinaryPly ply;
    ply.vertexCount = 3;
    // Each channel has a different type, so each must be scaled by its own: the float and the
    // double are taken as they are, 65535 becomes 1 and 51 becomes 0.2. A row is 16 + 8 + 2 + 1 =
    // 27 bytes, so the doubles do not fall on aligned offsets.
    ply.vertexProperties = "property float x\nproperty float y\nproperty float z\nproperty float red\n"
                           "property double green\nproperty ushort blue\nproperty uchar alpha\n";
    for (const Float3 p : {Float3{0, 0, 0}, Float3{1, 0, 0}, Float3{0, 1, 0}}) {
        // Red shares this loop because it is a float that directly follows z in the header.
        for (const float c : {p.x, p.y, p.z, 0.75f})
            test::appendFloat(ply.body, c);
        const double green = 0.5;
        // This copies the double in the byte order of the machine, which matches the file's
        // declared order on a little-endian host.
        const auto* g = reinterpret_cast<const std::uint8_t*>(&green);
        ply.body.insert(ply.body.end(), g, g + sizeof green);
        test::appendU16(ply.body, 65535);
        ply.body.push_back(51);
    }
    const auto f = face({0, 1, 2}, 3);
    ply.body.insert(ply.body.end(), f.begin(), f.end());
    const auto binary = ScanMeshLoader::readPLY(ply.bytes());
    ASSERT_TRUE(binary) << binary.error().message();
    ASSERT_TRUE(binary->colors);
    // The last vertex is checked because an error in the row size would have added up by then.
    EXPECT_EQ((*binary->colors)[2], (Float4{0.75f, 0.5f, 1, 0.2f}));
}

} // namespace
} // namespace quor::scans
