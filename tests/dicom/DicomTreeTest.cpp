// SPDX-License-Identifier: LicenseRef-Quor
#include "dicom/DicomPatient.h"
#include "dicom/DicomTag.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unordered_set>

namespace quor::dicom {
namespace {

TEST(DicomTreeTest, DefaultHeaderHoldsTheDocumentedDefaults)
{
    const DicomMetadata header;
    EXPECT_TRUE(header.patientName.empty() && header.modality.empty() && header.studyDate.empty());
    EXPECT_EQ(header.seriesNumber, 0);
    EXPECT_EQ(header.instanceNumber, 0);
    EXPECT_EQ(header.numberOfFrames, 1);
    // Thickness 1, spacing 1 by 1 and the unit directions all look like real values, so the has
    // flags checked below are what tells a default from a value found in a file.
    EXPECT_EQ(header.sliceThickness, 1.0);
    EXPECT_EQ(header.rescaleSlope, 1.0);
    EXPECT_EQ(header.rescaleIntercept, 0.0);
    EXPECT_EQ(header.imageOrientationRow, (core::Vec3{1, 0, 0}));
    EXPECT_EQ(header.imageOrientationCol, (core::Vec3{0, 1, 0}));
    EXPECT_EQ(header.pixelSpacing, (Spacing2{1, 1}));
    EXPECT_FALSE(header.hasPixelSpacing || header.hasImagePositionPatient || header.hasImageOrientationPatient ||
                 header.hasSliceThickness || header.isMonochrome1);
    EXPECT_EQ(header.pixelFormat.bitsAllocated, 16);
    EXPECT_EQ(header.pixelFormat.bitsStored, 16);
    EXPECT_EQ(header.pixelFormat.samplesPerPixel, 1);
    EXPECT_FALSE(header.windowCenter || header.windowWidth || header.highBit || header.imagerPixelSpacing);
}

TEST(DicomTreeTest, TagsCompareAndHashByBothNumbers)
{
    const DicomTag a{0x0028, 0x9110};
    const DicomTag b{0x0028, 0x9110};
    const DicomTag swapped{0x9110, 0x0028};
    EXPECT_EQ(a, b);
    // Unordered containers rely on equal tags having equal hashes; without that, the lookup of b
    // below could miss a.
    EXPECT_EQ(std::hash<DicomTag>{}(a), std::hash<DicomTag>{}(b));
    EXPECT_NE(a, swapped);
    const std::unordered_set<DicomTag> set{a, swapped};
    // Equality decides here: even if the swapped tag had the same hash, the set would hold both.
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE(set.contains(b));
}

TEST(DicomTreeTest, SliceCountFallsBackToStubCount)
{
    // With no files loaded the stub count of 240 answers. After setFiles it no longer matters, and
    // the list size of 1 is used.
    auto series = std::make_shared<DicomSeries>("1.2.3", "КТ", "CT", 3, std::vector<DicomFilePtr>{}, 240);
    EXPECT_EQ(series->sliceCount(), 240);
    auto file = std::make_shared<const DicomFile>("/a/1.dcm", DicomMetadata{}, core::ByteBuffer{}, std::nullopt,
                                                  false, "1.2.840.10008.1.2.1");
    series->setFiles({file});
    EXPECT_EQ(series->sliceCount(), 1);

    auto study = std::make_shared<DicomStudy>("s", "Исследование", "20240131", std::vector<DicomSeriesPtr>{series});
    EXPECT_FALSE(study->libraryFolder());
    EXPECT_FALSE(study->lastOpenedAt());
    DicomPatient patient("p", "ID1", "Иванов^Иван", {study});
    ASSERT_EQ(patient.studies().size(), 1u);
    EXPECT_EQ(patient.studies().front()->series().front()->files().front()->url(), "/a/1.dcm");
}

DicomFilePtr fileAt(const std::string& url)
{
    return std::make_shared<const DicomFile>(url, DicomMetadata{}, core::ByteBuffer{}, std::nullopt, false,
                                             "1.2.840.10008.1.2.1");
}

TEST(DicomTreeTest, FileSnapshotsStayWhatTheyWereWhileTheSeriesChanges)
{
    DicomSeries series("1.2.3", "КТ", "CT", 3, {fileAt("/a/1.dcm"), fileAt("/a/2.dcm")});
    // Holds the list as it was; the setFiles call that follows must not change what it contains.
    const DicomFileList before = series.files();
    series.setFiles({fileAt("/b/1.dcm")});
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[1]->url(), "/a/2.dcm");
    EXPECT_EQ(series.files().front()->url(), "/b/1.dcm");

    // Another thread reads snapshots while this one keeps replacing the list; every
    // snapshot it sees is one whole list, never a half-written one.
    const std::vector<DicomFilePtr> three{fileAt("/c/1"), fileAt("/c/2"), fileAt("/c/3")};
    // This flag and the counter after it are used by two threads at once, so both are atomic.
    std::atomic<bool> done = false;
    std::atomic<int> torn = 0;
    std::thread reader([&] {
        while (!done) {
            const DicomFileList list = series.files();
            const std::size_t size = list.size();
            std::size_t seen = 0;
            for (const DicomFilePtr& file : list)
                seen += file ? 1u : 0u;
            // The valid sizes are 1, for the /b/1.dcm list in place at the start and for /d/1, and
            // 3 for the longer list. Any other size, or a null entry that leaves seen below size,
            // counts as torn.
            if ((size != 1 && size != 3) || seen != size)
                ++torn;
        }
    });
    // Even steps store one file and odd steps three, so the size changes at every replacement
    // after the first.
    for (int i = 0; i < 2000; ++i)
        series.setFiles(i % 2 ? three : std::vector<DicomFilePtr>{fileAt("/d/1")});
    done = true;
    // The join must come before torn is checked and before the locals captured by reference go
    // away. Destroying a thread that was not joined ends the program.
    reader.join();
    EXPECT_EQ(torn, 0);
}

} // namespace
} // namespace quor::dicom
