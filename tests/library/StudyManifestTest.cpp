// SPDX-License-Identifier: LicenseRef-Quor
#include "library/StudyManifest.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quor::library {
namespace {

namespace fs = std::filesystem;

// Shared starting card for the encode, merge and disk tests. It holds values that must survive
// unchanged: spaces around the ID, Cyrillic text, an empty description, a negative series number
// (-2) and a slice count of 0.
StudyManifest sample()
{
    StudyManifest manifest;
    manifest.patientID = " 123 ";
    manifest.patientName = "Иванов^Иван";
    manifest.studyUID = "1.2.3.4";
    manifest.studyDate = "20240315";
    manifest.studyDescription = "КЛКТ";
    manifest.series = {{"1.2.3.4.1", "Аксиальная", "CT", 1, 450}, {"1.2.3.4.2", "", "CT", -2, 0}};
    return manifest;
}

TEST(StudyManifestTest, EncodeDecodeRoundTripAndEmptySeries)
{
    const StudyManifest manifest = sample();
    // A failed decode gives an empty result, which never equals a manifest, so this one comparison
    // covers both parsing and field equality.
    EXPECT_EQ(StudyManifest::decode(manifest.encode()), manifest);
    StudyManifest empty = manifest;
    empty.series.clear();
    // With no series the key is still written, as an empty array.
    EXPECT_NE(empty.encode().find("\"series\":[]"), std::string::npos);
    EXPECT_EQ(StudyManifest::decode(empty.encode()), empty);
    // Keys in any order, with extra keys that are ignored.
    const auto other = StudyManifest::decode(
        R"({"series":[{"sliceCount":3,"seriesNumber":2,"modality":"CT","description":"","uid":"9","extra":1}],
            "studyDescription":"","studyDate":"","studyUID":"5","patientName":"","patientID":"","tool":"x"})");
    // Stops the test here on a failed decode, since the lines below dereference the result.
    ASSERT_TRUE(other);
    EXPECT_EQ(other->series.at(0).sliceCount, 3);
    EXPECT_EQ(other->readWarning, "");
    // Unknown keys are dropped on decode, so re-encoding a card does not carry them forward.
    EXPECT_EQ(other->encode().find("tool"), std::string::npos);
    EXPECT_EQ(other->encode().find("extra"), std::string::npos);

    // The note about files a copy lacks travels with the card; a card without it is whole.
    StudyManifest shortCopy = sample();
    shortCopy.readWarning = "Часть файлов снимка не прочитана (2). Файл повреждён.";
    EXPECT_EQ(StudyManifest::decode(shortCopy.encode()), shortCopy);
    // An empty readWarning is left out of the text altogether, and decode turns the absent key
    // back into an empty string.
    EXPECT_EQ(sample().encode().find("readWarning"), std::string::npos);
}

