// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanImportHelpers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quor::scans {
namespace {

namespace fs = std::filesystem;

// Gives the paths relative to root, in the order received, so that order can be compared too.
// lexically_relative works on the text alone, so the files need not exist.
std::vector<std::string> names(const std::vector<fs::path>& files, const fs::path& root)
{
    std::vector<std::string> out;
    for (const fs::path& f : files)
        out.push_back(f.lexically_relative(root).string());
    return out;
}

TEST(SelectModelFiles, OnePerBaseNamePreferringObjThenPly)
{
    const fs::path r = "/r";
    // Base names are compared without regard to case, so all three scans form one group and the
    // OBJ wins. The text file is not a model and is dropped.
    EXPECT_EQ(names(selectModelFiles({r / "scan.stl", r / "scan.ply", r / "Scan.OBJ", r / "notes.txt"}), r),
              (std::vector<std::string>{"Scan.OBJ"}));
    // The folder is part of the group: x.stl in a and in b are two models. The result is sorted,
    // not in input order.
    EXPECT_EQ(names(selectModelFiles({r / "b/x.stl", r / "a/x.stl"}), r), (std::vector<std::string>{"a/x.stl", "b/x.stl"}));
    EXPECT_EQ(names(selectModelFiles({r / "Upper.stl", r / "upper.obj", r / "lower.ply"}), r),
              (std::vector<std::string>{"lower.ply", "upper.obj"}));
}

TEST(ScanImportHelpers, PagesProfilesAndNames)
{
    quor::test::TempDir dir;
    EXPECT_TRUE(isExocadHTML(dir.write("a.html", "<!-- EXOCAD GMBH --> DentalWebGL.m_Data = {}")));
    // The vendor's name may be in any case, but the page must also contain DentalWebGL.m_Data; the
    // bare word DentalWebGL is not enough. A file that does not exist simply counts as no match.
    EXPECT_FALSE(isExocadHTML(dir.write("b.html", "exocad GmbH DentalWebGL only")));
    EXPECT_FALSE(isExocadHTML(dir / "missing.html"));

    // Every call writes the same profile.json in the same folder, so the profile has to be read
    // inside the helper before the next call replaces it.
    const auto profileIn = [&dir](std::string_view profileText) {
        const fs::path folder = dir / "case";
        fs::create_directories(folder);
        dir.write("case/profile.json", profileText);
        return readScanProfile(folder);
    };
    // Valid JSON that is not an object yields an empty profile without even a default title. An
    // object with only a name does get the default title.
    const ScanProfile array = profileIn("[1, 2]");
    EXPECT_TRUE(array.patientName.empty() && array.defaultTitle.empty());
    const ScanProfile nameOnly = profileIn(R"({"patientInfo": {"Name": "Петров"}})");
    EXPECT_EQ(nameOnly.patientName, "Петров");
    EXPECT_EQ(nameOnly.studyDate, "");
    EXPECT_EQ(nameOnly.defaultTitle, "Интраоральный скан");
    // DignoseDate is a number, not text, so the date comes from LastScanTime, reduced from
    // "2024-03-15 10:20" to 20240315. A text without a full date, like 15.03 below, is returned
    // unchanged.
    const ScanProfile fallback = profileIn(R"({"patientTreatCaseInfo": {"DignoseDate": 5, "LastScanTime": "2024-03-15 10:20"}})");
    EXPECT_EQ(fallback.studyDate, "20240315");
    EXPECT_EQ(normalizedStudyDate("15.03"), "15.03");

    dir.write("names/scan.stl", "");
    dir.write("names/scan-2.stl", "");
    // Numbering starts at 2 and goes before the extension. scan.stl and scan-2.stl are taken, so 3
    // is the first free number.
    EXPECT_EQ(uniqueFileName("scan.stl", dir / "names"), "scan-3.stl");
    EXPECT_EQ(uniqueFileName("other.stl", dir / "names"), "other.stl");

    EXPECT_EQ(sanitizedFileName(" / "), "-");
    EXPECT_EQ(sanitizedFileName(""), "Модель");
    EXPECT_EQ(sanitizedFileName("   "), "Модель");
    // The literal is split because a hex escape takes in every hex digit that follows: "\x01c"
    // would be the single character 0x1C. The colon and the control character each become a
    // hyphen.
    EXPECT_EQ(sanitizedFileName("a:b\x01" "c"), "a-b-c");
    EXPECT_EQ(sanitizedFileName(std::string(130, 'x')), std::string(120, 'x'));
    std::string cyrillic;
    for (int i = 0; i < 130; ++i)
        cyrillic += "ж";
    // Each letter takes two bytes in UTF-8, so 120 letters are 240 bytes. A limit counted in bytes
    // would keep only 60 of them.
    EXPECT_EQ(sanitizedFileName(cyrillic).size(), 240u); // 120 characters, not bytes
}

TEST(ScanImportHelpers, ExocadRolesHashAndUnitScale)
{
    // The mesh type outranks the name: an antagonist is the lower jaw here even though the name
    // says UpperJaw. The name decides only when the type does not settle it, and a mesh with no
    // hint in either is additional.
    EXPECT_EQ(exocadMeshRole("Antagonist", "UpperJaw 2024"), ScanModelRole::lower);
    EXPECT_EQ(exocadMeshRole("Jaw scan", "Нижняя челюсть"), ScanModelRole::lower);
    EXPECT_EQ(exocadMeshRole("Jaw scan", "Case 12"), ScanModelRole::additional);
    EXPECT_EQ(exocadMeshRole("upper jaw", "Case 12"), ScanModelRole::upper);

    const auto empty = hashScanFiles({});
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    quor::test::TempDir dir;
    const auto a = dir.write("a.stl", "same bytes");
    const auto b = dir.write("b.stl", "same bytes");
    EXPECT_NE(*hashScanFiles({a}), *hashScanFiles({b})); // the name is part of the hash
    // The order in which the files are listed does not change the hash.
    EXPECT_EQ(*hashScanFiles({a, b}), *hashScanFiles({b, a}));
    // One unreadable file makes the whole call fail, whereas an empty list succeeds.
    EXPECT_FALSE(hashScanFiles({dir / "missing.stl"}));

    // The ratio of the two sizes is snapped to a round factor only when it is close: 100.5 / 10 =
    // 10.05 gives 10 and 999.5 gives 1000, but 1011 is too far off and gives 1. A zero reference
    // or a NaN also falls back to 1, which leaves the model unscaled.
    const struct {
        Float4 measured, reference;
        float expected;
    } scales[] = {{{100.5f, 0, 0, 0}, {10, 0, 0, 0}, 10},
                  {{1011, 0, 0, 0}, {1, 0, 0, 0}, 1},
                  {{999.5f, 0, 0, 0}, {1, 0, 0, 0}, 1000},
                  {{5, 0, 0, 0}, {0, 0, 0, 0}, 1},
                  {{NAN, 0, 0, 0}, {1, 0, 0, 0}, 1}};
    for (const auto& s : scales)
        EXPECT_EQ(suggestedUnitScale(s.measured, s.reference), s.expected) << s.measured.x << " / " << s.reference.x;
}

TEST(ScanImportHelpers, PreferredModelRecordsAndRestorePlacement)
{
    ScanModelRecord stl, ctm, other;
    stl.relativePath = "upper.stl";
    ctm.relativePath = "upper.ctm";
    ctm.format = ScanMeshFormat::ctm;
    other.relativePath = "lower.stl";
    // The CTM record comes first in the input and still loses to the STL with the same base name,
    // so format decides and not position. The result is ordered by path.
    const auto kept = preferredModelRecords({ctm, stl, other});
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].relativePath, "lower.stl");
    EXPECT_EQ(kept[1].relativePath, "upper.stl");

    ScanModelRecord scaled;
    // A stored scale near a unit factor is snapped to it, so 999.5 becomes 1000, while 1.2 is near
    // none and is replaced by the identity. A CTM record keeps its transform untouched, even a
    // scale of 7.
    scaled.sourceTransform = transformArray(uniformScale(999.5f));
    EXPECT_EQ(restorePlacement(scaled), transformArray(uniformScale(1000)));
    scaled.sourceTransform = transformArray(uniformScale(1.2f));
    EXPECT_EQ(restorePlacement(scaled), transformArray(Float4x4::identity()));
    ScanModelRecord octm;
    octm.format = ScanMeshFormat::ctm;
    octm.sourceTransform = transformArray(uniformScale(7));
    EXPECT_EQ(restorePlacement(octm), octm.sourceTransform);
}

