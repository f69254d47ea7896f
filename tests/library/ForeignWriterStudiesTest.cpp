// SPDX-License-Identifier: LicenseRef-Quor
// Studies rewritten by other makers' tools (DCMTK, GDCM), opened through the store as the
// program opens a dropped folder or file: the volume must carry the geometry and HU that
// were written, and what cannot be shown faithfully must be refused in a Russian sentence.
#include "library/LibraryStore.h"

#include "ForeignStudyFixture.h"
#include "LibraryStoreTestSupport.h"
#include "desktop/UserDefaults.h"
#include "library/ImportPipeline.h"
#include "library/RecentItems.h"
#include "library/StudyLibrary.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quor::library {
namespace {

using namespace test;
namespace fs = std::filesystem;

/// What the user gets from opening one item.
struct Opened {
    // Null when the store could not open the item. `open` then stops before building, so `volume`
    // and `buildError` both stay empty and the reason is in `openError`.
    dicom::DicomSeriesPtr series;
    std::vector<dicom::DicomPatientPtr> patients;
    std::optional<std::string> openError;
    std::optional<std::string> sliceWarning;
    std::shared_ptr<const volume::Volume> volume;
    // Set when a series was found but its volume was refused. Tests that accept a refusal at
    // either stage read this first and `openError` second.
    std::optional<std::string> buildError;
};

/// Where each geometric slice goes: its file name, Instance Number and position.
struct SliceLayout {
    std::function<std::string(int z)> name = [](int z) { return "slice" + std::to_string(z) + ".dcm"; };
    std::function<int(int z)> instance = [](int z) { return z + 1; };
    // A replacement receives the geometric index and returns millimetres from the study's origin,
    // not from the previous slice.
    std::function<double(int z)> offsetMM; // along the normal; sliceStep * z when empty
    std::function<double(int z)> shearMM;  // along the columns, as a tilted gantry shifts them
    std::vector<int> skipped;              // geometric indices not written
};

/// A default layout changed by `change`.
SliceLayout layoutWith(const std::function<void(SliceLayout&)>& change)
{
    // Starting from the defaults means a test states just what it changes: a layout with a new
    // `name` still numbers its slices 1, 2, 3 and spaces them by `sliceStep`.
    SliceLayout layout;
    change(layout);
    return layout;
}

// Every path handed to the library, import pipeline and settings lies in one temporary directory,
// and `services` wires a store to them. A test usually writes a study, rewrites it with a tool,
// opens it and compares the result with the `ForeignStudy` it began from.
class ForeignWriterStudiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, where the missing tool would show up
        // as a failed command instead.
        if (!haveTool("dcmconv") || !haveTool("gdcmconv"))
            GTEST_SKIP() << "DCMTK and GDCM are installed by scripts/bootstrap";
    }

    // `z` is the geometric index and fixes the pixel content. Name, Instance Number and position
    // come from the layout, so a test can set them against each other and still know which
    // densities belong at which height.
    fs::path writeSeries(const ForeignStudy& study, const fs::path& folder, const SliceLayout& layout = {})
    {
        fs::create_directories(folder);
        for (int z = 0; z < study.slices; ++z) {
            // The skipped index is passed over without renumbering, so the remaining slices keep
            // their names, numbers and positions and a real gap is left in the stack.
            if (std::ranges::find(layout.skipped, z) != layout.skipped.end())
                continue;
            const double offset = layout.offsetMM ? layout.offsetMM(z) : study.sliceStep * z;
            const double shear = layout.shearMM ? layout.shearMM(z) : 0.0;
            // The slice is moved along the normal by its offset and then within its own plane by
            // the shear. With the default layout, slice 2 lies at the origin plus two slice steps
            // along the normal.
            const core::Vec3 position = study.origin + study.normal() * offset + study.columnDirection * shear;
            const std::string bytes = foreignSlice(study, z, position, layout.instance(z));
            // `dir.write` is given a path relative to the temporary directory, so the prefix is
            // stripped first: a slice `a0.dcm` in `dir / "both"` becomes `both/a0.dcm`.
            dir.write((folder / layout.name(z)).lexically_relative(dir.path()).string(), bytes);
        }
        return folder;
    }

    /// Rewrites every file below `folder` with `command` ("{in}" and "{out}" stand for the files).
    static void rewrite(const fs::path& folder, const std::string& command)
    {
        // The list is complete before any tool runs. The loop below creates and renames files in
        // the same folders, and a directory iterator may or may not see entries added while it is
        // walking.
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        for (const auto& file : files) {
            // The output goes beside its input, as in `slice0.dcm.tool`, because the tool reads
            // one file while writing the other. The rename then puts it under the old name,
            // leaving the folder with the same set of files.
            const fs::path out = file.string() + ".tool";
            std::string line = command;
            // Each mark is replaced until none is left, since a command may name `{out}` twice,
            // once for `cp` and once for `dcmodify`. The quotes keep paths with spaces or brackets
            // whole in the shell, so the folder names used in tests must contain neither an
            // apostrophe nor one of the marks.
            for (const auto& [mark, value] : {std::pair{std::string("{in}"), file}, std::pair{std::string("{out}"), out}})
                for (auto at = line.find(mark); at != std::string::npos; at = line.find(mark))
                    line.replace(at, mark.size(), "'" + value.string() + "'");
            // A failed ASSERT leaves this function, not the test that called it. The caller
            // carries on with a partly rewritten folder, and the failure message shows the command
            // that did not work.
            ASSERT_TRUE(runQuietly(line)) << line;
            fs::rename(out, file);
        }
    }

    // Starts from the program's own services and replaces those that reach the library, the import
    // folder and the recent items. The lambdas and the `recentItems` pointer refer to the fixture,
    // so a store built from them must not outlive it.
    LibraryStore::Services services()
    {
        LibraryStore::Services s = LibraryStore::standardServices();
        s.loadLibrary = [this] { return library.loadStudies(); };
        s.isInsideLibrary = [this](const fs::path& folder) { return library.isInsideLibrary(folder); };
        // `done` is called on both paths. Without copying it is called at once, so the store still
        // hears that archiving is over. The flag is read when archiving starts, not when the
        // services are made.
        s.archive = [this](const std::vector<dicom::DicomPatientPtr>& patients, const fs::path& folder,
                           std::function<void()> done) {
            if (copiesIntoLibrary)
                library.archive(patients, folder, std::move(done));
            else
                done();
        };
        s.markOpened = [](const fs::path&) {};
        s.copiedStudyFolder = [this](const dicom::DicomPatient& patient, const dicom::DicomStudy& study) {
            return library.copiedStudyFolder(patient, study);
        };
        // The pipeline reports a typed error while this service returns text, so only the message
        // is passed on.
        s.resolveSourceNow = [this](const fs::path& url,
                                    const LibraryStore::StatusText& status) -> std::expected<fs::path, std::string> {
            auto folder = pipeline.resolveSourceNow(url, status);
            if (!folder)
                return std::unexpected(folder.error().message());
            return *folder;
        };
        s.recentItems = &recent;
        return s;
    }

    /// Opens `url` as a drop does and builds the volume of the series the store opens.
    Opened open(const fs::path& url)
    {
        // The store lives only for this call. Errors and warnings are copied out and the series
        // and volume are held by shared pointers, so the returned `Opened` remains usable after
        // the store is gone.
        Opened opened;
        LibraryStore store(services());
        // Completion is tracked apart from the series because a refused item can finish with a
        // null series. Waiting for a non-null pointer would turn every refusal into a timeout.
        bool finished = false;
        store.openURL(url, true, true, [&](dicom::DicomSeriesPtr series) {
            opened.series = std::move(series);
            finished = true;
        });
        EXPECT_TRUE(waitUntilFor(30000, [&] { return finished; }));
        opened.patients = store.patients();
        // Read before the volume is requested, so it holds the outcome of opening alone. A failure
        // to build arrives separately through `result`.
        opened.openError = store.lastError();
        opened.sliceWarning = store.sliceWarning();
        if (!opened.series)
            return opened;
        std::optional<LibraryStore::VolumeResult> result;
        store.volume(opened.series, {}, [&result](LibraryStore::VolumeResult r) { result = std::move(r); });
        EXPECT_TRUE(waitUntilFor(30000, [&] { return result.has_value(); }));
        // There are two layers: the optional says whether the callback came at all, the expected
        // inside it whether the build succeeded. After a timeout neither `volume` nor `buildError`
        // is set.
        if (result && *result)
            opened.volume = **result;
        else if (result)
            opened.buildError = result->error().message();
        return opened;
    }

    /// The volume holds `study` voxel for voxel (within `toleranceHU`), in its geometry.
    static void expectFaithful(const Opened& opened, const ForeignStudy& study, double toleranceHU = 0.0,
                               int slices = -1)
    {
        // These ASSERTs end only this helper. Callers that go on to look at the series or volume
        // therefore test the pointer again themselves.
        ASSERT_NE(opened.series, nullptr) << opened.openError.value_or("no series");
        ASSERT_NE(opened.volume, nullptr) << opened.buildError.value_or("no volume");
        const volume::Volume& v = *opened.volume;
        EXPECT_EQ(v.cols, study.columns);
        EXPECT_EQ(v.rows, study.rows);
        EXPECT_EQ(v.slices, slices < 0 ? study.slices : slices);
        // x is the distance between columns and y between rows, whereas DICOM writes the row
        // spacing first: a Pixel Spacing of 0.4\0.5 means y = 0.4 and x = 0.5. Swapping the two
        // would fail here whenever they differ.
        EXPECT_NEAR(v.voxelSpacing.x, study.columnSpacing, 1e-6);
        EXPECT_NEAR(v.voxelSpacing.y, study.rowSpacing, 1e-6);
        EXPECT_NEAR(v.voxelSpacing.z, study.sliceStep, 1e-6);
        EXPECT_TRUE(v.hasOrientation);
        // The matrix columns must be the row, column and slice directions, in that order. The
        // length of the difference catches a flipped axis (2 for unit vectors) as well as two
        // perpendicular axes exchanged (about 1.41).
        const core::Vec3 expected[3] = {study.rowDirection, study.columnDirection, study.normal()};
        for (std::size_t axis = 0; axis < 3; ++axis)
            EXPECT_LT((v.voxelToLPS.column(axis) - expected[axis].normalized()).length(), 1e-5) << "axis " << axis;
        // Files are expected in order along the normal, so the first one must sit at the study's
        // origin whatever its name or Instance Number.
        const core::Vec3 first = opened.series->files().front()->metadata().imagePosition;
        EXPECT_LT((first - study.origin).length(), 1e-4) << "the first slice is not the lowest one";
        if (slices >= 0)
            return;
        // Only the largest error is kept and checked once, so a wrong rescale gives one failure
        // instead of one for each voxel. `index` runs with x fastest, then y, then z: in a 7 by 6
        // slice, voxel (2, 1, 1) is 42 + 7 + 2 = 51.
        double worst = 0.0;
        std::size_t index = 0;
        for (int z = 0; z < v.slices; ++z)
            for (int y = 0; y < v.rows; ++y)
                for (int x = 0; x < v.cols; ++x, ++index)
                    worst = std::max(worst, std::abs(v.huFromCommon(v.commonValue(index)) - study.expectedHU(x, y, z)));
        // With the default tolerance of 0 the densities must match exactly. Only lossy compression
        // calls for a larger value.
        EXPECT_LE(worst, toleranceHU) << "HU differ from what was written";
    }

    /// Whether an opened study is copied into the library, as the program does.
    bool copiesIntoLibrary = false;
    // Declared before the members whose files lie in it, so it is created first and removed last.
    // `recent` likewise follows `defaults`, which it is constructed from.
    quor::test::TempDir dir;
    StudyLibrary library{dir / "quorviewer"};
    ImportPipeline pipeline{dir / "imports", ImportPipeline::standardTools()};
    desktop::UserDefaults defaults{QString::fromStdString((dir / "defaults.ini").string())};
    RecentItems recent{defaults};
};

