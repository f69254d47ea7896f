// SPDX-License-Identifier: LicenseRef-Quor
// The per-series files that features keep outside the study folders.
#pragma once

#include <expected>
#include <functional>
#include <string>

namespace quor::library {

/// The one place that knows which per-series files exist outside the study
/// folders (annotations, ceph markup and sources, tooth findings and notes,
/// superimpositions, comparison measurements), so a deleted study leaves none
/// behind. Each feature plugs in its remover; a remover left empty means the
/// feature keeps no such files. Removers run on the main thread; a failing one
/// returns the sentence for the user. Missing files are no failure.
struct SeriesMarkup {
    using Remove = std::function<std::expected<void, std::string>(const std::string& seriesID)>;
    using RemoveQuietly = std::function<void(const std::string& seriesID)>;

    Remove measurements;    ///< the annotation file and its companion copies
    Remove cephMarkup;      ///< the ceph markup file and its backup
    Remove findings;        ///< tooth sections, findings and their backup
    Remove notes;           ///< the tooth notes (and an open notes document)
    Remove cephSource;      ///< the ceph image source kept under the series id
    RemoveQuietly superimpositions;       ///< superimposition files naming the series
    RemoveQuietly comparisonMeasurements; ///< the comparison measurements and backup

    /// The removers of the files this program keeps today: the annotation file, the
    /// ceph markup and image source, the tooth findings and sections, the tooth
    /// notes, the superimpositions and the comparison rulers.
    static SeriesMarkup standard();

    /// Runs the four markup removers (measurements, ceph markup, findings,
    /// notes), each whatever the others did, and reports the earliest failure.
    std::expected<void, std::string> clear(const std::string& seriesID) const;
};

} // namespace quor::library