TEST(StudyManifestTest, DecodeRejectsWholeFileOnAnyBadField)
{
    // One bad value anywhere rejects the whole card, even inside a single series. The cases cover
    // a wrong top level, missing keys, null, wrong types, a fraction (1.5) and
    // 18446744073709551615, which is too big for a signed 64-bit integer. The optional readWarning
    // must still be a string when present.
    const char* cases[] = {
        "",
        "[]",
        R"({"patientID":"","patientName":"","studyUID":"1","studyDate":"","series":[]})",
        R"({"patientID":null,"patientName":"","studyUID":"1","studyDate":"","studyDescription":"","series":[]})",
        R"({"patientID":"","patientName":"","studyUID":1,"studyDate":"","studyDescription":"","series":[]})",
        R"({"patientID":"","patientName":"","studyUID":"1","studyDate":"","studyDescription":"","series":{}})",
        R"({"patientID":"","patientName":"","studyUID":"1","studyDate":"","studyDescription":"",
            "series":[{"uid":"1","description":"","modality":"CT","seriesNumber":"1","sliceCount":3}]})",
        R"({"patientID":"","patientName":"","studyUID":"1","studyDate":"","studyDescription":"",
            "series":[{"uid":"1","description":"","modality":"CT","seriesNumber":1}]})",
        R"({"patientID":"","patientName":"","studyUID":"1","studyDate":"","studyDescription":"",
            "series":[{"uid":"1","description":"","modality":"CT","seriesNumber":1.5,"sliceCount":3}]})",
        R"({"patientID":"","patientName":"","studyUID":"1","studyDate":"","studyDescription":"",
            "series":[{"uid":"1","description":"","modality":"CT","seriesNumber":1,"sliceCount":18446744073709551615}]})",
        // Negative and absurd slice counts.
        R"({"patientID":"","patientName":"","studyUID":"1","studyDate":"","studyDescription":"",
            "series":[{"uid":"1","description":"","modality":"CT","seriesNumber":1,"sliceCount":-1}]})",
        R"({"patientID":"","patientName":"","studyUID":"1","studyDate":"","studyDescription":"",
            "series":[{"uid":"1","description":"","modality":"CT","seriesNumber":1,"sliceCount":1000001}]})",
        R"({"patientID":"","patientName":"","studyUID":"1","studyDate":"","studyDescription":"","series":[],
            "readWarning":5})",
    };
    // The text is streamed so that a failure shows which case was accepted; the loop then goes on
    // to the rest.
    for (const char* text : cases)
        EXPECT_FALSE(StudyManifest::decode(text)) << text;
}

TEST(StudyManifestTest, MergeAppendsOnlyNewSeriesAndKeepsStoredFields)
{
    StudyManifest stored = sample();
    StudyManifest scanned = sample();
    scanned.patientName = "Другой";
    scanned.series = {{"1.2.3.4.2", "изменено", "MR", 9, 9}, {"1.2.3.4.3", "новая", "CT", 3, 10}};
    // Series are matched by uid alone. "1.2.3.4.2" is already stored, so its changed fields are
    // ignored; only "1.2.3.4.3" is appended, giving a return value of 1 and three series in total.
    EXPECT_EQ(stored.mergeSeries(scanned), 1u);
    EXPECT_EQ(stored.patientName, "Иванов^Иван");
    ASSERT_EQ(stored.series.size(), 3u);
    // An empty stored description counts as stored too: the scanned text does not fill it in.
    EXPECT_EQ(stored.series[1].description, "");
    EXPECT_EQ(stored.series[2].uid, "1.2.3.4.3");
    // Repeating the same merge adds nothing, so it can be run again without creating duplicates.
    EXPECT_EQ(stored.mergeSeries(scanned), 0u);

    // Added series that lost files at their scan bring the note along; an older note stays.
    scanned.series.push_back({"1.2.3.4.4", "", "CT", 4, 8});
    scanned.readWarning = "Часть файлов снимка не прочитана (1).";
    // Of the three scanned series only "1.2.3.4.4" is new by now. The stored note was empty, so
    // the scanned one is taken over.
    EXPECT_EQ(stored.mergeSeries(scanned), 1u);
    EXPECT_EQ(stored.readWarning, scanned.readWarning);
    scanned.series.push_back({"1.2.3.4.5", "", "CT", 5, 8});
    scanned.readWarning = "другое";
    EXPECT_EQ(stored.mergeSeries(scanned), 1u);
    EXPECT_EQ(stored.readWarning, "Часть файлов снимка не прочитана (1).");
}

