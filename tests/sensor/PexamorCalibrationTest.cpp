// SPDX-License-Identifier: LicenseRef-Quor
#include "sensor/PexamorCalibration.h"

#include "SensorFixtures.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sys/stat.h>

namespace quor::sensor {
namespace {

using namespace test;
using CalibrationKind = PexamorCalibrationError::Kind;
using quor::test::ZipBuilder;

// Copies by length, not up to a terminator, so the zero bytes that fill binary tables and archives
// survive the trip through std::string.
std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Builds an archive of four entries, with the serial in the names of both device entries. The
// defaults give an archive that loads and supports a test capture, so a test changes just the
// argument it is about. The tables are packed as given, without a check, which lets a case pass in
// damaged ones.
std::vector<std::uint8_t> archiveWith(const std::string& tables, const std::string& aec = "0",
                                      const std::string& params = "", const std::string& serial = kSerial)
{
    return bytesOf(ZipBuilder()
                       .add("Calibration.dat", tables)
                       .add("DeviceAEC_" + serial + ".dat", aec)
                       .add("DeviceParams_" + serial + ".dat", params)
                       .add("readme.txt", "ignored")
                       .build());
}

// Overwrites one gain in place. The gains start after two 4-byte header words, so index 60,000
// lands at byte 240,008. Nothing is range-checked here: the tables must already reach past that
// gain.
void putFloat(std::string& tables, std::size_t index, float value)
{
    // Working on the bit pattern keeps values such as -0 and NaN exactly as the caller passed
    // them.
    const auto bits = std::bit_cast<std::uint32_t>(value);
    std::memcpy(tables.data() + 8 + 4 * index, &bits, 4);
}

TEST(PexamorCalibration, LoadsTablesProfileAndSerial)
{
    // The list arguments are defective pixels, rows and columns, in that order. Each list gets
    // different contents, so lists read in the wrong order would show up below.
    const auto calibration = PexamorCalibration::load(archiveWith(calibrationTables(1.5f, {7, 3}, {5}, {0, 287})), kSerial);
    ASSERT_TRUE(calibration.has_value()) << calibration.error().text;
    EXPECT_EQ(calibration->detectorSerial, kSerial);
    EXPECT_EQ(calibration->gains.size(), kFrameSamples);
    // Index 121,823 is the last gain of a 423 × 288 frame, so this also checks that the gain table
    // is read to its end.
    EXPECT_FLOAT_EQ(calibration->gains[121'823], 1.5f);
    // The pixels were given as 7, 3 and come back as 7, 3: loading keeps the order of the list and
    // does not sort it.
    EXPECT_EQ(calibration->defectivePixels, (std::vector<int>{7, 3}));
    EXPECT_EQ(calibration->defectiveRows, (std::vector<int>{5}));
    EXPECT_EQ(calibration->defectiveColumns, (std::vector<int>{0, 287}));
    EXPECT_TRUE(calibration->supportsTestCapture);
}

// An unsuitable profile is not a load failure: all five archives load, and only
// supportsTestCapture differs.
TEST(PexamorCalibration, CaptureProfileNeedsAecZeroAndNoParameters)
{
    struct Case {
        std::string aec, params;
        bool supported;
    };
    // The AEC text has to be exactly "0". A trailing line break or an empty entry already turns
    // the support off, so the text must not be trimmed before it is compared.
    for (const auto& c : std::vector<Case>{{"0", "", true}, {"0\n", "", false}, {"1", "", false}, {"0", "x", false},
                                           {"", "", false}}) {
        const auto calibration = PexamorCalibration::load(archiveWith(calibrationTables(1.0f), c.aec, c.params), kSerial);
        ASSERT_TRUE(calibration.has_value()) << c.aec;
        EXPECT_EQ(calibration->supportsTestCapture, c.supported) << "AEC '" << c.aec << "' params '" << c.params << "'";
    }
}

TEST(PexamorCalibration, ArchiveFailuresCarryTheirSentences)
{
    const std::string good = calibrationTables(1.0f);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> archive;
        CalibrationKind kind;
        std::string text;
    };
    // The cases also fix the order of the checks. With a foreign serial and broken tables the
    // serial mismatch is reported, so the entry names are judged before the tables are parsed. An
    // entry inside a folder does not count as Calibration.dat, and an absent parameters entry is a
    // failure although an empty one is accepted.
    const std::vector<Case> cases = {
        {"tables in a folder",
         bytesOf(ZipBuilder()
                     .add("Z1/Calibration.dat", good)
                     .add("DeviceAEC_" + kSerial + ".dat", "0")
                     .add("DeviceParams_" + kSerial + ".dat", "")
                     .build()),
         CalibrationKind::missingCalibration, "В архиве нет Calibration.dat."},
        {"other serial, damaged tables", archiveWith("broken", "0", "", "FFFFFFFFFFFFFFFFFFFFFFFF"), CalibrationKind::serialMismatch,
         "В архиве нет файлов калибровки с серийным номером этого датчика."},
        {"no parameters entry",
         bytesOf(ZipBuilder().add("Calibration.dat", good).add("DeviceAEC_" + kSerial + ".dat", "0").build()),
         CalibrationKind::serialMismatch, "В архиве нет файлов калибровки с серийным номером этого датчика."},
        {"lower-case serial", archiveWith(good, "0", "", "0123456789abcdef01234567"), CalibrationKind::serialMismatch,
         "В архиве нет файлов калибровки с серийным номером этого датчика."},
        {"bad tables", archiveWith(good + "x"), CalibrationKind::unsupportedLayout,
         "Формат Calibration.dat отличается от проверенного формата Z1."},
    };
    for (const auto& c : cases) {
        const auto result = PexamorCalibration::load(c.archive, kSerial);
        // error() may be called only when there is no value, so the test has to stop here instead
        // of carrying on after an unexpected success.
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().kind, c.kind) << c.name;
        EXPECT_EQ(result.error().text, c.text) << c.name;
    }
    // For input that is no archive at all only the kind is fixed; the sentence just has to be
    // there.
    const auto notZip = PexamorCalibration::load(bytesOf("not an archive"), kSerial);
    ASSERT_FALSE(notZip.has_value());
    EXPECT_EQ(notZip.error().kind, CalibrationKind::zip);
    EXPECT_FALSE(notZip.error().text.empty());
}

TEST(PexamorCalibration, TableChecks)
{
    // Replaces the two header words and leaves the length alone, so a refusal can come only from
    // the tag or the gain count.
    const auto withTag = [](std::uint32_t tag, std::uint32_t count) {
        std::string t = calibrationTables(1.0f);
        std::memcpy(t.data(), &tag, 4);
        std::memcpy(t.data() + 4, &count, 4);
        return t;
    };
    // Changes one gain in the middle of the table, so a check of just the first or last gains
    // would not pass these cases.
    const auto withGain = [](float gain) {
        std::string t = calibrationTables(1.0f);
        putFloat(t, 60'000, gain);
        return t;
    };
    // One entry more than the frame has samples. Each index is 0 and thus in range; the list has
    // to be refused for its length, as a layout fault and not as a bad coefficient.
    std::vector<std::uint32_t> allPixels(121'825, 0);
    struct Case {
        const char* name;
        std::string tables;
        std::optional<CalibrationKind> failure;
    };
    // With empty lists the size is 8 header bytes + 4 × 121,824 gain bytes + three 4-byte list
    // counts = 487,316, and the file has to end exactly there. Sizes and counts that do not fit
    // are layout faults; values out of range are coefficient faults. Indices start at 0, so
    // 121,823, 422 and 287 are the last valid pixel, row and column. A gain of -0 passes because
    // it compares equal to zero.
    const std::vector<Case> cases = {
        {"empty lists, 487,316 bytes", calibrationTables(1.0f), std::nullopt},
        {"one byte more", calibrationTables(1.0f) + '\0', CalibrationKind::unsupportedLayout},
        {"one byte less", calibrationTables(1.0f).substr(0, 487'315), CalibrationKind::unsupportedLayout},
        {"other tag", withTag(0xFFFF'FFFFu, 121'824), CalibrationKind::unsupportedLayout},
        {"other gain count", withTag(0xFFFF'FFFEu, 121'823), CalibrationKind::unsupportedLayout},
        {"gain -0", withGain(-0.0f), std::nullopt},
        {"gain -0.0001", withGain(-0.0001f), CalibrationKind::invalidCoefficients},
        {"gain infinite", withGain(std::numeric_limits<float>::infinity()), CalibrationKind::invalidCoefficients},
        {"gain NaN", withGain(std::numeric_limits<float>::quiet_NaN()), CalibrationKind::invalidCoefficients},
        {"121,825 pixels", calibrationTables(1.0f, allPixels), CalibrationKind::unsupportedLayout},
        {"pixel 121,824", calibrationTables(1.0f, {121'824}), CalibrationKind::invalidCoefficients},
        {"row 423", calibrationTables(1.0f, {}, {423}), CalibrationKind::invalidCoefficients},
        {"row 5 twice", calibrationTables(1.0f, {}, {5, 6, 5}), CalibrationKind::invalidCoefficients},
        {"column 288", calibrationTables(1.0f, {}, {}, {288}), CalibrationKind::invalidCoefficients},
        {"all valid lists", calibrationTables(1.0f, {121'823, 0}, {422, 0}, {287, 1}), std::nullopt},
        {"row count past the end", calibrationTables(1.0f, {}, {1, 2}).substr(0, 487'316 + 4), CalibrationKind::unsupportedLayout},
        {"column list missing", calibrationTables(1.0f).substr(0, 487'312), CalibrationKind::unsupportedLayout},
    };
    for (const auto& c : cases) {
        const auto parsed = PexamorCalibration::parseCalibrationFile(bytesOf(c.tables));
        // The valid cases leave the loop here, because the checks below read error(), which exists
        // only after a refusal.
        if (!c.failure) {
            EXPECT_TRUE(parsed.has_value()) << c.name;
            continue;
        }
        ASSERT_FALSE(parsed.has_value()) << c.name;
        EXPECT_EQ(parsed.error().kind, *c.failure) << c.name;
    }
}

TEST(PexamorCalibration, FuzzedTablesAreRefusedOrWithinBounds)
{
    // The fixed seed makes each run damage the same bytes, so a failing round can be repeated.
    std::mt19937 random(105);
    // The base has six list entries, which makes 487,340 bytes: the lists with their counts take
    // up just the last 36.
    const std::string base = calibrationTables(2.0f, {1, 2, 3}, {4, 5}, {6});
    for (int round = 0; round < 300; ++round) {
        std::string tables = base;
        // Evenly spread damage would nearly always hit a gain. Here about a third of the hits fall
        // anywhere, a third in the 8 header bytes and a third from byte 487,304 on, where the
        // lists begin.
        for (int f = 0; f < 4; ++f) {
            // Damage the header and the lists most of the time, a gain sometimes.
            const std::size_t at = random() % 3 == 0 ? random() % tables.size()
                                                     : (random() % 2 ? random() % 8 : 487'304 + random() % (tables.size() - 487'304));
            tables[at] = static_cast<char>(random());
        }
        // In about a quarter of the rounds the length changes too, from 0 up to 7 bytes more than
        // before, with zeros as filling. This has to follow the damage loop: that loop takes a
        // remainder by tables.size() - 487,304, which would be zero or wrap around for shortened
        // tables.
        if (random() % 4 == 0)
            tables.resize(random() % (tables.size() + 8), '\0');
        const auto parsed = PexamorCalibration::parseCalibrationFile(bytesOf(tables));
        // A refusal is a fine outcome for damaged tables. The checks below are for those that
        // still parse.
        if (!parsed)
            continue;
        // Accepted tables must bring the full set of gains and only indices inside the frame,
        // since later steps use them to address samples.
        EXPECT_EQ(parsed->gains.size(), kFrameSamples);
        for (const int p : parsed->defectivePixels)
            EXPECT_TRUE(p >= 0 && p < 121'824);
        for (const int r : parsed->defectiveRows)
            EXPECT_TRUE(r >= 0 && r < 423);
        for (const int c : parsed->defectiveColumns)
            EXPECT_TRUE(c >= 0 && c < 288);
    }
}

// Gives each test a folder of its own under the system's temporary folder and deletes it
// afterwards, so no test sees the files of another.
class PexamorCalibrationFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time out of each other's
        // folders.
        m_folder = std::filesystem::temp_directory_path() / ("quor-calibration-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
    }
    // Removes whatever a test has put in the folder, including nested folders and the pipe.
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    // Writes a file of exactly the given size, filled with 'z', and returns its path. The size is
    // part of the name, so files of different sizes can exist side by side.
    std::filesystem::path fileOf(std::size_t size)
    {
        const auto path = m_folder / ("archive-" + std::to_string(size));
        // The stream is a temporary that closes at the end of this statement, so the content is
        // written out before the path is handed back.
        std::ofstream(path, std::ios::binary) << std::string(size, 'z');
        return path;
    }
    std::filesystem::path m_folder;
};

TEST_F(PexamorCalibrationFile, ReadsUpToFourMebibytesAndRefusesMore)
{
    // 4 × 1,024 × 1,024 = 4,194,304 bytes is the largest size accepted; the file further down is
    // one byte longer.
    const auto atLimit = PexamorCalibration::readArchive(fileOf(4'194'304));
    ASSERT_TRUE(atLimit.has_value());
    EXPECT_EQ(atLimit->size(), 4'194'304u);
    // The last byte shows that the file was read to its end and not just given a buffer of the
    // right size.
    EXPECT_EQ((*atLimit)[4'194'303], 'z');
    // An empty file is read successfully as an empty archive. Refusing it is left to the loading
    // step.
    EXPECT_TRUE(PexamorCalibration::readArchive(fileOf(0)).value().empty());

    const auto above = PexamorCalibration::readArchive(fileOf(4'194'305));
    ASSERT_FALSE(above.has_value());
    EXPECT_EQ(above.error(), PexamorCalibrationError::of(CalibrationKind::archiveTooLarge));
    EXPECT_EQ(above.error().text, "Выберите заводской файл Calibration.zip.");
}

TEST_F(PexamorCalibrationFile, RefusesFoldersPipesMissingFilesAndCancelledReads)
{
    // Opening a pipe for reading normally blocks until somebody opens it for writing. Nobody does
    // here, so a plain blocking open would hang this test.
    const auto fifo = m_folder / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A folder and a pipe get the same kind of error as an oversized file, unlike a missing file,
    // which is reported as a file error.
    for (const auto& path : {m_folder, fifo}) {
        const auto result = PexamorCalibration::readArchive(path);
        ASSERT_FALSE(result.has_value()) << path;
        EXPECT_EQ(result.error().kind, CalibrationKind::archiveTooLarge) << path;
    }
    const auto missing = PexamorCalibration::readArchive(m_folder / "none.zip");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, CalibrationKind::file);
    // Only the start of the sentence is fixed; what follows the colon is not compared.
    EXPECT_TRUE(missing.error().text.starts_with("Не удалось прочитать файл калибровки: ")) << missing.error().text;

    // The stop is requested before the call and the file is small and readable, so nothing but the
    // token can be the cause of the failure.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(PexamorCalibration::readArchive(fileOf(10), stop.get_token()).error().kind, CalibrationKind::cancelled);
}

TEST_F(PexamorCalibrationFile, StoredArchiveNamesNeedAnUpperCaseHexSerial)
{
    // The serial becomes part of a file name, which is why it is checked so strictly: one
    // character too few or too many, a lower-case letter, a G or a path separator leaves it
    // without a path.
    for (const auto& [serial, valid] : std::vector<std::pair<std::string, bool>>{
             {kSerial, true}, {"0123456789abcdef01234567", false}, {kSerial.substr(1), false}, {kSerial + "0", false},
             {"0123456789ABCDEF0123456G", false}, {"../456789ABCDEF0123456789", false}}) {
        const auto path = PexamorCalibration::storedArchivePath(serial, m_folder);
        EXPECT_EQ(path.has_value(), valid) << serial;
        if (path) {
            EXPECT_EQ(*path, m_folder / ("Calibration-" + serial + ".zip"));
        }
    }
}

TEST_F(PexamorCalibrationFile, ArchiveAndModelLookupPreferTheStoredCopies)
{
    const auto data = m_folder / "data";
    const auto bundle = m_folder / "bundle";
    std::filesystem::create_directories(bundle);
    // Finding no archive is a success with an empty optional. The data folder does not exist yet,
    // and the lookup has to cope with that as well.
    EXPECT_FALSE(PexamorCalibration::archivePath(kSerial, data, bundle).value().has_value());
    EXPECT_FALSE(PexamorCalibration::modelPath(data, bundle).has_value());
    // One byte is enough for these files, because the lookup goes by their presence and not by
    // their content.
    std::ofstream(bundle / "Calibration.zip") << "z";
    std::ofstream(bundle / "CAI.mdl") << "m";
    EXPECT_EQ(PexamorCalibration::archivePath(kSerial, data, bundle).value(), bundle / "Calibration.zip");
    EXPECT_EQ(PexamorCalibration::modelPath(data, bundle), bundle / "CAI.mdl");
    // From here on both places hold a copy, so the next two checks show which one wins. Note the
    // names: the stored archive carries the serial, the bundled one does not.
    std::filesystem::create_directories(data);
    std::ofstream(data / ("Calibration-" + kSerial + ".zip")) << "z";
    std::ofstream(data / "CAI.mdl") << "m";
    EXPECT_EQ(PexamorCalibration::archivePath(kSerial, data, bundle).value(), data / ("Calibration-" + kSerial + ".zip"));
    EXPECT_EQ(PexamorCalibration::modelPath(data, bundle), data / "CAI.mdl");
    // A malformed serial is an error, in contrast to the empty optional for an archive that was
    // not found.
    EXPECT_FALSE(PexamorCalibration::archivePath("bad", data, bundle).has_value());
}

TEST_F(PexamorCalibrationFile, ImportStoresTheArchiveOnlyAfterALoad)
{
    // Neither of the two nested folders exists, so the import has to create them.
    const auto data = m_folder / "data" / "XRay";
    const auto picked = m_folder / "picked.zip";
    const auto archive = archiveWith(calibrationTables(1.0f));
    std::ofstream(picked, std::ios::binary).write(reinterpret_cast<const char*>(archive.data()),
                                                  static_cast<std::streamsize>(archive.size()));
    const auto target = data / ("Calibration-" + kSerial + ".zip");

    // The refused imports have to run first: once the good import has stored the target, its
    // absence can no longer be checked.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(PexamorCalibration::importArchive(picked, kSerial, data, stop.get_token()).error().kind, CalibrationKind::cancelled);
    EXPECT_EQ(PexamorCalibration::importArchive(picked, "FFFFFFFFFFFFFFFFFFFFFFFF", data).error().kind, CalibrationKind::serialMismatch);
    EXPECT_FALSE(std::filesystem::exists(target));

    const auto imported = PexamorCalibration::importArchive(picked, kSerial, data);
    ASSERT_TRUE(imported.has_value()) << imported.error().text;
    EXPECT_TRUE(imported->supportsTestCapture);
    const auto stored = PexamorCalibration::readArchive(target);
    ASSERT_TRUE(stored.has_value());
    // The stored file is the picked archive byte for byte, not one packed anew from the parsed
    // tables.
    EXPECT_EQ(*stored, archive);
}

// A calibration with unit gains over a frame of equal counts.
PexamorCalibration flatCalibration(std::vector<int> defects = {})
{
    // The serial and the row and column lists stay empty; prepare() needs none of them.
    PexamorCalibration calibration;
    calibration.gains.assign(kFrameSamples, 1.0f);
    calibration.defectivePixels = std::move(defects);
    return calibration;
}

PexamorRawFrame flatFrame(std::uint16_t count = 1'000) { return {std::vector<std::uint16_t>(kFrameSamples, count)}; }

// Counts the mask entries that are exactly 1, the value that marks a sample for repair.
std::size_t flagged(const PexamorPreparedFrame& prepared)
{
    return static_cast<std::size_t>(std::count(prepared.repairMask.begin(), prepared.repairMask.end(), 1));
}

TEST(PexamorCalibrationPrepare, GainsAndNeighbourhoodOutliers)
{
    PexamorCalibration calibration = flatCalibration();
    // 1,000 counts × a gain of 2 = 2,000, next to neighbours that stay at 1,000.
    calibration.gains[5] = 2.0f;
    const auto flat = calibration.prepare(flatFrame());
    ASSERT_TRUE(flat.has_value());
    EXPECT_FLOAT_EQ(flat->values[5], 2'000.0f);
    EXPECT_FLOAT_EQ(flat->values[6], 1'000.0f);
    // Sample 5 differs from an otherwise equal neighbourhood: it alone is flagged.
    EXPECT_EQ(flagged(*flat), 1u);
    EXPECT_EQ(flat->repairMask[5], 1);

    // In an entirely even frame no sample deviates from its neighbours, and the outlier test must
    // not flag any of them for lack of spread.
    const auto even = flatCalibration().prepare(flatFrame());
    EXPECT_EQ(flagged(*even), 0u);
}

TEST(PexamorCalibrationPrepare, SaturationIsDroppedAboveOnePercent)
{
    // 24 blocks of 7 × 7 saturated samples whose 3 × 3 centres no outlier test can flag
    // (their whole neighbourhood is equally saturated), plus single ones to reach the count.
    for (const std::size_t saturated : {1'218u, 1'219u}) {
        // One percent of 121,824 samples is 1,218.24, so 1,218 saturated samples are still within
        // the limit and 1,219 are above it.
        PexamorRawFrame raw = flatFrame();
        std::vector<std::size_t> centres;
        std::size_t placed = 0;
        for (std::size_t b = 0; b < 24; ++b) {
            // Places the blocks in six rows of four, 10 lines and 60 columns apart, so that they
            // never touch.
            const std::size_t top = 10 + (b / 4) * 10, left = 10 + (b % 4) * 60;
            for (std::size_t y = 0; y < 7; ++y)
                for (std::size_t x = 0; x < 7; ++x, ++placed) {
                    raw.pixels[(top + y) * 288 + left + x] = 65'535;
                    // Offsets 2 to 4 leave at least two saturated samples on every side, so the 5
                    // × 5 surroundings of each centre lie wholly inside its block. That makes 24 ×
                    // 9 = 216 centres.
                    if (y >= 2 && y <= 4 && x >= 2 && x <= 4)
                        centres.push_back((top + y) * 288 + left + x);
                }
        }
        // The blocks hold 24 × 49 = 1,176 samples, so 42 or 43 are added here, well below the
        // blocks. Their count of 5 shows that the low end of the range counts as saturated too.
        for (std::size_t i = 0; placed < saturated; ++i, ++placed)
            raw.pixels[(300 + i / 40) * 288 + 3 + 7 * (i % 40)] = 5;
        const auto prepared = flatCalibration().prepare(raw);
        ASSERT_TRUE(prepared.has_value());
        std::size_t kept = 0;
        for (const auto i : centres)
            kept += prepared->repairMask[i];
        // Within the limit all 216 centres are flagged, above it none. Only centres are counted,
        // because other saturated samples may still be flagged as outliers.
        EXPECT_EQ(kept, saturated == 1'218u ? centres.size() : 0u) << saturated;
    }
}

TEST(PexamorCalibrationPrepare, ListedDefectsAndCrowdedLines)
{
    // A listed defect is flagged even when its value is ordinary.
    const auto listed = flatCalibration({10, 20}).prepare(flatFrame());
    // Both samples have the same value as the rest of the frame, so only the list can have flagged
    // them.
    EXPECT_EQ(flagged(*listed), 2u);
    EXPECT_EQ(listed->repairMask[10], 1);

    struct Case {
        int perRow;
        std::size_t expected;
    };
    // A quarter of a 288-sample row is 72. With 71 flagged samples the row stays as it is; with 72
    // it is flagged whole.
    for (const auto& c : std::vector<Case>{{71, 71}, {72, 288}}) {
        std::vector<int> defects;
        for (int i = 0; i < c.perRow; ++i)
            defects.push_back(100 * 288 + 4 * i);
        // The defects sit four columns apart in row 100, so no column holds more than one and only
        // the row rule can act.
        const auto prepared = flatCalibration(defects).prepare(flatFrame());
        EXPECT_EQ(flagged(*prepared), c.expected) << c.perRow;
    }

    // 106 whole rows bring every column to its threshold: the whole mask is set.
    std::vector<int> rows;
    // Each row lists just its first 72 columns, which is enough to fill it. A quarter of 423 rows
    // is 105.75, so 106 filled rows then complete every column. Columns 72 to 287 hold no listed
    // defect, so this works only if columns are counted after the rows have been filled.
    for (int r = 0; r < 106; ++r)
        for (int c = 0; c < 72; ++c)
            rows.push_back(r * 288 + c);
    EXPECT_EQ(flagged(*flatCalibration(rows).prepare(flatFrame())), kFrameSamples);
}

TEST(PexamorCalibrationPrepare, RefusesMismatchedOrNonFiniteFrames)
{
    // Either side may be the one that does not fit: first a frame of 10 samples, then a
    // calibration without gains.
    EXPECT_EQ(flatCalibration().prepare({std::vector<std::uint16_t>(10, 1)}).error(), PexamorPreparationFailure::incompatibleFrame);
    PexamorCalibration empty;
    EXPECT_EQ(empty.prepare(flatFrame()).error(), PexamorPreparationFailure::incompatibleFrame);
    PexamorCalibration huge = flatCalibration();
    // The gain itself is finite and would pass the table checks, but 1,000 times the largest float
    // no longer fits a float. Preparing therefore needs its own check of the products.
    huge.gains[3] = std::numeric_limits<float>::max();
    EXPECT_EQ(huge.prepare(flatFrame()).error(), PexamorPreparationFailure::nonFinitePixel);
}

} // namespace
} // namespace quor::sensor