// Stored values are in half HU: 2048 reads as 2048 * 0.5 - 1024 = 0 HU and 2049 as 0.5 HU.
// Rounding an odd stored value to whole HU on the way would break the exact comparison.
ForeignStudy unsignedScaledStudy()
{
    ForeignStudy study;
    study.isSigned = false;
    study.slope = 0.5;
    study.intercept = -1024.0;
    study.paddingValue = 0;
    return study;
}

TEST_F(ForeignWriterStudiesTest, TransferSyntaxesOfOtherWritersKeepGeometryAndHU)
{
    struct Rewrite {
        std::string name;
        std::string command; // empty: as written here
        std::string syntax;  // what the tool wrote
    };
    // Every conversion here is lossless, which is why all rows are held to a tolerance of 0. The
    // rows cover implicit and big-endian headers as well as compressed pixels, and some encodings
    // come from both toolkits because their writers differ.
    const std::vector<Rewrite> rewrites = {
        {"as written", "", "1.2.840.10008.1.2.1"},
        {"DCMTK implicit", "dcmconv +ti {in} {out}", "1.2.840.10008.1.2"},
        {"DCMTK big endian", "dcmconv +tb {in} {out}", "1.2.840.10008.1.2.2"},
        {"GDCM implicit", "gdcmconv -M {in} {out}", "1.2.840.10008.1.2"},
        {"GDCM JPEG 2000", "gdcmconv --j2k {in} {out}", "1.2.840.10008.1.2.4.90"},
        {"GDCM RLE", "gdcmconv --rle {in} {out}", "1.2.840.10008.1.2.5"},
        {"DCMTK RLE", "dcmcrle {in} {out}", "1.2.840.10008.1.2.5"},
        {"DCMTK JPEG lossless", "dcmcjpeg +e1 {in} {out}", "1.2.840.10008.1.2.4.70"},
    };
    // The intercept changes from slice to slice, so applying the rescale of one slice to the whole
    // stack would shift the densities of the others.
    ForeignStudy rescaledPerSlice;
    rescaledPerSlice.interceptStep = -2.5;
    const std::pair<std::string, ForeignStudy> studies[] = {{"signed", ForeignStudy{}},
                                                            {"unsigned scaled", unsignedScaledStudy()},
                                                            {"rescaled per slice", rescaledPerSlice}};
    // Numbers a fresh folder for each combination, so no slices from an earlier one are opened
    // along with it.
    int folder = 0;
    for (const auto& [studyName, study] : studies)
        for (const auto& [name, command, syntax] : rewrites) {
            SCOPED_TRACE(studyName + ", " + name);
            const fs::path series = writeSeries(study, dir / ("s" + std::to_string(folder++)));
            if (!command.empty())
                rewrite(series, command);
            const Opened opened = open(series);
            expectFaithful(opened, study);
            if (opened.series) {
                // Confirms that the tool really changed the encoding. Without this a row could
                // pass on files that were still in the form written here.
                EXPECT_EQ(opened.series->files().front()->transferSyntax(), syntax);
            }
            EXPECT_EQ(opened.sliceWarning, std::nullopt);
            if (opened.volume) {
                EXPECT_EQ(opened.volume->spacingWarning, std::nullopt);
                EXPECT_TRUE(opened.volume->hasReliableSliceGeometry);
                EXPECT_TRUE(opened.volume->hasReliablePixelSpacing);
            }
        }
}