TEST(StudyManifestTest, WriteKeepsBackupAndReadRestoresItWhenDamaged)
{
    quor::test::TempDir dir;
    // A folder without a card gives an empty result.
    EXPECT_FALSE(StudyManifest::read(dir.path()));
    StudyManifest first = sample();
    ASSERT_TRUE(first.write(dir.path()));
    StudyManifest second = first;
    second.series.push_back({"1.2.3.4.9", "", "CT", 9, 1});
    // The second write finds a valid card in place and keeps it as the backup, so the backup is
    // one version behind.
    ASSERT_TRUE(second.write(dir.path()));
    EXPECT_EQ(StudyManifest::read(dir.path()), second);
    EXPECT_EQ(StudyManifest::decode(quor::test::TempDir::read(dir / "study.json.backup")), first);

    // Valid JSON of the wrong shape counts as damaged too: set aside, backup back in place.
    dir.write("study.json", R"({"patientID":1})");
    // Reading can change the folder: the damaged card is renamed and the backup's content is
    // returned.
    EXPECT_EQ(StudyManifest::read(dir.path()), first);
    EXPECT_EQ(StudyManifest::read(dir.path()), first); // restored on disk, not only in memory
    int damaged = 0;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        damaged += entry.path().filename().string().starts_with("study.json.damaged-") ? 1 : 0;
    // Exactly one, because the second read found a good card and had nothing to set aside.
    EXPECT_EQ(damaged, 1);

    // Writing over a card of the wrong shape never copies it over the good backup.
    dir.write("study.json", R"({"patientID":2})");
    ASSERT_TRUE(second.write(dir.path()));
    // The card being replaced was damaged, so the backup still holds the first version, not the
    // damaged text.
    EXPECT_EQ(StudyManifest::decode(quor::test::TempDir::read(dir / "study.json.backup")), first);
    EXPECT_EQ(StudyManifest::read(dir.path()), second);

    fs::remove(dir / "study.json.backup");
    dir.write("study.json", "{broken");
    // With the backup gone there is nothing to fall back on, so a damaged card gives an empty
    // result.
    EXPECT_FALSE(StudyManifest::read(dir.path()));

    quor::test::TempDir other;
    fs::create_directories(other / "study.json"); // a folder of that name is no record
    EXPECT_FALSE(StudyManifest::read(other.path()));
}

// A card past the size limit is damage, not something to parse; a pipe in its
// place is refused without waiting for a writer.
TEST(StudyManifestTest, OversizedCardsAndPipesAreNotRead)
{
    quor::test::TempDir dir;
    ASSERT_TRUE(sample().write(dir.path()));
    ASSERT_TRUE(sample().write(dir.path())); // the backup now holds the sample
    // The spaces plus two brackets make the file two bytes longer than maxFileBytes.
    dir.write("study.json", "[" + std::string(StudyManifest::maxFileBytes, ' ') + "]");
    EXPECT_EQ(StudyManifest::read(dir.path()), sample());
    // The small size shows that the restored card has replaced the oversized one on disk.
    EXPECT_LT(fs::file_size(dir / "study.json"), 4096u);

    quor::test::TempDir piped;
    // A plain blocking open of a pipe for reading waits for a writer. None exists here, so such a
    // read would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((piped / "study.json").c_str(), 0600), 0);
    EXPECT_FALSE(StudyManifest::read(piped.path()));
    // Unlike a damaged card, the pipe is left where it was, not renamed.
    EXPECT_TRUE(fs::is_fifo(piped / "study.json"));
    // hasCard reports that something occupies the card's name, even when read returns nothing, so
    // true does not promise a readable card.
    EXPECT_TRUE(StudyManifest::hasCard(piped.path()));
}

TEST(StudyManifestTest, ManifestFileNamesAreRecognised)
{
    for (const char* name : {"study.json", "study.json.backup", "study.json.damaged-1700000000",
                             ".study.json.tmp-8D4A9C1E-5B7F-4E2A-9C3D-1F2E3D4C5B6A"})
        EXPECT_TRUE(StudyManifest::isManifestFileName(name)) << name;
    // Near misses: a prefix before the name, a character after it, and a leading dot alone are not
    // enough to match.
    for (const char* name : {"00000_study.json", "study.json2", "IM0001", ".hidden"})
        EXPECT_FALSE(StudyManifest::isManifestFileName(name)) << name;
}

} // namespace
} // namespace quor::library
