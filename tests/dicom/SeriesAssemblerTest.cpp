// SPDX-License-Identifier: LicenseRef-Quor
#include "dicom/SeriesAssembler.h"

#include "dicom/DicomWriter.h"

#include "LoaderTestSupport.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <map>

namespace quor::dicom {
namespace {

using DicomLoader::assemble;
using DicomLoader::Assembly;

// Checks how parsed files become a tree of patients, studies, series and slices. The tests build
// DicomFile values in memory and pass them to assemble, or call the DicomLoader functions for
// keys, frame splitting and slice order directly. header() supplies a common patient and study, so
// a test changes just the fields whose effect it looks at. Many tests gather instance numbers by
// series id, which shows both the grouping and the slice order. Where log lines count, a
// LogCapture has to be alive before the call that writes them.
DicomMetadata header(std::string series = "1.2.9", std::int64_t instance = 1)
{
    DicomMetadata h;
    h.patientID = "123";
    h.patientName = "IVANOV^IVAN";
    h.studyInstanceUID = "1.2.8";
    h.seriesInstanceUID = std::move(series);
    h.instanceNumber = instance;
    h.studyDate = "20240101";
    return h;
}

// Flattens the tree in its own order; the size of the result shows whether a file was lost or
// repeated on the way.
std::vector<DicomFilePtr> allFiles(const Assembly& assembly)
{
    std::vector<DicomFilePtr> files;
    for (const auto& patient : assembly.patients)
        for (const auto& study : patient->studies())
            for (const auto& series : study->series())
                files.insert(files.end(), series->files().begin(), series->files().end());
    return files;
}

// Captures the loader's log lines while alive.
struct LogCapture {
    std::vector<platform::LogRecord> records;
    LogCapture()
    {
        // The sink keeps `this`, so the object has to stay at its address for as long as the sink
        // is set.
        platform::setLogCaptureSink([this](const platform::LogRecord& record) { records.push_back(record); });
    }
    // Clears the sink before `records` goes away; otherwise the next log line would write into a
    // destroyed object.
    ~LogCapture() { platform::setLogCaptureSink({}); }
};

TEST(SeriesAssemblerTest, FilesWithoutUIDsFormOneStableSubstituteSeries)
{
    // Series and study UID are both empty, so both keys have to be built from other header values.
    DicomMetadata h = header("", 1);
    h.studyInstanceUID.clear();
    h.seriesNumber = 3;
    h.modality = "CT";
    h.seriesDescription = "Axial";
    DicomMetadata second = h;
    // Only the instance number differs. It must not enter the substitute key, or each slice would
    // become its own series.
    second.instanceNumber = 2;
    const std::vector files{test::fileValue(h), test::fileValue(second)};

    const Assembly first = assemble(files);
    ASSERT_EQ(first.patients.size(), 1u);
    const auto& study = first.patients[0]->studies().at(0);
    ASSERT_EQ(study->series().size(), 1u);
    // "2.25." is the DICOM root for UIDs derived from a UUID.
    EXPECT_TRUE(study->id().starts_with("2.25.")) << study->id();
    EXPECT_TRUE(study->series()[0]->id().starts_with("2.25.")) << study->series()[0]->id();
    EXPECT_EQ(study->series()[0]->files().size(), 2u);

    // A second run has to give the same ids, which rules out random or counter-based substitutes.
    const Assembly again = assemble(files);
    EXPECT_EQ(again.patients[0]->studies()[0]->id(), study->id());
    EXPECT_EQ(again.patients[0]->studies()[0]->series()[0]->id(), study->series()[0]->id());
    // Keys build on one another: the patient key goes into the study key, and the study's id into
    // the series key below.
    EXPECT_EQ(study->id(), DicomLoader::studyKey(h, DicomLoader::patientKey(h)));

    // Another description is another substitute series.
    DicomMetadata other = h;
    other.seriesDescription = "Scout";
    EXPECT_NE(DicomLoader::seriesKey(other, study->id()), study->series()[0]->id());
}

TEST(SeriesAssemblerTest, RepeatedSopInstancesAreDroppedWithinASeriesOnly)
{
    DicomMetadata a = header("1.2.9", 1);
    a.sopInstanceUID = "1.2.9.1";
    DicomMetadata b = a;
    b.instanceNumber = 2; // same SOP instance, handed in second
    DicomMetadata c = a;
    // Same SOP instance UID as `a`, but in another series, so this file stays.
    c.seriesInstanceUID = "1.2.10";
    // Two files with equal headers and no SOP instance UID: an empty UID must not count as a
    // repeat of another empty one.
    DicomMetadata noSop = header("1.2.9", 3);
    DicomMetadata noSop2 = noSop;

    const auto first = test::fileValue(a);
    const Assembly assembly =
        assemble({first, test::fileValue(b), test::fileValue(c), test::fileValue(noSop), test::fileValue(noSop2)});
    const auto& series = assembly.patients.at(0)->studies().at(0)->series();
    ASSERT_EQ(series.size(), 2u);
    // Looked up by id, so the test does not depend on which of the two series comes first.
    const auto& main = series[0]->id() == "1.2.9" ? series[0] : series[1];
    const auto& other = series[0]->id() == "1.2.9" ? series[1] : series[0];
    // The three are `a` and the two files without a UID; `b` is gone.
    ASSERT_EQ(main->files().size(), 3u) << "empty SOP instance UIDs are all kept";
    // Compares pointers: of two repeats the one handed in first survives, as the same object.
    EXPECT_EQ(main->files()[0], first);
    EXPECT_EQ(other->files().size(), 1u);
    // Dropping a repeat is normal handling and is not reported as a failure.
    EXPECT_TRUE(assembly.failures.empty());
}

TEST(SeriesAssemblerTest, PatientKeysNormaliseIdAndName)
{
    DicomMetadata a = header();
    a.patientID = " 123 ";
    DicomMetadata b = header();
    // The caret and the double space both become one space, and letters are upper-cased, so both
    // names turn into "IVANOV IVAN".
    b.patientName = "Ivanov  Ivan";
    // A second study UID makes the merge visible as two studies under one patient.
    b.studyInstanceUID = "1.2.99";
    const Assembly assembly = assemble({test::fileValue(a), test::fileValue(b)});
    ASSERT_EQ(assembly.patients.size(), 1u);
    // ID and name are joined by the byte 0x1F. The literal works because "I" is no hex digit; a
    // name starting with A to F right after \x1F would be read as part of the escape.
    EXPECT_EQ(assembly.patients[0]->id(), std::string("123\x1FIVANOV IVAN"));
    // The patient shows a name as written in one of the files, not the normalised one. Which file
    // supplies it is left open.
    EXPECT_TRUE(assembly.patients[0]->name() == "IVANOV^IVAN" || assembly.patients[0]->name() == "Ivanov  Ivan");
    EXPECT_EQ(assembly.patients[0]->studies().size(), 2u);

    DicomMetadata cyrillic = header();
    // Upper-casing has to cover Cyrillic, and a tab counts as white space just like a blank.
    cyrillic.patientName = "Иванов^иван\tпетрович";
    EXPECT_EQ(DicomLoader::patientKey(cyrillic), std::string("123\x1FИВАНОВ ИВАН ПЕТРОВИЧ"));

    DicomMetadata anonymous = header();
    anonymous.patientID = "";
    const Assembly unknown = assemble({test::fileValue(anonymous)});
    // The placeholder stands both in the key and in the patient's visible ID.
    EXPECT_EQ(unknown.patients.at(0)->id(), std::string("UNKNOWN\x1FIVANOV IVAN"));
    EXPECT_EQ(unknown.patients[0]->patientID(), "UNKNOWN");
}

TEST(SeriesAssemblerTest, CompressedMultiFrameFilesSplitOnlyWithEveryFrame)
{
    DicomMetadata h = header("1.2.9", 40);
    h.numberOfFrames = 120;
    // Each frame's first byte is its index, which fits a byte for 120 frames, so the loop below
    // can tell which frame landed where.
    const auto compressed = [&](std::size_t frames) {
        std::vector<core::ByteBuffer> encapsulated;
        for (std::size_t i = 0; i < frames; ++i)
            encapsulated.push_back(core::ByteBuffer::copyOf(std::vector<std::uint8_t>{static_cast<std::uint8_t>(i), 1, 2}));
        return std::make_shared<const DicomFile>("/x/mf.dcm", h, encapsulated.front(), encapsulated, true,
                                                 "1.2.840.10008.1.2.4.70");
    };
    const auto split = DicomLoader::expandMultiFrame(compressed(120));
    ASSERT_TRUE(split);
    ASSERT_EQ(split->size(), 120u);
    for (std::size_t i = 0; i < 120; ++i) {
        const DicomFile& frame = *(*split)[i];
        // Frame i takes the file's instance number plus i: 40 for the first frame, 159 for the
        // last.
        EXPECT_EQ(frame.metadata().instanceNumber, 40 + static_cast<std::int64_t>(i));
        EXPECT_EQ(frame.metadata().numberOfFrames, 1);
        EXPECT_EQ(frame.pixelData()[0], i);
        // A split frame carries its own bytes as pixel data and no longer a frame list, but stays
        // marked as compressed.
        EXPECT_FALSE(frame.encapsulatedFrames());
        EXPECT_TRUE(frame.isCompressed());
    }

    // Set up after the successful split, so the count of one below covers the short file alone.
    LogCapture log;
    const Assembly assembly = assemble({compressed(119)});
    EXPECT_TRUE(assembly.patients.empty()) << "a file that cannot be split is no one-slice series";
    ASSERT_EQ(assembly.failures.size(), 1u);
    // The arguments are the frames found, then the frames expected.
    EXPECT_EQ(assembly.failures[0].error, DicomError::truncatedPixelData(119, 120));
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].level, platform::LogLevel::error);
    // Matched from the colon on, which leaves the text before it free to change.
    EXPECT_NE(log.records[0].message.find(": ожидалось 120 кадров, получено 119 — не развёрнут"), std::string::npos);
}