TEST_F(ForeignWriterStudiesTest, LossyBaselineJpegOf8BitSlicesStaysCloseToWhatWasWritten)
{
    // Eight-bit slices open when they are baseline JPEG, while the same depth uncompressed or in
    // RLE is refused, as the refusal test at the end expects.
    ForeignStudy study;
    study.bitsAllocated = 8;
    study.bitsStored = 8;
    study.isSigned = false;
    // The 256 grey levels span -1000 to 255 * 4 - 1000 = 20 HU. The tolerance of 4.0 * 6 = 24 HU
    // below therefore allows six grey levels of error.
    study.slope = 4.0;
    study.intercept = -1000.0;
    const fs::path series = writeSeries(study, dir / "jpeg8");
    rewrite(series, "dcmcjpeg +eb +q 95 {in} {out}");
    // Baseline JPEG is lossy: a few grey levels (each 4 HU here) of error at most.
    expectFaithful(open(series), study, 4.0 * 6);
}

TEST_F(ForeignWriterStudiesTest, TwelveBitsStoredInSixteenIgnoreTheBitsAbove)
{
    ForeignStudy overlaid = unsignedScaledStudy();
    overlaid.bitsStored = 12;
    // Sets bits 12, 13 and 15, above the twelve that count. A stored 0xABC is then written as
    // 0xBABC and must still read as 2748, that is 2748 * 0.5 - 1024 = 350 HU; taking the whole
    // word would give 22878 HU.
    overlaid.highBits = 0xB000;
    // Signed 12-bit values whose writer left the four bits above them zero.
    ForeignStudy signedUnextended;
    // With twelve bits, -1 is written as 0x0FFF. The reader has to take bit 11 as the sign, or it
    // would see 4095.
    signedUnextended.bitsStored = 12;
    const std::pair<std::string, ForeignStudy> studies[] = {{"unsigned with overlay bits", overlaid},
                                                            {"signed, not sign-extended", signedUnextended}};
    int index = 0;
    // Both byte orders are tried because the four bits to be ignored lie in the second byte of a
    // little-endian word and in the first byte of a big-endian one.
    for (const auto& [name, study] : studies)
        for (const std::string& command : {std::string(), std::string("dcmconv +tb {in} {out}")}) {
            SCOPED_TRACE(name + ", " + command);
            const fs::path series = writeSeries(study, dir / ("bits12-" + std::to_string(index++)));
            if (!command.empty())
                rewrite(series, command);
            expectFaithful(open(series), study);
        }
}

