// SPDX-License-Identifier: LicenseRef-Quor
#include "library/SeriesMarkup.h"

#include "ceph/CephPointsStore.h"
#include "ceph/CephSourceStore.h"
#include "comparison/StoredComparisonMeasurements.h"
#include "comparison/StoredSuperimposition.h"
#include "planning/MeasurementsStore.h"
#include "teeth/SeriesFindings.h"
#include "teeth/ToothNotesDocument.h"

namespace quor::library {

// Binds the removers to the shared stores and runs four of them as one sequence. Each lambda
// captures nothing and looks up its store only when called, so building the struct touches no
// store. Where a store reports an error object, the lambda reduces it to its message, which
// clear() can then hand on unchanged.
SeriesMarkup SeriesMarkup::standard()
{
    SeriesMarkup markup;
    markup.measurements = [](const std::string& seriesID) -> std::expected<void, std::string> {
        if (auto removed = planning::MeasurementsStore::shared().deleteSeries(seriesID); !removed)
            return std::unexpected(removed.error().message());
        return {};
    };
    markup.cephMarkup = [](const std::string& seriesID) -> std::expected<void, std::string> {
        if (auto removed = ceph::CephPointsStore::shared().removeMarkup(seriesID); !removed)
            return std::unexpected(removed.error().message());
        return {};
    };
    markup.cephSource = [](const std::string& seriesID) -> std::expected<void, std::string> {
        if (auto removed = ceph::CephSourceStore::shared().removeCephSourceOfStudy(seriesID); !removed)
            return std::unexpected(removed.error().message());
        return {};
    };
    markup.findings = [](const std::string& seriesID) { return teeth::FindingsStore::shared().remove(seriesID); };
    markup.notes = [](const std::string& seriesID) -> std::expected<void, std::string> {
        if (auto removed = teeth::ToothNotesDocument::remove(seriesID, teeth::FindingsStore::shared()); !removed)
            return std::unexpected(removed.error().message());
        return {};
    };
    // The two quiet removers return nothing, so a caller cannot learn from them whether a removal
    // failed.
    markup.superimpositions = [](const std::string& seriesID) {
        comparison::SuperimpositionStore::shared().removeFiles(seriesID);
    };
    markup.comparisonMeasurements = [](const std::string& seriesID) {
        comparison::ComparisonMeasurementsStore::shared().remove(seriesID);
    };
    return markup;
}

std::expected<void, std::string> SeriesMarkup::clear(const std::string& seriesID) const
{
    // Starts as success, which is also the result when all four removers are empty.
    std::expected<void, std::string> first;
    // Pointers avoid copying the function objects; cephSource and the two quiet removers are not
    // run here.
    for (const Remove* step : {&measurements, &cephMarkup, &findings, &notes}) {
        // Calling an empty std::function would throw std::bad_function_call.
        if (!*step)
            continue;
        auto outcome = (*step)(seriesID);
        // Only the first failure is kept: if cephMarkup and notes both fail, findings still runs
        // and the cephMarkup message is returned.
        if (!outcome && first)
            first = std::move(outcome);
    }
    return first;
}

} // namespace quor::library
