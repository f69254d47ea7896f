// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/CephPointsStore.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quor::ceph {
namespace {

namespace fs = std::filesystem;
using L = CephLandmark;
using OrtoCephToothContours::Tooth;

// Drives the store against real files in a temporary directory: which file a key maps to, which
// stored forms are read, what each kind of save keeps, and how damage is handled. Tests either
// plant raw bytes past the store with put() or save through it, then look at the result both
// through the loaders and as raw JSON. Points, analysis selection, lengths and tooth adjustments
// share one file per key, so a save of one part must carry the others over. Problems surface as
// texts in the shared notices object.
const std::string kDamaged = "Файл точек CephView повреждён. Он сохранён без изменений.";
const std::string kTemplateUnreadable =
    "Шаблон анализа не прочитан. Разметка сохранена. Выберите анализ для этого снимка.";

class CephPointsStoreTest : public ::testing::Test {
protected:
    // Members initialise in declaration order, and the store is built from dir and notices, so
    // both must stay above it.
    quor::test::TempDir dir;
    planning::PersistenceNotices notices;
    CephPointsStore store{dir / "ceph", notices};

    // Dereferences without a check, so the key must be one the store accepts; an empty or
    // 300-character key has no URL.
    fs::path file(std::string_view key) { return *store.fileURL(key); }
    void put(std::string_view key, std::string_view bytes) { dir.write("ceph/" + CephPointsStore::fileName(key), bytes); }
    nlohmann::json stored(std::string_view key) { return nlohmann::json::parse(quor::test::TempDir::read(file(key))); }
};

TEST_F(CephPointsStoreTest, FileNamesKeepDistinctKeysApart)
{
    EXPECT_EQ(CephPointsStore::fileName("study/1"), "study%2F1.json");
    EXPECT_EQ(CephPointsStore::fileName("a/b/c"), "a%2Fb%2Fc.json");
    EXPECT_NE(CephPointsStore::fileName("a/b"), CephPointsStore::fileName("a_b"));
    // The percent sign is escaped as well. Otherwise the key "a%2Fb" would land in the same file
    // as "a/b".
    EXPECT_EQ(CephPointsStore::fileName("a%2Fb"), "a%252Fb.json");
    EXPECT_EQ(CephPointsStore::fileName("1.2.840__trg__X"), "1.2.840__trg__X.json");
    EXPECT_FALSE(store.fileURL(""));
    EXPECT_FALSE(store.fileURL(std::string(300, 'k')));
}

TEST_F(CephPointsStoreTest, LoadsCurrentAndOlderForms)
{
    const auto missing = store.load("none");
    EXPECT_TRUE(missing.points.empty());
    EXPECT_FALSE(missing.context);
    EXPECT_TRUE(notices.waiting().empty());

    // The older form is a bare map from code to coordinates, with no version or context, so the
    // default context is reported for it.
    put("old", R"({"S": [10, 20], "N": [30, 40]})");
    const auto old = store.load("old");
    EXPECT_EQ(old.points, (CephPoints{{L::S, {10, 20}}, {L::N, {30, 40}}}));
    EXPECT_EQ(old.context, CephProjectionContext{});
    // With no known code in it, a bare object is not given a context, which tells it apart from
    // older markup.
    put("unknown", R"({"X": [1, 2]})");
    EXPECT_FALSE(store.load("unknown").context);

    // A version above 2 is still read. The display code "Pog'", the one-number N and the extra key
    // are dropped without a notice.
    put("v7", R"({"version":7,"context":{"axis":"frontal","yawDeg":5,"rollDeg":0,"slabMM":40.5},)"
              R"("points":{"S":[0.1,0.2],"Pog'":[1,2],"N":[1]},"sex":"male","ai":{"S":[0.1,0.2]},"extra":1})");
    const auto v7 = store.load("v7");
    EXPECT_EQ(v7.points, (CephPoints{{L::S, {0.1, 0.2}}}));
    EXPECT_EQ(v7.context, (CephProjectionContext{"frontal", 5, 0, 40.5}));
    EXPECT_EQ(v7.sex, CephSex::male);
    EXPECT_EQ(v7.ai, (CephPoints{{L::S, {0.1, 0.2}}}));
    EXPECT_TRUE(notices.waiting().empty());

    // A version that is text or a fraction, an unknown sex, an empty tooth entry and an incomplete
    // context each condemn the whole file, unlike single bad points, which are skipped.
    for (const char* bad : {R"({"version":"2","context":{"axis":"lateral","yawDeg":0,"rollDeg":0,"slabMM":0},"points":{}})",
                            R"({"version":2.5,"context":{"axis":"lateral","yawDeg":0,"rollDeg":0,"slabMM":0},"points":{}})",
                            R"({"version":2,"context":{"axis":"lateral","yawDeg":0,"rollDeg":0,"slabMM":0},"points":{},"sex":"x"})",
                            R"({"version":2,"context":{"axis":"lateral","yawDeg":0,"rollDeg":0,"slabMM":0},"points":{},"teeth":{"U1":{}}})",
                            R"({"version":2,"context":{"axis":"lateral","yawDeg":0},"points":{}})", "[1,2]", "{"}) {
        // Cleared per case, so that the check below sees the notice of this file alone.
        notices = {};
        put("bad", bad);
        EXPECT_TRUE(store.load("bad").points.empty()) << bad;
        EXPECT_EQ(notices.waiting(), std::vector<std::string>{kDamaged}) << bad;
        EXPECT_EQ(quor::test::TempDir::read(file("bad")), bad); // left untouched
    }
}

TEST_F(CephPointsStoreTest, SavesKeepWhatOtherWritersStored)
{
    const CephProjectionContext lateral{"lateral", 0, 0, 0};
    CephScreenMarkup screen{lateral, {{L::S, {0.1, 0.2}}}, CephSex::female, {},
                            {{{0, 0}, {0.5, 0.5}}}, {{Tooth::upperMolar, {1.2, 0.5}}}};
    store.saveScreen("k", screen);
    ASSERT_TRUE(store.saveSelection(OrtoCephSelection{OrtoCephMethod::ricketts}, "k", lateral));
    // A points save replaces points, sex and proposals, and empty ones lose their key. Lengths,
    // teeth and the analysis are not among its arguments and must survive from the two saves
    // before it.
    store.save("k", {{L::N, {0.3, 0.4}}}, lateral, std::nullopt, {});

    const auto json = stored("k");
    EXPECT_FALSE(json.contains("ai"));
    EXPECT_FALSE(json.contains("sex"));
    EXPECT_EQ(json["version"], 2);
    EXPECT_EQ(store.load("k").points, (CephPoints{{L::N, {0.3, 0.4}}}));
    EXPECT_EQ(store.loadLengths("k"), (std::vector<CephLengthSegment>{{{0, 0}, {0.5, 0.5}}}));
    EXPECT_EQ(store.loadTeeth("k").at(Tooth::upperMolar), (OrtoCephToothContours::Adjustment{1.2, 0.5}));
    EXPECT_EQ(store.loadSelection("k"), OrtoCephSelection{OrtoCephMethod::ricketts});

    // A screen save does own the lengths, so an empty list removes the stored ones, while the
    // analysis chosen earlier stays.
    screen.lengths.clear();
    screen.proposals = {{L::S, {0.1, 0.2}}};
    store.saveScreen("k", screen);
    EXPECT_FALSE(stored("k").contains("lengths"));
    EXPECT_TRUE(stored("k").contains("ai"));
    EXPECT_EQ(store.loadSelection("k"), OrtoCephSelection{OrtoCephMethod::ricketts});
    EXPECT_TRUE(notices.waiting().empty());
}

TEST_F(CephPointsStoreTest, UnreadableTemplateSurvivesUntilAnAnalysisIsSaved)
{
    put("t", R"({"version":2,"context":{"axis":"lateral","yawDeg":0,"rollDeg":0,"slabMM":0},"points":{"S":[1,2]},)"
             R"("method":"steiner","template":{"id":"broken"}})");
    EXPECT_EQ(store.load("t").points.size(), 1u);
    EXPECT_EQ(notices.waiting(), std::vector<std::string>{kTemplateUnreadable});
    // The template could not be decoded, so the points save has to carry its raw JSON and the
    // method beside it through unchanged.
    store.save("t", {{L::N, {0.3, 0.4}}}, {}, std::nullopt, {});
    EXPECT_EQ(stored("t")["template"], (nlohmann::json{{"id", "broken"}}));
    EXPECT_EQ(stored("t")["method"], "steiner");

    const OrtoCephTemplate templ{core::Uuid::random(), "Мой", {"S"}, {{"Steiner", "SNA", 82.0, 2.0, std::nullopt, false}}};
    ASSERT_TRUE(store.saveSelection(OrtoCephSelection{templ}, "t", {}));
    // A saved template replaces the unreadable one and takes the method out, leaving one analysis
    // in the file.
    EXPECT_FALSE(stored("t").contains("method"));
    EXPECT_EQ(store.loadSelection("t"), OrtoCephSelection{templ});
    EXPECT_EQ(store.load("t").points, (CephPoints{{L::N, {0.3, 0.4}}}));

    // A template beside a method wins; a method naming no analysis is none.
    put("both", R"({"version":2,"context":{"axis":"lateral","yawDeg":0,"rollDeg":0,"slabMM":0},"points":{},)"
                R"("method":"Steiner","template":)" + encodeOrtoCephTemplate(templ)->dump() + "}");
    EXPECT_EQ(store.loadSelection("both"), OrtoCephSelection{templ});
    put("m", R"({"version":2,"context":{"axis":"lateral","yawDeg":0,"rollDeg":0,"slabMM":0},"points":{},"method":"Steiner"})");
    EXPECT_FALSE(store.loadSelection("m"));

    // The older form keeps its codes, unknown ones included, through an analysis save.
    put("old", R"({"S":[1,2],"Zz":[3]})");
    // The frontal context passed here is not written: the file already holds markup, which keeps
    // its lateral context.
    ASSERT_TRUE(store.saveSelection(OrtoCephSelection{OrtoCephMethod::kim}, "old", {"frontal", 1, 2, 3}));
    EXPECT_EQ(stored("old")["points"]["Zz"], nlohmann::json::array({3}));
    EXPECT_EQ(stored("old")["context"]["axis"], "lateral");
}

TEST_F(CephPointsStoreTest, LengthEntriesThatDoNotFitAreSkipped)
{
    // A length needs exactly four numbers, and an unknown tooth such as X9 is skipped. U1 is
    // accepted with a scale alone, and its angle stays unset.
    put("l", R"({"version":2,"context":{"axis":"lateral","yawDeg":0,"rollDeg":0,"slabMM":0},"points":{},)"
             R"("lengths":[[0,0,10,10],[1,2,3],[1,2,3,4,5]],"teeth":{"U1":{"scale":0.7},"X9":{"scale":1}}})");
    EXPECT_EQ(store.loadLengths("l"), (std::vector<CephLengthSegment>{{{0, 0}, {10, 10}}}));
    const auto teeth = store.loadTeeth("l");
    ASSERT_EQ(teeth.size(), 1u);
    EXPECT_EQ(teeth.at(Tooth::upperIncisor).scale, 0.7);
    EXPECT_FALSE(teeth.at(Tooth::upperIncisor).distalAngle);
}

TEST_F(CephPointsStoreTest, DamagedFileIsReadFromItsBackupAndSetAsideBeforeTheNextWrite)
{
    // A fixed clock makes the suffix of the set-aside file predictable.
    store.setClock([] { return std::int64_t{1700000000}; });
    store.saveScreen("study/1", {{}, {{L::S, {0.2, 0.2}}}, std::nullopt, {}, {{{0, 0}, {1, 1}}}, {}});
    // This second save moves the first version into the backup. The backup therefore holds S at
    // (0.2, 0.2) and the length, and those are the values expected after the damage.
    store.save("study/1", {{L::S, {0.1, 0.1}}}, {}, std::nullopt, {});
    put("study/1", "{ damaged");

    const auto loaded = store.load("study/1");
    EXPECT_EQ(loaded.points, (CephPoints{{L::S, {0.2, 0.2}}}));
    ASSERT_EQ(notices.waiting().size(), 1u);
    EXPECT_NE(notices.waiting()[0].find("резервной копии"), std::string::npos);
    // Nothing is written by the damaged file's refusal: the analysis save leaves it.
    EXPECT_FALSE(store.saveSelection(OrtoCephSelection{OrtoCephMethod::kim}, "study/1", {}));
    EXPECT_EQ(quor::test::TempDir::read(file("study/1")), "{ damaged");

    store.save("study/1", {{L::N, {0.5, 0.5}}}, {}, std::nullopt, {});
    const fs::path damaged = fs::path(file("study/1")).concat(".damaged-1700000000");
    EXPECT_EQ(quor::test::TempDir::read(damaged), "{ damaged");
    const fs::path backup = fs::path(file("study/1")).concat(".backup");
    // The damaged bytes must not rotate into the backup, or the last readable version would be
    // lost.
    EXPECT_NE(quor::test::TempDir::read(backup), "{ damaged");
    EXPECT_EQ(store.load("study/1").points, (CephPoints{{L::N, {0.5, 0.5}}}));
    // The segments of the backup's version are kept by the points save.
    EXPECT_EQ(store.loadLengths("study/1").size(), 1u);
}

TEST_F(CephPointsStoreTest, RemovingTakesTheBackupToo)
{
    put("r", R"({"S":[1,2]})");
    EXPECT_TRUE(store.removeMarkup("r"));
    EXPECT_FALSE(fs::exists(file("r")));
    store.save("r", {{L::S, {0.1, 0.1}}}, {}, std::nullopt, {});
    // The file was removed above, so it takes a second save to have an earlier version to back up.
    store.save("r", {{L::S, {0.2, 0.1}}}, {}, std::nullopt, {});
    ASSERT_TRUE(fs::exists(fs::path(file("r")).concat(".backup")));
    EXPECT_TRUE(store.removeMarkup("r"));
    EXPECT_FALSE(fs::exists(fs::path(file("r")).concat(".backup")));
    // Removing a key that was never stored counts as success.
    EXPECT_TRUE(store.removeMarkup("never"));
}

TEST_F(CephPointsStoreTest, NumbersJsonCannotCarryAreNotWritten)
{
    // JSON has no NaN, so the whole save is refused and reported, and no file appears.
    store.save("n", {{L::S, {std::numeric_limits<double>::quiet_NaN(), 0.1}}}, {}, std::nullopt, {});
    EXPECT_FALSE(fs::exists(file("n")));
    EXPECT_EQ(notices.waiting(),
              std::vector<std::string>{"Точки CephView не сохранены. Проверьте свободное место и доступ к диску."});
}

} // namespace
} // namespace quor::ceph