TEST_F(ForeignWriterStudiesTest, SliceOrderAndSpacingAsVendorsWriteThem)
{
    const ForeignStudy study;
    const int n = study.slices;
    struct Case {
        std::string name;
        SliceLayout layout;
        int slices;
        bool reliable;
        std::optional<std::string> warning; // the start of `spacingWarning`
    };
    // The texts say that DICOM has no reliable coordinates for all slices, and that the step
    // between slices is uneven. They are matched against the start of `spacingWarning`, so a
    // change to its wording has to be repeated here.
    const std::string w2 = "В DICOM нет достоверных координат всех срезов.";
    const std::string w3 = "Шаг между срезами неравномерный";
    std::vector<Case> cases;
    // Slice 0 gets the highest name and number and the last slice gets 1. Sorting by either would
    // turn the stack upside down; only the positions give the right order.
    cases.push_back({"reversed names and numbers",
                     layoutWith([n](SliceLayout& l) {
                         l.name = [n](int z) { return "IM" + std::to_string(n - z) + ".dcm"; };
                         l.instance = [n](int z) { return n - z; };
                     }),
                     n, true, std::nullopt});
    // 5 and 7 share no factor with 12, so up to 12 slices get distinct names and numbers: slices 0
    // to 3 become x0, x5, x10, x3 and 100, 93, 98, 91. With more than 12 slices the names would
    // repeat and files would overwrite each other.
    cases.push_back({"shuffled names, numbers against positions",
                     layoutWith([](SliceLayout& l) {
                         l.name = [](int z) { return "x" + std::to_string((z * 5) % 12) + ".dcm"; };
                         l.instance = [](int z) { return 100 - (z * 7) % 12; };
                     }),
                     n, true, std::nullopt});
    // The step from slice 4 to slice 6 is twice the others. The volume is still built, one slice
    // shorter, but marked unreliable.
    cases.push_back({"a missing slice", layoutWith([](SliceLayout& l) { l.skipped = {5}; }), n - 1, false, w3});
    // Slices 7 and up are all raised by 0.3 mm, so only the step from 6 to 7 differs. One
    // irregular step must be enough for the warning.
    cases.push_back({"uneven spacing",
                     layoutWith([&study](SliceLayout& l) {
                         l.offsetMM = [&study](int z) { return study.sliceStep * z + (z > 6 ? 0.3 : 0.0); };
                     }),
                     n, false, w3});
    // Slice 4 is put at the height of slice 3, leaving a step of zero followed by a double one.
    // Both files stay in the volume, so the count is still `n`, but the message is the one about
    // coordinates, not the one about uneven steps.
    cases.push_back({"two slices at one position",
                     layoutWith([&study](SliceLayout& l) {
                         l.offsetMM = [&study](int z) { return study.sliceStep * (z == 4 ? 3 : z); };
                     }),
                     n, false, w2});
    for (const auto& [name, layout, slices, reliable, warning] : cases) {
        SCOPED_TRACE(name);
        const fs::path series = writeSeries(study, dir / name, layout);
        const Opened opened = open(series);
        // Irregular spacing has to lead to a warning, not a refusal, so a volume is required in
        // every case. A failure here ends the whole test, including the cases still to come.
        ASSERT_NE(opened.volume, nullptr) << opened.buildError.value_or(opened.openError.value_or(""));
        EXPECT_EQ(opened.volume->slices, slices);
        EXPECT_EQ(opened.volume->hasReliableSliceGeometry, reliable);
        EXPECT_EQ(opened.volume->spacingWarning.has_value(), warning.has_value());
        if (warning && opened.volume->spacingWarning) {
            EXPECT_TRUE(opened.volume->spacingWarning->starts_with(*warning)) << *opened.volume->spacingWarning;
        }
        // The unreliable cases are left out because their slices do not lie at the study's regular
        // step, which `expectFaithful` compares against.
        if (reliable) {
            expectFaithful(opened, study);
        }
    }
}