TEST(ObjCompanionFiles, ListsLibrariesAndImagesButNothingOutsideTheRoot)
{
    quor::test::TempDir dir;
    const fs::path root = dir / "case";
    dir.write("case/model.obj", "mtllib missing.mtl\nMTLLIB  model.mtl \nmtllib ../outside.mtl\nmtllib /etc/passwd\nmtllib link.mtl\nv 0 0 0\n");
    dir.write("case/model.mtl", "newmtl a\nmap_Kd texture.bmp\nMAP_KD Skin.PNG\nmap_Kd ../../secret.png\n");
    dir.write("outside.mtl", "map_Kd x.png\n");
    // The link itself lies inside the root and only its target is outside, so comparing path text
    // would let it through. The target has to be resolved.
    fs::create_symlink(dir / "outside.mtl", root / "link.mtl");
    const auto companions = objCompanionFiles(root / "model.obj", root);
    // Libraries come first, then the images they name, each in order of mention. missing.mtl is
    // listed although it does not exist, so listing a companion does not promise a file.
    EXPECT_EQ(names(companions, root), (std::vector<std::string>{"missing.mtl", "model.mtl", "texture.bmp", "Skin.PNG"}));
    const auto texture = preferredTexture(root / "model.obj", root);
    ASSERT_TRUE(texture);
    // The PNG is chosen over the BMP named before it, at a point where neither image has been
    // written to disk.
    EXPECT_EQ(texture->filename(), "Skin.PNG");
    dir.write("case/texture.bmp", "b");
    EXPECT_TRUE(isCopyableCompanion(root / "texture.bmp"));
    EXPECT_FALSE(isCopyableCompanion(root / "link.mtl"));
    EXPECT_FALSE(isCopyableCompanion(root / "model.obj"));
}

