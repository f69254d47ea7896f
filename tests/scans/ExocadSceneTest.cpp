// SPDX-License-Identifier: LicenseRef-Quor
#include "MeshFixtures.h"
#include "scans/ExocadScene.h"

#include <gtest/gtest.h>

namespace quor::scans {
namespace {

using test::appendFloat;
using test::appendU32;
using test::Bytes;

struct SceneMesh {
    std::string name = "Upper jaw";
    bool textured = false;
    std::string imageExtension = "JPEG";
    Bytes image;
    std::uint32_t visible = 1;
};

SceneMesh named(std::string name, std::uint32_t visible = 1)
{
    SceneMesh m;
    m.name = std::move(name);
    m.visible = visible;
    return m;
}

SceneMesh textured(bool flag, std::string extension, Bytes image)
{
    SceneMesh m;
    m.textured = flag;
    m.imageExtension = std::move(extension);
    m.image = std::move(image);
    return m;
}

/// Writes a scene of `version` in the layout the reader walks.
struct SceneWriter {
    std::uint32_t version = 6;
    std::string protection;
    std::vector<SceneMesh> meshes{SceneMesh{}};
    Bytes out;

    void word(std::uint32_t v) { appendU32(out, v); }
    void padded(const Bytes& bytes)
    {
        word(static_cast<std::uint32_t>(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
        out.resize(out.size() + (4 - bytes.size() % 4) % 4, 0);
    }
    void string(std::string_view text) { padded(Bytes(text.begin(), text.end())); }
    void colour(std::uint8_t r, std::uint8_t g, std::uint8_t b) { out.insert(out.end(), {r, g, b, 0}); }
    void matrix(float translation)
    {
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                appendFloat(out, c == 3 && r == 0 ? translation : (c == r ? 1.0f : 0.0f));
    }
    void image(const std::string& extension, const Bytes& data)
    {
        word(static_cast<std::uint32_t>(data.size()));
        if (data.empty())
            return;
        string(extension);
        out.insert(out.end(), data.begin(), data.end());
        out.resize(out.size() + (4 - data.size() % 4) % 4, 0);
    }

    Bytes bytes()
    {
        out.clear();
        word(version);
        if (version >= 2)
            string("scene");
        if (version >= 6) {
            word(0);
            string("a");
            string("b");
        }
        string(protection);
        if (version >= 2)
            string("x");
        string("y");
        out.resize(out.size() + 72, 0);
        image("png", {});
        word(1); // a matrix list with one entry
        string("m");
        matrix(0);
        word(0);
        word(1); // the first list
        if (version >= 4)
            padded({1, 2, 3});
        string("entry");
        for (int k = 0; k < 6; ++k)
            word(0);
        colour(1, 2, 3);
        word(0);
        if (version >= 3)
            word(0);
        word(static_cast<std::uint32_t>(meshes.size()));
        for (std::size_t i = 0; i < meshes.size(); ++i) {
            const SceneMesh& m = meshes[i];
            word(0);
            word(0);
            word(m.textured ? 1 : 0);
            colour(0, 0, 0);
            colour(255, 0, 51);
            colour(0, 0, 0);
            colour(0, 0, 0);
            word(0);
            word(0);
            word(0);
            colour(0, 0, 0);
            word(0);
            matrix(static_cast<float>(i + 1));
            padded({'O', 'C', 'T', 'M', static_cast<std::uint8_t>(i)});
            image(m.imageExtension, m.image);
            word(0);
            word(2); // a name list of two; the last name counts
            string("first");
            colour(0, 0, 0);
            string(m.name);
            colour(0, 0, 0);
            if (version >= 3)
                word(m.visible);
            if (version >= 5) {
                word(0);
                word(0);
            }
        }
        return out;
    }
};

std::string base64(const Bytes& data)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const std::uint32_t chunk = static_cast<std::uint32_t>(data[i]) << 16 |
                                    (i + 1 < data.size() ? static_cast<std::uint32_t>(data[i + 1]) << 8 : 0) |
                                    (i + 2 < data.size() ? data[i + 2] : 0);
        out += alphabet[chunk >> 18 & 63];
        out += alphabet[chunk >> 12 & 63];
        out += i + 1 < data.size() ? alphabet[chunk >> 6 & 63] : '=';
        out += i + 2 < data.size() ? alphabet[chunk & 63] : '=';
        if (out.size() % 77 == 76)
            out += "\r\n"; // characters outside the alphabet are skipped
    }
    return out;
}

Bytes page(const std::vector<std::string>& payloads)
{
    std::string html = "<html><head><script>/* exocad GmbH */ var DentalWebGL = {};\n";
    for (const std::string& p : payloads)
        html += "DentalWebGL.m_Data = {\"data\": \"" + p + "\"};\n";
    html += "</script></head></html>";
    return Bytes(html.begin(), html.end());
}

TEST(ExocadScene, ReadsEveryVersionsLayout)
{
    for (std::uint32_t version = 1; version <= 6; ++version) {
        SCOPED_TRACE(version);
        SceneWriter writer;
        writer.version = version;
        writer.meshes = {SceneMesh{}, named("", 0)};
        const auto meshes = readExocadScenePage(page({base64(writer.bytes())}));
        ASSERT_TRUE(meshes) << meshes.error().message();
        ASSERT_EQ(meshes->size(), 2u);
        EXPECT_EQ((*meshes)[0].name, "Upper jaw");
        EXPECT_EQ((*meshes)[1].name, "Модель 2");
        EXPECT_EQ((*meshes)[1].ctm, (Bytes{'O', 'C', 'T', 'M', 1}));
        EXPECT_EQ((*meshes)[1].transform.columns[3].x, 2.0f);
        EXPECT_EQ((*meshes)[0].diffuseColor, (Float4{1, 0, 0.2f, 1}));
        EXPECT_EQ((*meshes)[1].isVisible, version <= 2);
    }
}

TEST(ExocadScene, SkipsUnfitPayloadsButNotAFailedParse)
{
    SceneWriter writer;
    Bytes seven = writer.bytes();
    seven[0] = 7;
    const auto second = readExocadScenePage(page({"short", base64(seven), base64(writer.bytes())}));
    ASSERT_TRUE(second) << second.error().message();

    writer.protection = "secret";
    const auto locked = readExocadScenePage(page({base64(writer.bytes()), base64(SceneWriter().bytes())}));
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().message(), "Сцена exocad защищена паролем.");