TEST_F(ForeignWriterStudiesTest, GeometryTheHeadersCannotVouchForIsWarnedAbout)
{
    const ForeignStudy study;
    struct Case {
        std::string name;
        SliceLayout layout;
        std::string command; // a DCMTK edit of every file; empty: as written here
        bool reliable;
        std::optional<std::string> warning; // the start of `spacingWarning`
    };
    // `dcmodify` edits a file in place, so the input is first copied to the output name. `-nb`
    // stops it from leaving a backup beside each slice, which would be opened as part of the
    // series.
    const std::string edit = "cp {in} {out} && dcmodify -nb ";
    // The doubled backslash in C++ is a single one in the command, where DICOM uses it to separate
    // values. Imager Pixel Spacing is measured at the detector, not in the patient, so it can
    // stand in for Pixel Spacing only with a warning.
    const std::vector<Case> cases = {
        {"gantry tilted by 20 degrees",
         layoutWith([&study](SliceLayout& l) {
             // tan(20°) is about 0.364, so each millimetre along the normal moves the slice 0.364
             // mm along its columns. The angle in the expected message has to be worked back from
             // the positions.
             l.shearMM = [&study](int z) { return study.sliceStep * z * std::tan(20.0 * std::numbers::pi / 180.0); };
         }),
         "", false, "Срезы сдвинуты друг относительно друга (наклон 20°). Измерения"},
        {"no Image Position at all", {}, edit + "-e '(0020,0032)' {out}", false,
         "В DICOM нет достоверных координат всех срезов."},
        {"only Imager Pixel Spacing", {}, edit + "-e '(0028,0030)' -i '(0018,1164)=0.4\\0.5' {out}", false,
         "В DICOM нет достоверного Pixel Spacing."},
        {"thickness and spacing against the positions", {},
         edit + "-m '(0018,0050)=2.5' -i '(0018,0088)=1.7' {out}", true, std::nullopt},
    };
    for (const auto& [name, layout, command, reliable, warning] : cases) {
        SCOPED_TRACE(name);
        const fs::path series = writeSeries(study, dir / name, layout);
        if (!command.empty())
            rewrite(series, command);
        const Opened opened = open(series);
        ASSERT_NE(opened.volume, nullptr) << opened.buildError.value_or(opened.openError.value_or(""));
        const volume::Volume& v = *opened.volume;
        EXPECT_EQ(v.slices, study.slices);
        // The cases damage different things, some the slice positions and one the pixel spacing,
        // so a geometry counts as reliable only when both flags hold.
        EXPECT_EQ(v.hasReliablePixelSpacing && v.hasReliableSliceGeometry, reliable);
        if (warning) {
            ASSERT_TRUE(v.spacingWarning.has_value());
            EXPECT_TRUE(v.spacingWarning->starts_with(*warning)) << *v.spacingWarning;
        } else {
            // The warning is dereferenced only if the check fails, since the streamed part of an
            // EXPECT is not evaluated otherwise. A failure here means the warning has a value.
            EXPECT_FALSE(v.spacingWarning.has_value()) << *v.spacingWarning;
            // The positions, not the thickness tags, give the step.
            expectFaithful(opened, study);
        }
    }
}

TEST_F(ForeignWriterStudiesTest, ARescaleSlopeOfZeroKeepsTheDensities)
{
    // Only the files are changed to a slope of 0; `study` keeps its own, so `expectedHU` still
    // describes the densities first written. With an intercept of -1000, applying the zero would
    // make every voxel -1000 HU.
    ForeignStudy study;
    study.intercept = -1000.0;
    const fs::path series = writeSeries(study, dir / "slope zero");
    rewrite(series, "cp {in} {out} && dcmodify -nb -m '(0028,1053)=0' {out}");
    const Opened opened = open(series);
    // Read as no slope: HU = stored value + intercept, not the intercept everywhere.
    expectFaithful(opened, study);
    if (opened.volume) {
        EXPECT_FALSE(opened.volume->spacingWarning.has_value());
    }
}

TEST_F(ForeignWriterStudiesTest, ACopiedSliceFileIsReadOnce)
{
    const ForeignStudy study;
    const fs::path series = writeSeries(study, dir / "copied");
    // The copy carries the same instance and position as the original. Counted as a further slice
    // it would add one to the stack and create a step of zero, as in the case of two slices at one
    // position.
    fs::copy_file(series / "slice3.dcm", series / "slice3 (copy).dcm");
    expectFaithful(open(series), study);
}

TEST_F(ForeignWriterStudiesTest, NonAxialOrientationsKeepTheirDirections)
{
    const double c = std::cos(0.3), s = std::sin(0.3);
    // The row and column vectors in each pair have unit length and are perpendicular. Their cross
    // product is (0, 1, 0) for the first pair and (-1, 0, 0) for the second, so sorting slices by
    // one fixed patient axis would not order all four stacks.
    const std::pair<core::Vec3, core::Vec3> orientations[] = {
        {{1, 0, 0}, {0, 0, -1}},  // coronal
        {{0, 1, 0}, {0, 0, -1}},  // sagittal
        {{c, s, 0}, {-s, c, 0}},  // axial, turned about the vertical
        {{1, 0, 0}, {0, c, -s}},  // axial, tilted forward
    };
    int index = 0;
    for (const auto& [row, column] : orientations) {
        SCOPED_TRACE(index);
        ForeignStudy study;
        study.rowDirection = row;
        study.columnDirection = column;
        const fs::path series = writeSeries(study, dir / ("orientation" + std::to_string(index++)));
        // The directions are read back from headers that another toolkit has written again, not
        // from the bytes produced here.
        rewrite(series, "gdcmconv --j2k {in} {out}");
        const Opened opened = open(series);
        expectFaithful(opened, study);
        if (opened.volume) {
            EXPECT_TRUE(opened.volume->hasReliableSliceGeometry);
        }
    }
}

