// SPDX-License-Identifier: LicenseRef-Quor
// The analyses of a tracing: the eleven built-in methods, custom templates, and the
// landmark bookkeeping the ceph screen derives from the chosen one.
#pragma once

#include "ceph/CephMetric.h"
#include "ceph/CephMetricEngine.h"
#include "ceph/CephTracingRecords.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quor::ceph {

using CephLandmarkSet = std::set<CephLandmark>;

/// One row of a built-in method's own table: a catalogue id, the section it is shown
/// under and, when present, the norm and SD that replace the catalogue's.
struct OrtoCephMethodRow {
    std::string id;
    std::string group;
    std::optional<std::pair<double, double>> norm;
};

/// The own table of base, kim, ricketts, slavicek and sassouni; none for the six
/// methods that show a list of catalogue ids unchanged.
const std::vector<OrtoCephMethodRow>* methodRows(OrtoCephMethod method);
/// The catalogue ids a method shows.
const std::set<std::string>& methodMetricIDs(OrtoCephMethod method);

/// The bare catalogue by metric id. Built once, on first use.
const std::map<std::string, CephMetric>& catalogueByID();

/// The rows a built-in method offers to templates: its metrics on the bare catalogue
/// (own norms and groups applied), author = the method's title; only the Wits row of a
/// method that needs the sex uses the sex norm. Built once, on first use.
const std::vector<OrtoCephTemplate::Row>& methodTemplateRows(OrtoCephMethod method);

/// The landmarks the catalogue metrics of `rows` need (unknown ids need none).
CephLandmarkSet templateRowLandmarks(const std::vector<OrtoCephTemplate::Row>& rows);

/// The number of user-perceived characters (grapheme clusters) of a UTF-8 text.
std::size_t cephTitleLength(std::string_view text);

/// The order of titles a file browser uses: case-insensitive, digits by numeric value,
/// by the rules of the user's locale (ICU's collation). Negative, zero or positive.
int cephCompareTitles(std::string_view a, std::string_view b);

/// `text` without white space and line breaks (Unicode's) at either end.
std::string cephTrimmedTitle(std::string_view text);

/// The display codes of `landmarks` joined with ", " ("Pog'", "N'" for PogS and Ns).
std::string cephLandmarkCodeList(const std::vector<CephLandmark>& landmarks);

/// The AI status note after the network placed `count` points: the count, the request
/// to check them and, when some are missing, which ones to place by hand and where to
/// start.
std::string cephAIPlacementSummary(std::size_t count, const std::vector<CephLandmark>& missing,
                                   std::optional<CephLandmark> next);

/// The analysis protocol over a built-in method or a custom template. A value that
/// copies the selection; every call answers from the selection alone (and the once-built
/// tables), so it can be made wherever it is needed. Main thread or any thread.
class OrtoCephAnalysis {
public:
    OrtoCephAnalysis(OrtoCephSelection selection) : m_selection(std::move(selection)) {}
    const OrtoCephSelection& selection() const { return m_selection; }

    std::string title() const;
    /// A method's constant short title; a template's title cut to 12 characters + "…".
    std::string shortTitle() const;
    const CephLandmarkSet& requiredLandmarks() const;
    bool needsSex() const;
    /// The analysis's rows taken from a list `computeCephMetrics` produced: a method's own
    /// table in table order (group replaced, a fixed norm replacing norm, SD and note) or
    /// its ids in computed order; a template's rows in row order, grouped by author.
    /// Rows whose metric the list lacks are skipped.
    std::vector<CephMetric> metrics(const std::vector<CephMetric>& computed) const;

    /// `requiredLandmarks` in catalogue order.
    std::vector<CephLandmark> landmarks() const;
    /// `landmarks` without those placed and those the image cannot show.
    std::vector<CephLandmark> missingLandmarks(const CephPoints& placed, const CephLandmarkSet& unavailable) const;
    /// The landmark to make active after a placement: none in pickEach mode, else the first
    /// missing one (never starting over).
    std::optional<CephLandmark> nextLandmark(const CephPoints& placed, const CephLandmarkSet& unavailable,
                                             OrtoCephPlacementMode mode) const;
    bool includes(CephLandmark landmark) const { return requiredLandmarks().contains(landmark); }
    bool excludes(CephLandmark landmark) const { return !includes(landmark); }

private:
    OrtoCephSelection m_selection;
    mutable std::optional<CephLandmarkSet> m_templateLandmarks;
};

} // namespace quor::ceph
