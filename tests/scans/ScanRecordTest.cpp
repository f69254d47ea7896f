// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanRecordJson.h"

#include <gtest/gtest.h>

namespace quor::scans {
namespace {

using nlohmann::json;

// Guards the stored JSON form of scan records, the orders that records, files and models are
// sorted in, and the guessing of a model's role from its file name. The tests start from this one
// valid record with its optional fields unset, and change a copy to isolate a single effect.
// Encoding and decoding both report failure through their result, so a successful encode is
// dereferenced before it is decoded again. Fixed ids and a whole-second date keep the encoded text
// predictable.
ScanRecord sampleRecord()
{
    ScanRecord r;
    r.id = *core::Uuid::parse("0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9");
    r.patientName = "Иванов Иван";
    r.studyDate = "20240315";
    r.title = "Интраоральный скан";
    r.folderName = r.id.toString();
    ScanModelRecord m;
    m.id = *core::Uuid::parse("11111111-2222-4333-8444-555555555555");
    m.relativePath = "upper.stl";
    m.role = ScanModelRole::upper;
    m.sourceTransform = transformArray(Float4x4::identity());
    r.models = {m};
    r.contentHash = std::string(64, 'a');
    r.createdAt = *ScanRecordJson::parseDate("2024-03-15T10:20:30Z");
    return r;
}

TEST(ScanRecordJson, OptionalFieldsAreLeftOutAndTheRecordRoundTrips)
{
    const ScanRecord record = sampleRecord();
    const auto encoded = ScanRecordJson::encode(record);
    ASSERT_TRUE(encoded);
    // Unset fields must be missing altogether, not written as null, although the reader accepts
    // null for an optional field.
    for (const char* absent : {"htmlRelativePath", "exocadTextureMigrationVersion"})
        EXPECT_FALSE(encoded->contains(absent)) << absent;
    for (const char* absent : {"originalTransform", "sourceColor", "textureRelativePath"})
        EXPECT_FALSE((*encoded)["models"][0].contains(absent)) << absent;
    EXPECT_EQ((*encoded)["id"], "0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9");
    EXPECT_EQ((*encoded)["createdAt"], "2024-03-15T10:20:30Z");
    // Goes through text and a fresh parse, so the written characters are tested as well as the
    // JSON tree.
    const auto back = ScanRecordJson::decode(json::parse(ScanRecordJson::text(*encoded)));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, record);