TEST_F(ForeignWriterStudiesTest, AnEnhancedMultiFrameFileOpensAsOneVolume)
{
    ForeignStudy shared = unsignedScaledStudy();
    shared.paddingValue.reset();
    shared.rowDirection = {1, 0, 0};
    shared.columnDirection = {0, 0, -1};
    // Copied from `shared`, so the two studies differ only in where the frame attributes are
    // stored and in an intercept that changes from frame to frame.
    ForeignStudy perFrame = shared;
    perFrame.perFrameGroups = true;
    perFrame.interceptStep = 7.5;
    const std::pair<std::string, ForeignStudy> studies[] = {{"shared groups", shared}, {"per-frame groups", perFrame}};
    const std::vector<std::string> rewrites = {"", "dcmconv +tb {in} {out}", "dcmconv +ti {in} {out}",
                                               "gdcmconv --j2k {in} {out}", "gdcmconv --rle {in} {out}",
                                               "dcmcrle {in} {out}"};
    int index = 0;
    for (const auto& [studyName, study] : studies)
        for (const auto& command : rewrites) {
            SCOPED_TRACE(studyName + ", " + command);
            const fs::path folder = dir / ("enhanced" + std::to_string(index++));
            // The whole stack is one file. The number of slices must therefore come from its
            // frames, not from the number of files in the series.
            dir.write((folder / "volume.dcm").lexically_relative(dir.path()).string(), enhancedFile(study));
            if (!command.empty())
                rewrite(folder, command);
            const Opened opened = open(folder);
            expectFaithful(opened, study);
            EXPECT_EQ(opened.sliceWarning, std::nullopt);
            if (opened.volume) {
                // The flag must be raised for the study whose intercept changes between frames and
                // stay clear for the one with a common rescale.
                EXPECT_EQ(opened.volume->hasVariableRescale, study.interceptStep != 0.0);
            }
        }
}

TEST_F(ForeignWriterStudiesTest, AnEnhancedFileCopiedIntoTheLibraryReopensFromThereWhole)
{
    // Must be set before `open`, because the archive service checks it while the study is being
    // opened.
    copiesIntoLibrary = true;
    ForeignStudy study;
    study.interceptStep = 3.0;
    study.perFrameGroups = true;
    const fs::path folder = dir / "enhanced";
    dir.write("enhanced/volume.dcm", enhancedFile(study));
    rewrite(folder, "gdcmconv --j2k {in} {out}");
    // Only the identifier leaves the block below. The first series and volume are released there,
    // so the second opening cannot lean on them.
    std::string seriesID;
    {
        const Opened opened = open(folder);
        expectFaithful(opened, study);
        ASSERT_NE(opened.series, nullptr);
        seriesID = opened.series->id();
    }
    // The source folder may go only once the library lists the study. Removing it afterwards
    // ensures that what is reopened comes from the copy.
    ASSERT_TRUE(waitUntilFor(30000, [&] { return !library.loadStudies().empty(); }));
    fs::remove_all(folder);

    // The next start lists the study from the library and opens it from the copy.
    LibraryStore restarted(services());
    Opened reopened;
    bool finished = false;
    // The series is found by its identifier alone, so the new store has to get it from the studies
    // the library lists.
    restarted.openSeries(seriesID, [&](dicom::DicomSeriesPtr series) {
        reopened.series = std::move(series);
        finished = true;
    });
    ASSERT_TRUE(waitUntilFor(30000, [&] { return finished; }));
    ASSERT_NE(reopened.series, nullptr) << restarted.lastError().value_or("");
    std::optional<LibraryStore::VolumeResult> result;
    restarted.volume(reopened.series, {}, [&result](LibraryStore::VolumeResult r) { result = std::move(r); });
    ASSERT_TRUE(waitUntilFor(30000, [&] { return result.has_value(); }));
    ASSERT_TRUE(*result) << result->error().message();
    reopened.volume = **result;
    // The same exact comparison as before copying, so every frame and its own intercept must have
    // survived in the library's file.
    expectFaithful(reopened, study);
}

TEST_F(ForeignWriterStudiesTest, AMultiFrameFileWithoutFunctionalGroupsOpensWithItsGeometryFlagged)
{
    // One position for the whole stack: the frames are stacked by their thickness, and
    // the user is told the coordinates are not those of the file.
    ForeignStudy study;
    const fs::path folder = dir / "legacy";
    dir.write("legacy/volume.dcm", enhancedFile(study));
    // The two erased sequences are the shared and per-frame functional groups, where an enhanced
    // file keeps the geometry of its frames. The inserted elements give one position, orientation
    // and pixel spacing for the file as a whole.
    rewrite(folder, "cp {in} {out} && dcmodify -nb -e '(5200,9229)' -e '(5200,9230)' -i '(0018,0050)=0.8' "
                    "-i '(0020,0032)=-20\\-30\\5' -i '(0020,0037)=1\\0\\0\\0\\1\\0' "
                    "-i '(0028,0030)=0.4\\0.5' {out}");
    const Opened opened = open(folder);
    ASSERT_NE(opened.volume, nullptr) << opened.buildError.value_or(opened.openError.value_or(""));
    EXPECT_EQ(opened.volume->slices, study.slices);
    EXPECT_FALSE(opened.volume->hasReliableSliceGeometry);
    ASSERT_TRUE(opened.volume->spacingWarning.has_value());
    EXPECT_TRUE(opened.volume->spacingWarning->starts_with("В DICOM нет достоверных координат всех срезов."));
    const volume::Volume& v = *opened.volume;
    double worst = 0.0;
    // Recovers the coordinates from the running index. With 7 columns and 6 rows, index 51 gives x
    // = 51 % 7 = 2, y = 51 / 7 % 6 = 1 and z = 51 / 42 = 1.
    for (std::size_t index = 0; index < v.voxelCount(); ++index) {
        const int x = static_cast<int>(index % static_cast<std::size_t>(v.cols));
        const int y = static_cast<int>(index / static_cast<std::size_t>(v.cols) % static_cast<std::size_t>(v.rows));
        const int z = static_cast<int>(index / v.sliceSize());
        worst = std::max(worst, std::abs(v.huFromCommon(v.commonValue(index)) - study.expectedHU(x, y, z)));
    }
    EXPECT_EQ(worst, 0.0) << "the frames are out of order";
}

