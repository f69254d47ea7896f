// SPDX-License-Identifier: LicenseRef-Quor
#include "MeshFixtures.h"
#include "scans/ExocadScene.h"
#include "scans/ScanImportHelpers.h"
#include "support/ExocadPageFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quor::scans {
namespace {

using test::Bytes;
using test::base64;
using test::named;
using test::SceneMesh;
using test::SceneWriter;
using test::textured;

// Feeds the exocad reader scenes that SceneWriter serialises in memory. Some go straight to
// parseExocadScene as raw bytes; others are base64 text inside an HTML page built by exocadPage
// and go through readExocadScenePage. The last test uses paths on disk, so that opening and size
// limits are covered too. Refusals are checked by their exact Russian text or error value, so
// rewording a message in the reader means changing it here as well.
TEST(ExocadScene, ReadsEveryVersionsLayout)
{
    for (std::uint32_t version = 1; version <= 6; ++version) {
        SCOPED_TRACE(version);
        SceneWriter writer;
        writer.version = version;
        // The second mesh has an empty name, so the reader must supply one from its position:
        // index 1 becomes "Модель 2".
        writer.meshes = {SceneMesh{}, named("", 0)};
        const auto meshes = readExocadScenePage(test::exocadPage({base64(writer.bytes())}));
        ASSERT_TRUE(meshes) << meshes.error().message();
        ASSERT_EQ(meshes->size(), 2u);
        EXPECT_EQ((*meshes)[0].name, "Upper jaw");
        EXPECT_EQ((*meshes)[1].name, "Модель 2");
        EXPECT_EQ((*meshes)[1].ctm, (Bytes{'O', 'C', 'T', 'M', 1}));
        EXPECT_EQ((*meshes)[1].transform.columns[3].x, 2.0f);
        EXPECT_EQ((*meshes)[0].diffuseColor, (Float4{1, 0, 0.2f, 1}));
        // The same writer input must read back as visible in versions 1 and 2 and as hidden in
        // versions 3 to 6.
        EXPECT_EQ((*meshes)[1].isVisible, version <= 2);
    }
}

TEST(ExocadScene, SkipsUnfitPayloadsButNotAFailedParse)
{
    SceneWriter writer;
    Bytes seven = writer.bytes();
    // Byte 0 is the low byte of the little-endian version word, so this makes a version 7 scene,
    // one past the last layout read above, while the rest stays well formed.
    seven[0] = 7;
    // Two payloads that cannot be used come before the good one, so success here means the search
    // went on to the third.
    const auto second = readExocadScenePage(test::exocadPage({"short", base64(seven), base64(writer.bytes())}));
    ASSERT_TRUE(second) << second.error().message();

    writer.protection = "secret";
    // A readable scene follows the protected one. The reader must still stop at the password
    // error, since a payload of a known version that fails to parse ends the search.
    const auto locked = readExocadScenePage(test::exocadPage({base64(writer.bytes()), base64(SceneWriter().bytes())}));
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().message(), "Сцена exocad защищена паролем.");

    const auto none = readExocadScenePage(test::exocadPage({"short"}));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "В HTML exocad не найдена встроенная 3D-сцена.");
}

TEST(ExocadScene, TexturesAndNames)
{
    // These bytes start with the PNG signature. Stored under the extension "bin", they must still
    // be recognised as "png" from their content.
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
    // The bytes 1, 2, 3 match no image signature and "bin" names no image type, so the fallback
    // extension is used.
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
    // This is the top byte of the little-endian length, worth 0x10 << 24 = 268,435,456 by itself,
    // so the limit is passed whatever the two bytes between hold.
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

TEST(ExocadScene, PageFilesAreRefusedByTheirOpenedTypeAndSize)
{
    quor::test::TempDir dir;
    const auto pipe = dir / "scene.html";
    // Nothing ever writes to this pipe. An ordinary blocking open for reading would wait for a
    // writer and hang the test, so the reader has to find out the file type without waiting.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto fromPipe = readExocadScene(pipe);
    ASSERT_FALSE(fromPipe);
    EXPECT_EQ(fromPipe.error().message(), "Не удалось прочитать файл «scene.html»: это не обычный файл.");
    EXPECT_FALSE(isExocadHTML(pipe));

    // Sparse: one byte over the limit and nothing in it.
    const auto huge = dir.write("huge.html", "");
    std::filesystem::resize_file(huge, 250'000'001);
    const auto fromHuge = readExocadScene(huge);
    ASSERT_FALSE(fromHuge);
    // The whole error value is compared, so kind and detail must both match, not just the printed
    // message.
    EXPECT_EQ(fromHuge.error(), (ExocadNativeError{ExocadNativeError::Kind::malformed, "слишком большой HTML", 0}));
    EXPECT_FALSE(isExocadHTML(huge));
}

} // namespace
} // namespace quor::scans