TEST(ObjCompanionFiles, TextureStatementsAsOtherWritersPutThem)
{
    // Indented statements, a tab after the keyword, options before the image and Windows
    // folder separators all name the image; an unknown option leaves the text as the name.
    const struct {
        std::string objLine;
        std::string mtlLine;
        // nullopt means that no texture may be found: the keyword runs into other letters, or the
        // path climbs out of the root, as textures/../../secret.png does.
        std::optional<std::string> texture;
    } cases[] = {
        {"mtllib jaw.mtl", "map_Kd jaw.png", "jaw.png"},
        {"mtllib jaw.mtl", "\tmap_Kd jaw texture.png", "jaw texture.png"},
        {"  mtllib\tjaw.mtl", "map_Kd\tjaw.png", "jaw.png"},
        {"mtllib jaw.mtl", "map_Kd -s 1 1 1 -o 0 0.5 -clamp on jaw.png", "jaw.png"},
        {"mtllib jaw.mtl", "map_Kd -bm 0.2 -s 2 -mm 0 1 -imfchan l jaw.png", "jaw.png"},
        {"mtllib jaw.mtl", "map_Kd textures\\jaw.png", "textures/jaw.png"},
        {"mtllib jaw.mtl", "map_Kd -unknown jaw.png", "-unknown jaw.png"},
        {"mtllib jaw.mtl", "map_Kdx jaw.png", std::nullopt},
        {"mtllib jaw.mtl", "map_Kd textures\\..\\..\\secret.png", std::nullopt},
        {"mtllibjaw.mtl", "map_Kd jaw.png", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.objLine + " / " + c.mtlLine);
        // A new folder for each case keeps files of an earlier one from affecting the result.
        quor::test::TempDir dir;
        const fs::path root = dir / "case";
        // Both files use Windows line ends, so a carriage return left on a name would make the
        // comparison fail.
        dir.write("case/model.obj", c.objLine + "\r\nv 0 0 0\r\n");
        dir.write("case/jaw.mtl", "newmtl gum\r\n\tKd 1 1 1\r\n" + c.mtlLine + "\r\n");
        const auto texture = preferredTexture(root / "model.obj", root);
        EXPECT_EQ(texture ? std::optional(texture->lexically_relative(root).string()) : std::nullopt, c.texture);
    }
}

} // namespace
} // namespace quor::scans