TEST(SeriesAssemblerTest, NativeMultiFrameFilesShareTheirPixelBytes)
{
    DicomMetadata h = header();
    h.numberOfFrames = 100;
    h.pixelFormat.rows = 512;
    h.pixelFormat.columns = 512;
    // 512 x 512 x 2 = 524,288 bytes a frame, times 100 frames, is exactly this size.
    const auto whole = test::fileValue(h, 52'428'800);
    const auto split = DicomLoader::expandMultiFrame(whole);
    ASSERT_TRUE(split);
    ASSERT_EQ(split->size(), 100u);
    // First, middle and last frame are enough to show a wrong offset.
    for (std::size_t i : {std::size_t{0}, std::size_t{57}, std::size_t{99}}) {
        const auto& frame = (*split)[i]->pixelData();
        EXPECT_EQ(frame.size(), 524'288u);
        EXPECT_TRUE(frame.sharesStorageWith(whole->pixelData()));
        // Same address, not just equal bytes: frame 57 begins 29,884,416 bytes into the file's
        // buffer. Copying would double the memory needed for such a file.
        EXPECT_EQ(frame.data(), whole->pixelData().data() + i * 524'288);
    }

    LogCapture log;
    // One byte short leaves 99 whole frames, so the file is refused as a whole instead of losing
    // its last frame.
    const auto shortFile = DicomLoader::expandMultiFrame(test::fileValue(h, 52'428'799));
    ASSERT_FALSE(shortFile);
    EXPECT_EQ(shortFile.error(), DicomError::truncatedPixelData(99, 100));
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_NE(log.records[0].message.find(": 100 кадров, bytes=52428799, frameBytes=524288 — не развёрнут"),
              std::string::npos);

    DicomMetadata tiny = header();
    tiny.numberOfFrames = 4;
    tiny.pixelFormat.rows = 2;
    tiny.pixelFormat.columns = 2;
    const auto small = DicomLoader::expandMultiFrame(test::fileValue(tiny, 32));
    ASSERT_TRUE(small);
    EXPECT_FALSE((*small)[1]->pixelData().sharesStorageWith(test::fileValue(tiny, 32)->pixelData()));
    // Frames are 2 x 2 x 2 = 8 bytes, so frame 1 starts at byte 8 of the pattern, whose value is
    // 109.
    EXPECT_EQ((*small)[1]->pixelData()[0], static_cast<std::uint8_t>(8 * 13 + 5)) << "frames under 4096 bytes are copied";

    DicomMetadata oneBit = tiny;
    // With 1 bit allocated the split reports invalid pixel data, a different error kind from the
    // truncated one above.
    oneBit.pixelFormat.bitsAllocated = 1;
    EXPECT_EQ(DicomLoader::expandMultiFrame(test::fileValue(oneBit, 32)).error().kind(),
              DicomError::Kind::invalidPixelData);
}

TEST(SeriesAssemblerTest, FramePositionsRescalesAndDolphinStacks)
{
    DicomMetadata h = header("1.2.9", 10);
    // Three frames of 8 bytes each match the 24 bytes passed to fileValue below.
    h.numberOfFrames = 3;
    h.pixelFormat.rows = 2;
    h.pixelFormat.columns = 2;
    h.imagePosition = {1.0, 2.0, 3.0};
    h.hasImagePositionPatient = true;
    h.hasImageOrientationPatient = true;
    h.sliceThickness = 0.5;
    h.hasSliceThickness = true;

    // Extrapolated along the normal: not a position from the file.
    auto split = DicomLoader::expandMultiFrame(test::fileValue(h, 24));
    ASSERT_TRUE(split);
    for (std::size_t i = 0; i < 3; ++i) {
        // The slice thickness serves as the step: z is 3.0, 3.5 and 4.0.
        EXPECT_EQ((*split)[i]->metadata().imagePosition, (core::Vec3{1.0, 2.0, 3.0 + 0.5 * static_cast<double>(i)}));
        // Holds for the first frame too, although its position equals the stored one, so the
        // frames of a stack are treated alike.
        EXPECT_FALSE((*split)[i]->metadata().hasImagePositionPatient);
    }
    // ... so the series is ordered by instance number.
    const Assembly assembly = assemble({test::fileValue(h, 24)});
    const auto& files = assembly.patients.at(0)->studies().at(0)->series().at(0)->files();
    ASSERT_EQ(files.size(), 3u);
    // Instance numbers run 10, 11, 12, so the last slice is 12.
    EXPECT_EQ(files[2]->metadata().instanceNumber, 12);

    // Dolphin export with isotropic voxels: centred on the stored position.
    DicomMetadata dolphin = h;
    dolphin.seriesDescription = "Dolphin 3D";
    // Spacings of 0.3 and 0.301 and a thickness of 0.299 differ by less than 1 %, which counts as
    // isotropic.
    dolphin.pixelSpacing = {0.3, 0.301};
    dolphin.hasPixelSpacing = true;
    dolphin.sliceThickness = 0.299;
    split = DicomLoader::expandMultiFrame(test::fileValue(dolphin, 24));
    ASSERT_TRUE(split);
    EXPECT_TRUE((*split)[0]->metadata().hasImagePositionPatient);
    // The middle of three frames sits at the stored z = 3.0, and the stack runs against the
    // normal: 3.299, 3.0, 2.701. Unlike the extrapolated case, these positions are flagged as
    // real.
    EXPECT_NEAR((*split)[0]->metadata().imagePosition.z, 3.0 + 0.299, 1e-12);
    EXPECT_NEAR((*split)[1]->metadata().imagePosition.z, 3.0, 1e-12);
    EXPECT_NEAR((*split)[2]->metadata().imagePosition.z, 3.0 - 0.299, 1e-12);
    // About 3 % apart, so no positions are offered for this stack.
    dolphin.pixelSpacing = {0.3, 0.31}; // not isotropic within 1 %
    EXPECT_FALSE(DicomLoader::dolphinFramePositions(dolphin, 3, {0, 0, 1}));

    // Per-frame positions and rescales of enhanced files win.
    DicomMetadata enhanced = h;
    // Out of order on purpose, so that sorting by position and by instance number give different
    // results.
    enhanced.framePositions = {{0, 0, 9}, {0, 0, 7}, {0, 0, 8}};
    enhanced.frameRescaleSlopes = {1.0, 2.0, 3.0};
    enhanced.frameRescaleIntercepts = {-1.0, -2.0, -3.0};
    split = DicomLoader::expandMultiFrame(test::fileValue(enhanced, 24));
    ASSERT_TRUE(split);
    EXPECT_EQ((*split)[1]->metadata().imagePosition, (core::Vec3{0, 0, 7}));
    EXPECT_TRUE((*split)[1]->metadata().hasImagePositionPatient);
    EXPECT_EQ((*split)[2]->metadata().rescaleSlope, 3.0);
    EXPECT_EQ((*split)[2]->metadata().rescaleIntercept, -3.0);
    // The per-frame lists describe the whole stack. A single frame keeps only its own values, so
    // it is not mistaken for a file with lists.
    EXPECT_TRUE((*split)[2]->metadata().framePositions.empty());
    EXPECT_TRUE((*split)[2]->metadata().frameRescaleSlopes.empty());
    const Assembly sorted = assemble({test::fileValue(enhanced, 24)});
    const auto& byPosition = sorted.patients.at(0)->studies().at(0)->series().at(0)->files();
    // Sorted by z = 7, 8, 9, which are frames 1, 2 and 0, hence instance numbers 11, 12 and 10.
    EXPECT_EQ(byPosition[0]->metadata().instanceNumber, 11);
    EXPECT_EQ(byPosition[2]->metadata().instanceNumber, 10);
}

TEST(SeriesAssemblerTest, SliceOrderFallsBackToInstanceNumbersWithoutFullGeometry)
{
    std::vector<DicomFilePtr> files;
    for (int i = 0; i < 4; ++i) {
        DicomMetadata h = header("1.2.9", 4 - i); // instance numbers run against the positions
        h.imagePosition = {0.0, 0.0, static_cast<double>(i)};
        h.hasImagePositionPatient = true;
        h.hasImageOrientationPatient = true;
        files.push_back(test::fileValue(h));
    }
    auto sorted = DicomLoader::sortSlices(files);
    // Position decides: z = 0 belongs to instance 4, so the numbers come out descending.
    EXPECT_EQ(sorted.front()->metadata().instanceNumber, 4);
    EXPECT_EQ(sorted.back()->metadata().instanceNumber, 1);

    DicomMetadata noOrientation = files[1]->metadata();
    // One file without an orientation is enough to switch the whole list to instance numbers; the
    // two orders are not mixed.
    noOrientation.hasImageOrientationPatient = false;
    files[1] = test::fileValue(noOrientation);
    sorted = DicomLoader::sortSlices(files);
    EXPECT_EQ(sorted.front()->metadata().instanceNumber, 1);
    EXPECT_EQ(sorted.back()->metadata().instanceNumber, 4);
    // An empty list is valid input and comes back empty.
    EXPECT_TRUE(DicomLoader::sortSlices({}).empty());
}

TEST(SeriesAssemblerTest, AScoutInTheScansSeriesBecomesASeriesOfItsOwn)
{
    // Each file gets its own SOP instance UID, since a repeat within a series would be dropped and
    // spoil the counts.
    const auto file = [](const std::string& series, std::int64_t instance, const std::string& imageType) {
        DicomMetadata h = header(series, instance);
        h.sopInstanceUID = series + "." + std::to_string(instance);
        h.imageType = imageType;
        return test::fileValue(h);
    };
    // The scan with its scout, and a series of scouts alone (which keeps its key).
    const std::vector files{
        file("1.2.9", 1, "ORIGINAL\\PRIMARY\\AXIAL"), file("1.2.9", 2, "original\\primary\\localizer"),
        file("1.2.9", 3, "ORIGINAL\\PRIMARY\\AXIAL"), file("1.2.10", 1, "ORIGINAL\\PRIMARY\\LOCALIZER"),
        file("1.2.10", 2, "ORIGINAL\\PRIMARY\\LOCALIZER")};
    const Assembly assembly = assemble(files);
    ASSERT_EQ(assembly.patients.size(), 1u);
    // Keyed by series id, so the order of the series does not matter, while each list keeps the
    // slice order.
    std::map<std::string, std::vector<std::int64_t>> instances;
    for (const auto& series : assembly.patients[0]->studies().at(0)->series())
        for (const auto& f : series->files())
            instances[series->id()].push_back(f->metadata().instanceNumber);
    // The scout's key is derived from the series it was taken out of, so scouts from two scans do
    // not end up together.
    const std::string scoutID = derivedDicomUID("localizer|1.2.9");
    EXPECT_EQ(instances, (std::map<std::string, std::vector<std::int64_t>>{
                             {"1.2.9", {1, 3}}, {"1.2.10", {1, 2}}, {scoutID, {2}}}));
    // The same files on another load give the scout the same series.
    EXPECT_EQ(assemble(files).patients[0]->studies().at(0)->series().size(), 3u);
}

TEST(SeriesAssemblerTest, ImagesOfAnotherOrientationInASeriesBecomeASeriesOfTheirOwn)
{
    const auto file = [](std::int64_t instance, core::Vec3 column, double along) {
        DicomMetadata h = header("1.2.9", instance);
        h.sopInstanceUID = "1.2.9." + std::to_string(instance);
        h.hasImagePositionPatient = h.hasImageOrientationPatient = true;
        h.imageOrientationRow = {1, 0, 0};
        h.imageOrientationCol = column;
        // Steps along the plane's own normal: +z for the axial files and +y for the frontal ones,
        // so each stack has a slice order of its own.
        h.imagePosition = h.imageOrientationRow.cross(column) * along;
        return test::fileValue(h);
    };
    const core::Vec3 axial{0, 1, 0};
    const core::Vec3 frontal{0, 0, -1};
    // Noise in the last digits of an orientation is one plane still.
    const core::Vec3 nearlyAxial = core::Vec3{0, 1, 0.0004} / core::Vec3{0, 1, 0.0004}.length();
    // The two orientations are interleaved, so the grouping cannot rely on files of one plane
    // being neighbours.
    const std::vector files{file(1, axial, 0), file(5, frontal, 0), file(2, nearlyAxial, 1), file(6, frontal, 1),
                            file(3, axial, 2)};
    const Assembly assembly = assemble(files);
    std::map<std::string, std::vector<std::int64_t>> instances;
    for (const auto& series : assembly.patients.at(0)->studies().at(0)->series())
        for (const auto& f : series->files())
            instances[series->id()].push_back(f->metadata().instanceNumber);
    ASSERT_EQ(instances.size(), 2u);
    // The larger stack keeps the series, in slice order; the frontal pair has a key of its own.
    EXPECT_EQ(instances.at("1.2.9"), (std::vector<std::int64_t>{1, 2, 3}));
    // With the known key removed, the single entry left is the frontal stack, whose key is checked
    // only by its prefix.
    instances.erase("1.2.9");
    EXPECT_EQ(instances.begin()->second, (std::vector<std::int64_t>{5, 6}));
    EXPECT_TRUE(instances.begin()->first.starts_with("2.25."));

    // Without an orientation on every file the series stays whole.
    DicomMetadata bare = header("1.2.9", 7);
    bare.sopInstanceUID = "1.2.9.7";
    std::vector withBare = files;
    // Six files in one series: a single image without orientation stops the split, even for the
    // frontal pair that would otherwise leave.
    withBare.push_back(test::fileValue(bare));
    EXPECT_EQ(assemble(withBare).patients.at(0)->studies().at(0)->series().size(), 1u);
}

TEST(SeriesAssemblerTest, ImagesOfAnotherShapeInASeriesBecomeASeriesOfTheirOwn)
{
    const auto file = [](std::int64_t instance, int rows, int columns, int bits = 16) {
        DicomMetadata h = header("1.2.9", instance);
        h.sopInstanceUID = "1.2.9." + std::to_string(instance);
        h.pixelFormat.rows = rows;
        h.pixelFormat.columns = columns;
        h.pixelFormat.bitsAllocated = bits;
        return test::fileValue(h);
    };
    // Two reconstructions of one scan under one series UID, and an 8-bit screenshot.
    const std::vector files{file(1, 400, 400), file(101, 256, 256), file(2, 400, 400), file(102, 256, 256),
                            file(3, 400, 400), file(200, 400, 400, 8)};
    const auto instancesBySeries = [](const Assembly& assembly) {
        std::map<std::string, std::vector<std::int64_t>> instances;
        for (const auto& series : assembly.patients.at(0)->studies().at(0)->series())
            for (const auto& f : series->files())
                instances[series->id()].push_back(f->metadata().instanceNumber);
        return instances;
    };
    auto instances = instancesBySeries(assemble(files));
    ASSERT_EQ(instances.size(), 3u);
    // The shape with the most images keeps the series; the others have keys of their own,
    // the same on the next load.
    EXPECT_EQ(instances.at("1.2.9"), (std::vector<std::int64_t>{1, 2, 3}));
    // The key is derived from this exact text, so any change to its format gives the split-off
    // series new ids.
    EXPECT_EQ(instances.at(derivedDicomUID("shape|1.2.9|256x256x16u1")), (std::vector<std::int64_t>{101, 102}));
    EXPECT_EQ(instances.at(derivedDicomUID("shape|1.2.9|400x400x8u1")), (std::vector<std::int64_t>{200}));
    // Reversed input has to give the same map: the series key goes to the largest group, not the
    // first one met, and slices are sorted again.
    EXPECT_EQ(instancesBySeries(assemble({files.rbegin(), files.rend()})), instances);

    // A series of one shape keeps its key and all its files.
    const std::vector uniform{file(1, 400, 400), file(2, 400, 400)};
    instances = instancesBySeries(assemble(uniform));
    EXPECT_EQ(instances, (std::map<std::string, std::vector<std::int64_t>>{{"1.2.9", {1, 2}}}));
}

TEST(SeriesAssemblerTest, StudiesSeriesAndPatientsComeOutSorted)
{
    const auto file = [](std::string name, std::string study, std::string date, std::string series, std::int64_t number) {
        DicomMetadata h = header(std::move(series));
        // Copies the name before the next line moves it; swapped, the patient ID would be read
        // from a moved-from string.
        h.patientID = name;
        h.patientName = std::move(name);
        h.studyInstanceUID = std::move(study);
        h.studyDate = std::move(date);
        h.seriesNumber = number;
        return test::fileValue(h);
    };
    // Handed in unsorted: PETROV comes first, and the two series of s2 arrive with number 5 before
    // number 2.
    const Assembly assembly = assemble({
        file("PETROV", "s1", "20230105", "a", 1),
        file("IVANOV", "s2", "20240101", "b", 5),
        file("IVANOV", "s3", "20231231", "c", 1),
        file("IVANOV", "s4", "", "d", 1),
        file("IVANOV", "s2", "20240101", "e", 2),
    });
    ASSERT_EQ(assembly.patients.size(), 2u);
    EXPECT_EQ(assembly.patients[0]->name(), "IVANOV");
    const auto& studies = assembly.patients[0]->studies();
    ASSERT_EQ(studies.size(), 3u);
    // A study without a date sorts before the dated ones, as an empty string does.
    EXPECT_EQ(studies[0]->date(), "");
    // Dates are written as year, month, day, so ordering them as text is also ordering them by
    // time.
    EXPECT_EQ(studies[1]->date(), "20231231");
    EXPECT_EQ(studies[2]->date(), "20240101");
    ASSERT_EQ(studies[2]->series().size(), 2u);
    EXPECT_EQ(studies[2]->series()[0]->seriesNumber(), 2);
    EXPECT_EQ(studies[2]->series()[1]->seriesNumber(), 5);
    // Grouping and sorting neither lose nor repeat a file.
    EXPECT_EQ(allFiles(assembly).size(), 5u);
}

} // namespace
} // namespace quor::dicom
