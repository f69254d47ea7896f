// SPDX-License-Identifier: LicenseRef-Quor
#include "dicom/MainSeriesChoice.h"

#include "LoaderTestSupport.h"

#include <gtest/gtest.h>

namespace quor::dicom {
namespace {

// Checks which series preferredVolumeSeries picks from a list and which values acquisitionTraits
// gives a series. A SeriesSpec names the few properties that matter to a test, and series() turns
// it into a DicomSeries whose slices share one header. The tests compare the chosen pointer, often
// with the list in both orders, and read single traits by index, so a change in the order of the
// traits has to be followed here. Stub series without files cover the case where only a slice
// count is known.
struct SeriesSpec {
    std::string description;
    std::string imageType;
    int slices = 0;
    int bitsAllocated = 16;
    bool axialOrientation = true;
};

DicomSeriesPtr series(const SeriesSpec& spec)
{
    DicomMetadata header;
    header.imageType = spec.imageType;
    header.pixelFormat.bitsAllocated = spec.bitsAllocated;
    header.hasImageOrientationPatient = spec.axialOrientation;
    // Fills the vector with copies of one shared pointer: the series has the right length, but its
    // files are all the same object.
    std::vector<DicomFilePtr> files(static_cast<std::size_t>(spec.slices), test::fileValue(header));
    // The id joins description and image type, so two specs alike in both give equal ids. The
    // tests still tell such series apart, as they compare pointers.
    return std::make_shared<DicomSeries>(spec.description + spec.imageType, spec.description, "CT", 1,
                                         std::move(files));
}

TEST(MainSeriesChoiceTest, PrimaryAxialBeatsDerivedInEitherOrder)
{
    // Both series have 400 slices, so the slice count cannot decide between them.
    const auto primary = series({"", "ORIGINAL\\PRIMARY\\AXIAL", 400});
    const auto derived = series({"", "DERIVED\\SECONDARY\\REFORMATTED", 400});
    EXPECT_EQ(preferredVolumeSeries({primary, derived}), primary);
    EXPECT_EQ(preferredVolumeSeries({derived, primary}), primary);
    // The last trait is the slice count. The third is 1 for both series, since the spec's
    // orientation flag is on by default.
    EXPECT_EQ(acquisitionTraits(*primary), (AcquisitionTraits{1, 1, 1, 1, 0, 400}));
    EXPECT_EQ(acquisitionTraits(*derived), (AcquisitionTraits{0, 0, 1, 0, 0, 400}));
}

TEST(MainSeriesChoiceTest, WithoutCandidatesEverySeriesIsRankedAndTiesKeepTheEarliest)
{
    // Too few slices on one side, 8 bits on the other. Their descriptions and image types are
    // equally empty, so 300 slices win over 9.
    const auto nineSlices = series({"", "", 9});
    const auto eightBit = series({"", "", 300, 8});
    EXPECT_EQ(preferredVolumeSeries({nineSlices, eightBit}), eightBit);
    EXPECT_EQ(preferredVolumeSeries({eightBit, nineSlices}), eightBit);

    const auto first = series({"", "ORIGINAL\\PRIMARY", 10});
    const auto second = series({"", "ORIGINAL\\PRIMARY", 10});
    EXPECT_EQ(preferredVolumeSeries({first, second}), first);
    EXPECT_EQ(preferredVolumeSeries({}), nullptr);

    // Series known only by their stub counts are never candidates but are ranked.
    const auto stub = [](std::int64_t count) { return std::make_shared<DicomSeries>("s", "", "CT", 1, std::vector<DicomFilePtr>{}, count); };
    const auto small = stub(100);
    const auto largeA = stub(240);
    const auto largeB = stub(240);
    EXPECT_EQ(preferredVolumeSeries({small, largeA, largeB}), largeA);
    // With no file to read a header from, the orientation trait is 0, while the count still comes
    // from the stub.
    EXPECT_EQ(acquisitionTraits(*largeA), (AcquisitionTraits{0, 0, 0, 0, 0, 240}));
}

TEST(MainSeriesChoiceTest, OrientationAndDescriptionTraits)
{
    DicomMetadata coronal;
    coronal.hasImageOrientationPatient = true;
    // The orientation flag is set, yet columns running along -z are not axial: the flag alone does
    // not earn the trait.
    coronal.imageOrientationCol = {0.0, 0.0, -1.0};
    const DicomSeries coronalSeries("c", "", "CT", 1, {test::fileValue(coronal)});
    EXPECT_EQ(acquisitionTraits(coronalSeries)[2], 0);
    EXPECT_EQ(acquisitionTraits(*series({"", "", 1, 16, false}))[2], 0);
    EXPECT_EQ(acquisitionTraits(*series({"", "", 1, 16, true}))[2], 1);

    // The Cyrillic words match in any of the letter cases listed. "Ax" and a lone "Акс." do not
    // count, though "Акс срез" does.
    const std::vector<std::pair<std::string, std::int64_t>> descriptions{
        {"Axial 0.2mm", 1}, {"Аксиальные срезы", 1}, {"Акс срез", 1}, {"АКСИАЛЬНЫЙ", 1},
        {"Ax 0.2mm", 0},    {"Акс.", 0},              {"", 0},
    };
    for (const auto& [description, expected] : descriptions)
        EXPECT_EQ(acquisitionTraits(*series({description, "", 1}))[4], expected) << description;

    // Image type tokens are whole words after upper-casing; empty parts are dropped.
    EXPECT_EQ(acquisitionTraits(*series({"", "original\\\\primary\\axial", 1}))[0], 1);
    // "ORIGINALS" merely contains the expected word, so a substring search would fail here.
    EXPECT_EQ(acquisitionTraits(*series({"", "ORIGINALS\\PRIMARY\\AXIAL", 1}))[1], 0);
}

} // namespace
} // namespace quor::dicom
