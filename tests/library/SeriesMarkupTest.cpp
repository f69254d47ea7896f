// SPDX-License-Identifier: LicenseRef-Quor
#include "library/SeriesMarkup.h"

#include "ceph/CephPointsStore.h"
#include "comparison/StoredComparisonMeasurements.h"
#include "comparison/StoredSuperimposition.h"
#include "ceph/CephSourceStore.h"
#include "planning/MeasurementsStore.h"
#include "teeth/SeriesFindings.h"
#include "teeth/ToothNotesDocument.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quor::library {
namespace {

namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// caller's next line runs.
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
        // Written straight to the store's path, since the checks below look only at whether the
        // file exists and never at its content.
        writeFile(*measurements.fileURL(uid), "{}");
        ASSERT_TRUE(findings.save(teeth::SeriesFindings{uid, 0.0, {}}));
    }
    // Held open across the clear on purpose: the test needs a live document to see that removal
    // reaches it and not just its file.
    auto notes = teeth::ToothNotesDocument::shared(removed, findings);
    ASSERT_TRUE(notes);
    teeth::ToothLabel tooth;
    tooth.id = core::Uuid::random();
    tooth.fdi = 11;
    (*notes)->upsert("скол", tooth, std::nullopt);
    // Taken before the clear, so that the check afterwards looks at the very path that was seen to
    // exist.
    const fs::path notesFile = (*notes)->url();
    ASSERT_TRUE(fs::exists(notesFile));

    ASSERT_TRUE(SeriesMarkup::standard().clear(removed));

    EXPECT_FALSE(fs::exists(*measurements.fileURL(removed)));
    EXPECT_FALSE(fs::exists(*findings.fileURL(removed)));
    EXPECT_FALSE(fs::exists(notesFile));
    EXPECT_TRUE((*notes)->isRemoved()); // the open document never writes the file back
    // The second series had the same two files written and was not cleared, so a remover that
    // ignored the UID would fail here.
    EXPECT_TRUE(fs::exists(*measurements.fileURL(kept)));
    EXPECT_TRUE(fs::exists(*findings.fileURL(kept)));
    EXPECT_TRUE(SeriesMarkup::standard().clear(removed)); // nothing left: no failure
}

// The ceph screen's projection markup and any picture imported under the series go too.
TEST(SeriesMarkup, TheStandardRemoversClearTheCephMarkupAndSourceOfOneSeries)
{
    const std::string removed = "1.2.840.3";
    const std::string kept = "1.2.840.4";
    auto& markups = ceph::CephPointsStore::shared();
    auto& sources = ceph::CephSourceStore::shared();
    for (const std::string& uid : {removed, kept})
        markups.save(uid, {{ceph::CephLandmark::S, {0.1, 0.2}}}, {}, std::nullopt, {});
    const auto imported = sources.storeImportedCephSource("PNG", 10, 10, std::nullopt, "ceph.png", removed);
    ASSERT_TRUE(imported);
    // The imported picture's points are saved under a key of their own, built from the series UID.
    // The series therefore has two markup files by now, one under the plain UID and one under this
    // key, and both must go.
    markups.save(imported->markupKey(removed), {{ceph::CephLandmark::N, {0.1, 0.2}}}, {}, std::nullopt, {});

    const SeriesMarkup markup = SeriesMarkup::standard();
    // Both calls come before any check, so the expectations below describe their joint result.
    ASSERT_TRUE(markup.clear(removed));
    ASSERT_TRUE(markup.cephSource(removed));

    EXPECT_FALSE(fs::exists(*markups.fileURL(removed)));
    EXPECT_FALSE(fs::exists(*markups.fileURL(imported->markupKey(removed))));
    EXPECT_FALSE(sources.readCephSourceRecord(removed));
    EXPECT_TRUE(fs::exists(*markups.fileURL(kept)));
    EXPECT_TRUE(markup.cephSource(removed)); // nothing left: no failure
}

// The comparison's superimpositions naming the series and its comparison rulers go too.
TEST(SeriesMarkup, TheStandardRemoversClearTheComparisonFilesOfOneSeries)
{
    auto& pairs = comparison::SuperimpositionStore::shared();
    auto& rulers = comparison::ComparisonMeasurementsStore::shared();
    const auto pair = [](std::string base, std::string overlay) {
        return comparison::superimpositionRecord(std::move(base), std::move(overlay), 0, {});
    };
    // Series 5.2 is the overlay of the first pair, the base of the second and absent from the
    // third, so its removal is tested in both positions.
    for (const auto& record : {pair("5.1", "5.2"), pair("5.2", "5.3"), pair("5.1", "5.3")})
        ASSERT_TRUE(pairs.save(record));
    for (const std::string uid : {"5.2", "5.3"}) {
        comparison::StoredComparisonMeasurements record;
        record.seriesUID = uid;
        record.measurements.push_back({"A", 1, "axial", 0, {1, 2, 3}, {4, 5, 6}, {0, 0}});
        ASSERT_TRUE(rulers.save(record));
    }

    const SeriesMarkup markup = SeriesMarkup::standard();
    // These two removers are called one by one instead of through clear(), and their effect is
    // read from the files.
    markup.superimpositions("5.2");
    markup.comparisonMeasurements("5.2");

    EXPECT_FALSE(fs::exists(*pairs.fileURL("5.1", "5.2")));
    EXPECT_FALSE(fs::exists(*pairs.fileURL("5.2", "5.3")));
    // Both series of this pair also appear in a removed pair, yet it stays because it does not
    // name 5.2.
    EXPECT_TRUE(fs::exists(*pairs.fileURL("5.1", "5.3")));
    EXPECT_FALSE(fs::exists(*rulers.fileURL("5.2")));
    EXPECT_TRUE(fs::exists(*rulers.fileURL("5.3")));
}

} // namespace
} // namespace quor::library