    ScanRecord full = record;
    full.kind = ScanRecordKind::exocadHTML;
    full.htmlRelativePath = "scene.html";
    full.exocadTextureMigrationVersion = 1;
    full.models[0].originalTransform = std::vector<float>(16, 2.0f);
    // These fractions are exact in binary, so the record compares equal after the round trip.
    full.models[0].sourceColor = ColorArray{1, 0.5f, 0.25f, 1};
    full.models[0].textureRelativePath = "upper-texture.png";
    // Two of the attachment's optional fields stay empty, so set and unset ones are both covered
    // here. The random id does no harm, as the record is compared with its own decoded copy.
    full.attachments.push_back({core::Uuid::random(), "1.2.3", "Иванов", std::nullopt, TransformArray(16, 1.0f),
                                std::nullopt, record.createdAt});
    const auto fullBack = ScanRecordJson::decode(*ScanRecordJson::encode(full));
    ASSERT_TRUE(fullBack);
    EXPECT_EQ(*fullBack, full);
}

TEST(ScanRecordJson, StrictReadingFailsTheWholeDocument)
{
    const json good = *ScanRecordJson::encode(sampleRecord());
    // Each of these helpers works on a copy of the good document, so a refused row differs from an
    // accepted one in a single key.
    const auto without = [&good](const char* key) {
        json j = good;
        j.erase(key);
        return j;
    };
    const auto with = [&good](const char* key, json value) {
        json j = good;
        j[key] = std::move(value);
        return j;
    };
    const auto model = [&good](const char* key, json value) {
        json j = good;
        j["models"][0][key] = std::move(value);
        return j;
    };
    // Required keys, exact spelling of kinds, roles and formats, and the JSON type of a value are
    // all enforced. Paths and folder names may not lead out of the record's own folder. 1e300 is a
    // valid JSON number but exceeds the largest float, about 3.4e38, so it is refused rather than
    // turned into infinity.
    const struct {
        const char* name;
        json value;
    } refused[] = {
        {"no attachments", without("attachments")},
        {"no contentHash", without("contentHash")},
        {"no createdAt", without("createdAt")},
        {"fractional seconds", with("createdAt", "2024-03-15T10:20:30.5Z")},
        {"no zone", with("createdAt", "2024-03-15T10:20:30")},
        {"unknown kind", with("kind", "pointCloud")},
        {"title is a number", with("title", 5)},
        {"bad UUID", with("id", "not-a-uuid")},
        {"role with a capital", model("role", "Upper")},
        {"format gz", model("format", "gz")},
        {"model path leaves the folder", model("relativePath", "../../etc/passwd")},
        {"absolute texture path", model("textureRelativePath", "/etc/passwd")},
        {"folder name with a slash", with("folderName", "a/b")},
        {"folder name ..", with("folderName", "..")},
        {"empty folder name", with("folderName", "")},
        {"number beyond a float", model("sourceTransform", json::array({1e300}))},
        {"fractional version", with("exocadTextureMigrationVersion", 1.5)},
    };
    for (const auto& r : refused)
        EXPECT_FALSE(ScanRecordJson::decode(r.value)) << r.name;

    // Accepted: extra keys, null optionals, an exocad page without models, a 12-number transform.
    json extra = with("comment", "kept only until the next write");
    extra["htmlRelativePath"] = nullptr;
    EXPECT_TRUE(ScanRecordJson::decode(extra));
    json page = with("kind", "exocadHTML");
    page["models"] = json::array();
    EXPECT_TRUE(ScanRecordJson::decode(page));
    // The length of a transform is not a reason to refuse a record. The twelve numbers decode, but
    // they do not make a 4x4 matrix, so matrixOf falls back to identity.
    const auto twelve = ScanRecordJson::decode(model("sourceTransform", json(std::vector<float>(12, 3.0f))));
    ASSERT_TRUE(twelve);
    EXPECT_EQ(matrixOf(twelve->models[0].sourceTransform), Float4x4::identity());

    // One bad record makes the whole index unreadable.
    EXPECT_FALSE(ScanRecordJson::decodeIndex(json::array({good, without("attachments")})));
    // The same record twice is accepted: decoding an index does not reject duplicate ids.
    EXPECT_TRUE(ScanRecordJson::decodeIndex(json::array({good, good})));
}

TEST(ScanRecordJson, NonFiniteNumbersCannotBeStored)
{
    ScanRecord record = sampleRecord();
    // JSON has no infinity, and nlohmann::json would write it as null, so encode has to fail
    // before the number is lost.
    record.models[0].sourceTransform[5] = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(ScanRecordJson::encode(record));
}

TEST(ScanRecordOrders, RecordFileHashAndModelOrders)
{
    // Three copies share one date; moving c a second later makes it the newest, and the newest
    // comes first. The titles show whether the sort is stable for a and b.
    std::vector<ScanRecord> records(3, sampleRecord());
    records[0].title = "a";
    records[1].title = "b";
    records[2].title = "c";
    records[2].createdAt += std::chrono::seconds(1);
    sortInRecordOrder(records);
    EXPECT_EQ(records[0].title, "c");
    EXPECT_EQ(records[1].title, "a"); // equal dates keep their order
    EXPECT_EQ(records[2].title, "b");

    // File order reads a run of digits as a number, so 2 comes before 10.
    EXPECT_TRUE(fileOrderLess("scan2.stl", "scan10.stl"));
    EXPECT_FALSE(fileOrderLess("scan10.stl", "scan2.stl"));
    EXPECT_TRUE(fileOrderLess("a/x.stl", "b/x.stl"));
    EXPECT_TRUE(fileOrderLess("lower.stl", "Upper.stl")); // case-insensitive
    // Hash order compares plain characters: '1' sorts before '2' and 'U' before 'l'. It gives the
    // opposite answer to file order for both pairs, so the two cannot be swapped.
    EXPECT_TRUE(hashOrderLess("scan10.stl", "scan2.stl"));
    EXPECT_TRUE(hashOrderLess("Upper.stl", "lower.stl"));

    std::vector<ScanModelRecord> models(2);
    models[0].relativePath = "scan10.stl";
    models[1].relativePath = "scan2.stl";
    // Models follow the numeric order, not the hash order, which would leave scan10.stl first.
    sortInModelOrder(models);
    EXPECT_EQ(models[0].relativePath, "scan2.stl");
}

TEST(ScanModelRoles, GuessFromFileNamesAndExactTexts)
{
    // Upper_Bite_Left also contains "upper", so the bite has to win over the jaw. BUCCAL2 names no
    // side and still becomes buccalRight. Capitals match in Latin and Cyrillic alike, and a name
    // without a known word ends up as additional.
    const struct {
        const char* name;
        ScanModelRole role;
    } cases[] = {
        {"Upper_Bite_Left.stl", ScanModelRole::buccalLeft}, {"BUCCAL2.ply", ScanModelRole::buccalRight},
        {"ВЕРХНЯЯ.ply", ScanModelRole::upper},             {"maxillary.obj", ScanModelRole::upper},
        {"mandibular_scan.obj", ScanModelRole::lower},     {"lowerjaw.stl", ScanModelRole::lower},
        {"Нижняя челюсть.stl", ScanModelRole::lower},      {"scan.stl", ScanModelRole::additional},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScanModelRoles::guess(c.name), c.role) << c.name;
    EXPECT_FALSE(ScanModelRoles::fromText("Upper"));
    // Reading a stored role is exact, unlike guessing, so each role's text must lead back to that
    // same role.
    for (const ScanModelRole role : ScanModelRoles::all())
        EXPECT_EQ(ScanModelRoles::fromText(ScanModelRoles::text(role)), role);
    EXPECT_FALSE(formatFromText("STL"));
    EXPECT_EQ(formatFromText("ctm"), ScanMeshFormat::ctm);
}

} // namespace
} // namespace quor::scans