TEST_F(ForeignWriterStudiesTest, AVendorDiskWithADicomDirAndUppercaseShortNames)
{
    if (!haveTool("dcmmkdir"))
        GTEST_SKIP() << "DCMTK's dcmmkdir is installed by scripts/bootstrap";
    const ForeignStudy study;
    const fs::path disk = dir / "DISK";
    writeSeries(study, disk / "DICOM" / "S0000001", layoutWith([](SliceLayout& l) {
                    l.name = [](int z) {
                        const std::string number = std::to_string(z + 1);
                        // Pads the number to seven digits, so slice 0 becomes `I0000001`. Eight
                        // uppercase characters without an extension is the form DICOM allows for
                        // file names on exchange media, which `dcmmkdir` checks.
                        return "I" + std::string(7 - number.size(), '0') + number;
                    };
                }));
    // The disk's files as DCMTK writes them (with a full meta group), then its DICOMDIR.
    rewrite(disk, "dcmconv {in} {out}");
    // Run from inside the disk folder so that the DICOMDIR is created there and refers to its
    // files by paths relative to the disk.
    ASSERT_TRUE(runQuietly("cd '" + disk.string() + "' && dcmmkdir +r +id . -Pgp DICOM"));
    ASSERT_TRUE(fs::exists(disk / "DICOMDIR"));
    // Choosing the folder and choosing the DICOMDIR itself must lead to the same volume. In the
    // first case the index file lies among the input and must not count as a slice.
    for (const fs::path& item : {disk, disk / "DICOMDIR"}) {
        SCOPED_TRACE(item.string());
        const Opened opened = open(item);
        expectFaithful(opened, study);
    }
}

TEST_F(ForeignWriterStudiesTest, AFolderOfTwoSeriesOpensTheAxialVolume)
{
    ForeignStudy axial;
    ForeignStudy reformat;
    // A series UID of its own, with the study left as it is, makes this a second series of the
    // same study.
    reformat.seriesUID = "1.2.826.0.1.3680043.2.1125.77.2";
    reformat.seriesNumber = 4;
    reformat.description = "MPR coronal";
    reformat.rowDirection = {1, 0, 0};
    reformat.columnDirection = {0, 0, -1};
    reformat.slices = 20;
    // The two series share a folder, so their names need different prefixes or the second would
    // overwrite the first. The reformat gets `a`, which sorts before the axial `b`, so taking the
    // first file's series would pick the wrong one.
    writeSeries(reformat, dir / "both",
                layoutWith([](SliceLayout& l) { l.name = [](int z) { return "a" + std::to_string(z) + ".dcm"; }; }));
    writeSeries(axial, dir / "both",
                layoutWith([](SliceLayout& l) { l.name = [](int z) { return "b" + std::to_string(z) + ".dcm"; }; }));
    const Opened opened = open(dir / "both");
    ASSERT_EQ(opened.patients.size(), 1u);
    ASSERT_EQ(opened.patients[0]->studies().size(), 1u);
    EXPECT_EQ(opened.patients[0]->studies()[0]->series().size(), 2u);
    ASSERT_NE(opened.series, nullptr);
    EXPECT_EQ(opened.series->id(), axial.seriesUID);
    expectFaithful(opened, axial);
}

// Two reconstructions of one scan, written by an exporter under one series UID: each
// opens as a series of its own, and the larger stack faithfully as the volume, instead of
// the whole study being refused for its slices of two sizes.
TEST_F(ForeignWriterStudiesTest, TwoReconstructionsUnderOneSeriesUIDOpenApart)
{
    ForeignStudy fine;
    ForeignStudy coarse;
    // The series UID is left equal to that of `fine`, so only the matrix, the spacing and the
    // number of slices tell the two stacks apart.
    coarse.rows = 6;
    coarse.columns = 7;
    coarse.rowSpacing = 0.8;
    coarse.columnSpacing = 1.0;
    coarse.slices = 10;
    writeSeries(coarse, dir / "recons",
                layoutWith([](SliceLayout& l) { l.name = [](int z) { return "coarse" + std::to_string(z) + ".dcm"; }; }));
    writeSeries(fine, dir / "recons",
                layoutWith([](SliceLayout& l) { l.name = [](int z) { return "fine" + std::to_string(z) + ".dcm"; }; }));
    const Opened opened = open(dir / "recons");
    ASSERT_EQ(opened.patients.size(), 1u);
    const auto& series = opened.patients[0]->studies().at(0)->series();
    ASSERT_EQ(series.size(), 2u);
    // The sum is checked because the order of the two series is not fixed here. It shows that
    // splitting them neither lost a file nor put one in both.
    EXPECT_EQ(series[0]->files().size() + series[1]->files().size(), static_cast<std::size_t>(fine.slices + coarse.slices));
    ASSERT_NE(opened.series, nullptr);
    EXPECT_EQ(opened.series->id(), fine.seriesUID);
    EXPECT_EQ(opened.buildError, std::nullopt);
    expectFaithful(opened, fine);
}

