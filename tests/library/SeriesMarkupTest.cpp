// SPDX-License-Identifier: LicenseRef-Quor
#include "library/SeriesMarkup.h"

#include "planning/MeasurementsStore.h"
#include "teeth/SeriesFindings.h"
#include "teeth/ToothNotesDocument.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quor::library {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

// A deleted study must take the dental workspace's files of its series along, and only those.
TEST(SeriesMarkup, TheStandardRemoversClearAnnotationsFindingsAndNotesOfOneSeries)
{
    const std::string removed = "1.2.840.1";
    const std::string kept = "1.2.840.2";
    auto& measurements = planning::MeasurementsStore::shared();
    auto& findings = teeth::FindingsStore::shared();
    for (const std::string& uid : {removed, kept}) {
        writeFile(*measurements.fileURL(uid), "{}");
        ASSERT_TRUE(findings.save(teeth::SeriesFindings{uid, 0.0, {}}));
    }
    auto notes = teeth::ToothNotesDocument::shared(removed, findings);
    ASSERT_TRUE(notes);
    teeth::ToothLabel tooth;
    tooth.id = core::Uuid::random();
    tooth.fdi = 11;
    (*notes)->upsert("скол", tooth, std::nullopt);
    const fs::path notesFile = (*notes)->url();
    ASSERT_TRUE(fs::exists(notesFile));

    ASSERT_TRUE(SeriesMarkup::standard().clear(removed));

    EXPECT_FALSE(fs::exists(*measurements.fileURL(removed)));
    EXPECT_FALSE(fs::exists(*findings.fileURL(removed)));
    EXPECT_FALSE(fs::exists(notesFile));
    EXPECT_TRUE((*notes)->isRemoved()); // the open document never writes the file back
    EXPECT_TRUE(fs::exists(*measurements.fileURL(kept)));
    EXPECT_TRUE(fs::exists(*findings.fileURL(kept)));
    EXPECT_TRUE(SeriesMarkup::standard().clear(removed)); // nothing left: no failure
}

} // namespace
} // namespace quor::library
