// SPDX-License-Identifier: LicenseRef-Quor
#include "library/FolderScan.h"

#include <gtest/gtest.h>

namespace quor::library {
namespace {

namespace fs = std::filesystem;

// A study of one series with two files, "1.dcm" and "2.dcm", in `folder`. Metadata and pixels stay
// empty: the test turns on the paths, which tell where the study lies.
dicom::DicomStudyPtr studyIn(const std::string& id, const fs::path& folder)
{
    std::vector<dicom::DicomFilePtr> files;
    for (const char* name : {"1.dcm", "2.dcm"})
        files.push_back(std::make_shared<const dicom::DicomFile>(folder / name, dicom::DicomMetadata{},
                                                                 core::ByteBuffer{}, std::nullopt, false, ""));
    auto series = std::make_shared<dicom::DicomSeries>(id + ".1", "", "CT", 1, files);
    return std::make_shared<dicom::DicomStudy>(id, "", "20240315", std::vector<dicom::DicomSeriesPtr>{series});
}

// A failure that counts as a loss, in contrast to `notADicomFile`.
dicom::DicomLoadFailure cutShort(const fs::path& file)
{
    return {file, dicom::DicomError::invalidPixelData("cut")};
}

// A file that failed is the loss of the study it lay beside; one beside no study's
// files may be any study's. Files that are no DICOM at all are nobody's loss.
TEST(FolderScanTest, UnreadFilesAreToldWithTheStudiesTheyLayBeside)
{
    const fs::path disk = "/media/disk";
    auto first = studyIn("1.1", disk / "a");
    auto second = studyIn("1.2", disk / "b");
    auto patient = std::make_shared<dicom::DicomPatient>("p", "P", "Иванов^Иван",
                                                         std::vector<dicom::DicomStudyPtr>{first, second});
    // The first study loses "a/3.dcm" plus the two files that lie beside no study, 1 + 2 = 3. The
    // second has only those two. "y.dcm" lies in the parent of both folders, which does not count
    // as beside. "readme.txt" lies in the second study's folder but is no DICOM, so it adds
    // nothing.
    const std::vector<dicom::DicomLoadFailure> failures = {
        cutShort(disk / "a" / "3.dcm"),
        cutShort(disk / "loose" / "x.dcm"),
        cutShort(disk / "y.dcm"),
        {disk / "b" / "readme.txt", dicom::DicomError::notADicomFile(disk / "b" / "readme.txt")},
    };
    noteUnreadFiles({patient}, failures);
    EXPECT_TRUE(first->readWarning().starts_with("Часть файлов снимка не прочитана (3). ")) << first->readWarning();
    EXPECT_TRUE(second->readWarning().starts_with("Часть файлов снимка не прочитана (2). ")) << second->readWarning();

    // A second call with only the text file empties both warnings: each call works them out anew
    // instead of adding to the old ones.
    noteUnreadFiles({patient}, {failures.back()});
    EXPECT_EQ(first->readWarning(), "");
    EXPECT_EQ(second->readWarning(), "");
}

} // namespace
} // namespace quor::library
