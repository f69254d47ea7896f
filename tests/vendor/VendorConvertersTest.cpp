// SPDX-License-Identifier: LicenseRef-Quor
#include "vendor/VendorConverters.h"

#include "dicom/FileCollector.h"
#include "support/TempDir.h"
#include "support/VendorTestSupport.h"

#include <gtest/gtest.h>

namespace quor::vendor {
namespace {

namespace fs = std::filesystem;

// Checks the table of vendor converters and what the folder walk does with it when a conversion
// fails. The walk runs over real files in a TempDir: it announces the conversion, gets an error,
// turns it into a note and goes on to the next file.
TEST(VendorConvertersTest, TheWalkReportsAFailedVendorConversionAndSkipsItsSlices)
{
    quor::test::TempDir dir;
    // A GALILEOS volume whose header names four slices but holds one.
    const std::string header = "<FBPParams><VolSizeX>2</VolSizeX><VolSizeY>2</VolSizeY><VolSizeZ>4</VolSizeZ>"
                               "<VoxelSizeX>0.25</VoxelSizeX><VoxelSizeY>0.25</VoxelSizeY>"
                               "<VoxelSizeZ>0.25</VoxelSizeZ></FBPParams>";
    dir.write("in/b/x_vol_0/x_vol_0", quor::test::gzip(header));
    // Eight bytes are one 2 x 2 slice at two bytes a pixel.
    dir.write("in/b/x_vol_0/x_vol_0_0", quor::test::gzip(std::string(8, '\1')));
    dir.write("in/c.dcm", "after");

    std::vector<std::string> statuses;
    const dicom::DicomLoader::StatusSink sink{[&](const std::string& text) { statuses.push_back(text); }, {}};
    const auto collected = dicom::DicomLoader::gatherFiles(dir / "in", sink, dir / "work", volumeConverters());
    // The file beside the volume's folder is still collected, and the volume's own gzip files must
    // not appear as candidates.
    ASSERT_EQ(collected.candidates, (std::vector<fs::path>{dir / "in/c.dcm"}));
    ASSERT_EQ(collected.notes.size(), 1u);
    EXPECT_TRUE(collected.notes[0].starts_with("Снимок с диска Sirona GALILEOS не прочитан: ")) << collected.notes[0];
    EXPECT_EQ(statuses, (std::vector<std::string>{"Перевожу снимок GALILEOS…"}));
    EXPECT_TRUE(collected.workFolders.empty());
}

TEST(VendorConvertersTest, EachFormatHasItsStatusTextAndDetector)
{
    const auto converters = volumeConverters();
    ASSERT_EQ(converters.size(), 4u);
    std::vector<std::string_view> texts;
    for (const dicom::VolumeConverter& converter : converters) {
        texts.push_back(converter.statusText);
        EXPECT_NE(converter.detect, nullptr);
        EXPECT_NE(converter.convert, nullptr);
    }
    // The comparison fixes the order of the table too, so adding or moving a converter needs a
    // change here.
    EXPECT_EQ(texts, (std::vector<std::string_view>{"Перевожу снимок NNTViewer…", "Перевожу снимок GALILEOS…",
                                                    "Перевожу снимок InVivo…", "Перевожу снимок J. Morita…"}));
}

} // namespace
} // namespace quor::vendor