    const auto none = readExocadScenePage(page({"short"}));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "В HTML exocad не найдена встроенная 3D-сцена.");
}

TEST(ExocadScene, TexturesAndNames)
{
    const Bytes png{0x89, 0x50, 0x4E, 0x47, 1};
    SceneWriter writer;
    writer.meshes = {textured(true, "JPEG", {0xFF, 0xD8, 0xFF}), textured(true, "bin", png),
                     textured(true, "bin", {1, 2, 3}), textured(false, "png", png),
                     named("\xC2\xE5\xF0\xF5")}; // "Верх" in Windows-1251
    const auto meshes = parseExocadScene(writer.bytes());
    ASSERT_TRUE(meshes) << meshes.error().message();
    EXPECT_EQ((*meshes)[0].textureFileExtension, "jpg");
    EXPECT_EQ((*meshes)[1].textureFileExtension, "png");
    EXPECT_EQ((*meshes)[1].textureData, png);
    EXPECT_EQ((*meshes)[2].textureFileExtension, "img");
    EXPECT_FALSE((*meshes)[3].textureData); // texture flag 0 drops the stored image
    EXPECT_EQ((*meshes)[4].name, "Верх");
}

TEST(ExocadScene, RefusesDamagedScenes)
{
    SceneWriter writer;
    Bytes cut = writer.bytes();
    cut.resize(cut.size() - 3);
    Bytes unsupported = writer.bytes();
    unsupported[0] = 9;
    SceneWriter empty;
    empty.meshes.clear();
    Bytes hugeName = writer.bytes();
    // The scene-name string right after the version: a length above 100,000,000.
    hugeName[4] = 0x01;
    hugeName[7] = 0x10;
    const struct {
        const char* name;
        Bytes scene;
        const char* message;
    } cases[] = {
        {"cut", cut, "Сцена exocad повреждена: неожиданный конец данных"},
        {"version 9", unsupported, "Версия сцены exocad 9 пока не поддерживается."},
        {"no meshes", empty.bytes(), "Сцена exocad повреждена: нет 3D-моделей"},
        {"huge string", hugeName, "Сцена exocad повреждена: неправильное количество элементов"},
    };
    for (const auto& c : cases) {
        const auto meshes = parseExocadScene(c.scene);
        ASSERT_FALSE(meshes) << c.name;
        EXPECT_EQ(meshes.error().message(), c.message) << c.name;
    }
}

} // namespace
} // namespace quor::scans