TEST_F(ForeignWriterStudiesTest, OddLengthValuesAndPrivateTagsDoNotShiftTheHeader)
{
    using namespace dicom::test;
    const ForeignStudy study;
    // `header` declares a length and the value is appended as it is, so 7, 3 and 5 bytes stay odd.
    // A reader that rounded 7 up to 8 would swallow the first byte of the next tag and misread
    // everything after it. The private sequence also contains an Image Position of 9\9\9, which
    // must not replace the slice's own.
    const Encoder e;
    // A writer that does not pad: an odd-length text, then private elements of every kind.
    const std::string extra = e.header(0x0009, 0x0010, "LO", 7) + "ACME 01" +
                              e.header(0x0009, 0x1001, "LO", 3) + "abc" + e.header(0x0009, 0x1002, "UN", 5) +
                              std::string("\x01\x02\x03\x04\x05", 5) +
                              e.sequence(0x0009, 0x1003, {e.item(e.element(0x0020, 0x0032, "DS", "9\\9\\9"))}, true) +
                              e.header(0x0018, 0x0015, "CS", 3) + "JAW";
    const fs::path series = dir / "odd";
    // Gives the slices the same names, positions and numbers as the default layout of
    // `writeSeries`, which has no parameter for the extra bytes.
    for (int z = 0; z < study.slices; ++z)
        dir.write(("odd/slice" + std::to_string(z) + ".dcm"),
                  foreignSlice(study, z, study.origin + study.normal() * (study.sliceStep * z), z + 1, extra));
    expectFaithful(open(series), study);

    // DCMTK's own private elements, added to a conformant series.
    const fs::path tagged = writeSeries(study, dir / "private");
    // The elements (0009,0010) and (0029,0010) reserve the private blocks that (0009,1001) and
    // (0029,1008) belong to. Group 7fd1 sorts just before the pixel data in 7fe0, so private data
    // is also placed right in front of the pixels.
    rewrite(tagged, "cp {in} {out} && dcmodify -nb -i '(0009,0010)=GEMS_IDEN_01' -i '(0009,1001)=CT_LIGHTSPEED' "
                    "-i '(0029,0010)=SIEMENS CSA HEADER' -i '(0029,1008)=IMAGE NUM 4' -i '(7fd1,0010)=GEIIS' {out}");
    expectFaithful(open(tagged), study);
}

TEST_F(ForeignWriterStudiesTest, WhatCannotBeShownFaithfullyIsRefusedInRussian)
{
    ForeignStudy eightBit;
    eightBit.bitsAllocated = 8;
    eightBit.bitsStored = 8;
    eightBit.isSigned = false;
    ForeignStudy twelveBits = unsignedScaledStudy();
    twelveBits.bitsStored = 12;
    struct Case {
        std::string name;
        ForeignStudy study;
        std::string command;
        std::string message;
    };
    // The end of a sentence saying that the format is not supported yet and listing those that
    // are. Being a fragment, it fits the deflated files of both toolkits whatever the message says
    // before it.
    const std::string otherSyntaxes = "пока не поддерживается. Поддерживаются: несжатый DICOM, JPEG/JPEG 2000 "
                                      "(Lossless и Baseline), RLE.";
    // Names the format with its UID and asks for an export as uncompressed DICOM, so the user
    // learns what to request.
    const std::string jpegLS = "DICOM в формате JPEG-LS (1.2.840.10008.1.2.4.80) пока не поддерживается. Попросите "
                               "экспорт в виде «несжатый DICOM».";
    // The cases fail at different stages. Files without a preamble and meta group are not
    // recognised, so the message is that the folder holds no CT files; the other messages concern
    // a compression or bit depth that is not supported.
    const std::vector<Case> cases = {
        {"data set without preamble and meta group", ForeignStudy{}, "dcmconv -F +ti {in} {out}",
         "В выбранной папке не найдено файлов КТ."},
        {"DCMTK deflated", ForeignStudy{}, "dcmconv +td {in} {out}", otherSyntaxes},
        {"GDCM deflated", ForeignStudy{}, "gdcmconv --deflated {in} {out}", otherSyntaxes},
        {"GDCM JPEG-LS", ForeignStudy{}, "gdcmconv --jpegls {in} {out}", jpegLS},
        {"DCMTK JPEG-LS", ForeignStudy{}, "dcmcjpls {in} {out}", jpegLS},
        {"DCMTK JPEG extended 12-bit", twelveBits, "dcmcjpeg +ee {in} {out}",
         "DICOM в формате JPEG Extended (1.2.840.10008.1.2.4.51) пока не поддерживается. Попросите экспорт в виде "
         "«несжатый DICOM»."},
        {"8-bit uncompressed", eightBit, "", "Поддерживаются только 16-битные серии."},
        {"8-bit RLE", eightBit, "dcmcrle {in} {out}", "Поддерживаются только 16-битные серии."},
    };
    for (const auto& [name, study, command, message] : cases) {
        SCOPED_TRACE(name);
        const fs::path series = writeSeries(study, dir / name);
        if (!command.empty())
            rewrite(series, command);
        const Opened opened = open(series);
        EXPECT_EQ(opened.volume, nullptr);
        // Takes the build error if there is one and otherwise the opening error, so a case does
        // not depend on which stage refuses it. If neither is set the text is empty and the search
        // below fails.
        const std::string said = opened.buildError.value_or(opened.openError.value_or(""));
        EXPECT_NE(said.find(message), std::string::npos) << said;
    }
}

} // namespace
} // namespace quor::library
