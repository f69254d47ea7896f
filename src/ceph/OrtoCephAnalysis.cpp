// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/OrtoCephAnalysis.h"

#include "ceph/CephCatalogue.h"

#include <algorithm>
#include <array>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace quor::ceph {
namespace {

using Norm = std::optional<std::pair<double, double>>;

// One line of a method's table before its section name is attached. A spec without a norm does not
// mean that the metric has none: methodMetrics then leaves the norm, SD and note of the computed
// metric as they are.
struct RowSpec {
    const char* id;
    Norm norm = std::nullopt;
};

// Appends the specs in the order written, and successive calls add successive sections. That order
// is the display order, because methodMetrics walks the rows from first to last.
void addGroup(std::vector<OrtoCephMethodRow>& rows, const char* group, std::initializer_list<RowSpec> specs)
{
    for (const RowSpec& spec : specs)
        rows.push_back({spec.id, group, spec.norm});
}

Norm n(double norm, double sd) { return std::pair{norm, sd}; }

// The ids in this and the following tables are matched exactly against CephMetric::id, signs and
// spaces included. An id that no metric carries raises no error; its row is just skipped.
std::vector<OrtoCephMethodRow> baseRows()
{
    std::vector<OrtoCephMethodRow> rows;
    addGroup(rows, "Сагиттальные",
             {{"SNA", n(82, 3.5)}, {"FH-NA"}, {"SNB", n(80.9, 3.4)}, {"FH-NPog"}, {"SN-Pog"}, {"ANB", n(1.6, 1.5)},
              {"AO-BO"}, {"Beta"}, {"APDI"}, {"ODI"}, {"ODI+APDI"}});
    addGroup(rows, "Вертикальные",
             {{"SN-PP"}, {"FH-PP"}, {"MP-SN"}, {"MP-FH"}, {"PP-MP"}, {"N-S-Ar", n(124, 5)}, {"S-Ar-Go"}, {"Ar-Go-Me"},
              {"Ar-Go-N"}, {"N-Go-Me"}, {"Σ (Go)"}, {"Y-axis"}});
    addGroup(rows, "Зубы",
             {{"U1-SN"}, {"U1-PP"}, {"L1-MP"}, {"L1-SN"}, {"U1-L1", n(131, 6)}, {"Overjet"}, {"Overbite"}});
    addGroup(rows, "Мягкие ткани", {{"Li-E", n(-2, 2)}, {"Ls-E", n(-3, 2)}, {"Профиль"}});
    return rows;
}

// Norms belong to the method, not to the metric: U1-L1 is 130 ± 4 here, 131 ± 6 in the base table
// and 125 ± 4 in the Ricketts one.
std::vector<OrtoCephMethodRow> kimRows()
{
    std::vector<OrtoCephMethodRow> rows;
    addGroup(rows, "Kim",
             {{"FH-NPog", n(88, 3)}, {"FH-PP", n(-2, 3.5)}, {"AB-MP"}, {"AB-NPog"}, {"U1-L1", n(130, 4)}, {"Li-S"},
              {"ODI", n(74.5, 6)}, {"APDI", n(81.4, 3.7)}, {"AB-NL"}, {"ODI+APDI", n(155.9, 3)}, {"EI"}});
    return rows;
}

std::vector<OrtoCephMethodRow> rickettsRows()
{
    std::vector<OrtoCephMethodRow> rows;
    addGroup(rows, "Ricketts",
             {{"Ba-S-N"}, {"Ba-N/FH"}, {"CC-N"}, {"CF-Po"}, {"Po-CF-Xi"}, {"Pt-Gn"}, {"FH-NPog", n(90, 3)},
              {"FMA", n(23, 4.5)}, {"BaN/XiPm"}, {"A-NPog"}, {"FH-NA"}, {"Ba-N-A"}, {"FH-PP", n(1, 3.5)}, {"UFH"},
              {"CF-Go"}, {"Xi-Pm"}, {"DC-Xi-Pm"}, {"LFH"}, {"U1-APog"}, {"U1/APog"}, {"L1-APog"}, {"L1/APog"},
              {"L1 ext"}, {"U1-L1", n(125, 4)}, {"OB-F"}, {"OJ-F"}, {"U6-PtV"}, {"U6/L6"}, {"Xi-OcP"}, {"Ba-S-PNS"},
              {"PtV-Ad"}});
    return rows;
}

// Wits has a fixed norm of 0 ± 2 here, which is why methodNeedsSex answers false for this method.
std::vector<OrtoCephMethodRow> slavicekRows()
{
    std::vector<OrtoCephMethodRow> rows;
    addGroup(rows, "Славичек",
             {{"Pt-Gn", n(90, 3)}, {"FH-NPog", n(89, 3)}, {"NPog-MP"}, {"ML-NSL", n(32.6, 3.5)}, {"MP-FH", n(24, 4)},
              {"Σ Björk", n(396, 2.5)}, {"PFH/AFH"}, {"Y-axis", n(67, 3)}, {"SGn-FH"}, {"N-S-Ar", n(123, 3)},
              {"S-Ar-tGo", n(143, 6)}, {"Ar-tGo-Me", n(125, 5)}, {"Ar-tGo-N"}, {"N-tGo-Me"}, {"DC-Xi-Pm", n(29, 4)},
              {"Ar-tGo"}, {"Xi-Pm"}, {"SN/MeGo"}, {"Pt-N-A"}, {"FH-NA"}, {"SNA", n(80.5, 2)}, {"Po-CF-Xi"},
              {"SN-Pog", n(79.7, 2)}, {"SNB", n(78.3, 2)}, {"SND"}, {"ANB", n(2.2, 2)}, {"Wits", n(0, 2)},
              {"N-A-Pog"}});
    return rows;
}

std::vector<OrtoCephMethodRow> sassouniRows()
{
    std::vector<OrtoCephMethodRow> rows;
    addGroup(rows, "Sassouni",
             {{"Sk A-P"}, {"Sk Vert"}, {"U1 pos"}, {"U1-PP", n(111, 2)}, {"L1-MP", n(98.5, 3.5)}, {"Growth"},
              {"Mx length"}, {"Mx pos"}, {"U6 pos"}, {"Pog dev"}, {"Md pos"}, {"Ls-FH"}});
    addGroup(rows, "Дуги Sassouni (радиусы от O)", {{"O-N"}, {"O-ANS"}, {"O-A"}, {"O-Te"}, {"O-Sp"}});
    return rows;
}

// Id lists of the six methods without a table of their own. Their order has no effect on display,
// since the ids end up in a set and the metrics keep the computed order. The five methods with a
// table reach the default branch, but the MethodTables constructor does not ask for them.
std::vector<std::string> idList(OrtoCephMethod method)
{
    switch (method) {
    case OrtoCephMethod::steiner:
        return {"SNA", "SNB", "ANB", "SN-GoGn", "U1-NA°", "U1-NA", "L1-NB°", "L1-NB", "U1-L1"};
    case OrtoCephMethod::tweed:
        return {"FMA", "IMPA", "FMIA"};
    case OrtoCephMethod::bjork:
        return {"N-S-Ar", "S-Ar-tGo", "Ar-tGo-Me", "Σ Björk"};
    case OrtoCephMethod::wits:
        return {"Wits"};
    case OrtoCephMethod::softTissue:
        return {"Ls-E", "Li-E", "НГУ"};
    case OrtoCephMethod::card:
        return {"NL-NSL", "ML-NSL", "ML-NL", "Co-A",   "Co-Gn", "ANS-Me", "S-N",
                "Co-Go",  "N-ANS",  "ANS-Gn", "U1-NL", "L1-ML", "U6-NL",  "L6-ML"};
    default:
        return {};
    }
}

// Must equal the number of OrtoCephMethod enumerators, as the arrays of this size are indexed by
// enum value without a range check.
constexpr std::size_t kMethodCount = 11;
std::size_t indexOf(OrtoCephMethod method) { return static_cast<std::size_t>(method); }

/// Every per-method table, built together once (thread-safe static initialisation).
struct MethodTables {
    std::array<std::optional<std::vector<OrtoCephMethodRow>>, kMethodCount> rows;
    std::array<std::set<std::string>, kMethodCount> ids;

    // Fills the rows first, because the id sets are derived from them. It must not call methodRows
    // or methodMetricIDs: both go through tables(), whose static instance is still being
    // constructed at this point, and re-entering that initialisation is undefined behaviour.
    MethodTables()
    {
        rows[indexOf(OrtoCephMethod::base)] = baseRows();
        rows[indexOf(OrtoCephMethod::kim)] = kimRows();
        rows[indexOf(OrtoCephMethod::ricketts)] = rickettsRows();
        rows[indexOf(OrtoCephMethod::slavicek)] = slavicekRows();
        rows[indexOf(OrtoCephMethod::sassouni)] = sassouniRows();
        for (const OrtoCephMethod method : allOrtoCephMethods()) {
            auto& set = ids[indexOf(method)];
            if (const auto& own = rows[indexOf(method)])
                for (const OrtoCephMethodRow& row : *own)
                    set.insert(row.id);
            else
                for (std::string& id : idList(method))
                    set.insert(std::move(id));
        }
    }
};

const MethodTables& tables()
{
    static const MethodTables instance;
    return instance;
}

// The union of the landmarks needed by the metrics of a method, computed once for all methods. The
// set removes landmarks shared by several metrics, and an id the catalogue lacks adds nothing.
const std::array<CephLandmarkSet, kMethodCount>& landmarkTable()
{
    static const std::array<CephLandmarkSet, kMethodCount> table = [] {
        std::array<CephLandmarkSet, kMethodCount> out;
        for (const OrtoCephMethod method : allOrtoCephMethods()) {
            const auto& ids = methodMetricIDs(method);
            for (const CephMetric& metric : bareCephCatalogue())
                if (ids.contains(metric.id))
                    out[indexOf(method)].insert(metric.needs.begin(), metric.needs.end());
        }
        return out;
    }();
    return table;
}

// The sex matters only where Wits is shown without a fixed norm. So wits, which has a plain id
// list, gives true; slavicek, whose Wits row carries 0 ± 2, gives false; and a method without
// Wits, such as kim, gives false at the first test.
bool methodNeedsSex(OrtoCephMethod method)
{
    if (!methodMetricIDs(method).contains("Wits"))
        return false;
    const auto* own = methodRows(method);
    if (!own)
        return true;
    const auto wits = std::ranges::find(*own, std::string("Wits"), &OrtoCephMethodRow::id);
    return wits == own->end() || !wits->norm;
}

// Works on copies, so `computed` keeps its own groups and norms. With an own table the result
// follows the table; without one it is `computed` filtered by id, with groups and norms untouched.
std::vector<CephMetric> methodMetrics(OrtoCephMethod method, const std::vector<CephMetric>& computed)
{
    std::vector<CephMetric> out;
    if (const auto* own = methodRows(method)) {
        for (const OrtoCephMethodRow& row : *own) {
            const auto found = std::ranges::find(computed, row.id, &CephMetric::id);
            if (found == computed.end())
                continue;
            CephMetric metric = *found;
            metric.group = row.group;
            // Norm and SD are replaced as a pair and the note is dropped, since it belonged to the
            // norm just replaced. In the Kim table FH-NPog becomes 88 ± 3 without a note, while
            // AB-MP keeps whatever the computed metric had.
            if (row.norm) {
                metric.norm = row.norm->first;
                metric.sd = row.norm->second;
                metric.normNote.reset();
            }
            out.push_back(std::move(metric));
        }
        return out;
    }
    const auto& ids = methodMetricIDs(method);
    for (const CephMetric& metric : computed)
        if (ids.contains(metric.id))
            out.push_back(metric);
    return out;
}

/// The row's metric from `source` as a template shows it: grouped by author, with the
/// row's norm unless the row takes the catalogue's sex norm.
CephMetric templateRowMetric(const OrtoCephTemplate::Row& row, CephMetric metric)
{
    metric.group = row.author;
    // Unlike in a method's table, a missing row norm is meaningful here: it clears the norm of the
    // metric. With usesSexNorm set, the norm, SD and note stored in the row are ignored and those
    // of `metric` stay.
    if (!row.usesSexNorm) {
        metric.norm = row.norm;
        metric.sd = row.sd;
        metric.normNote = row.normNote;
    }
    return metric;
}

std::vector<CephMetric> templateMetrics(const OrtoCephTemplate& templ, const std::vector<CephMetric>& computed)
{
    // Keys and pointers refer into `computed`, which outlives this local map, so no metric is
    // copied for the lookup. If an id occurs twice the first one wins, as with the linear search
    // in methodMetrics.
    std::map<std::string_view, const CephMetric*> byID;
    for (const CephMetric& metric : computed)
        byID.emplace(metric.id, &metric);
    std::vector<CephMetric> out;
    // Two rows may name the same metric, for example under different authors with different norms;
    // each gets its own copy in the result.
    for (const OrtoCephTemplate::Row& row : templ.rows)
        if (const auto found = byID.find(row.metricID); found != byID.end())
            out.push_back(templateRowMetric(row, *found->second));
    return out;
}

// The result is UTF-16, so lengths and offsets taken from it do not fit the original UTF-8 bytes.
// Malformed bytes become U+FFFD instead of causing a failure.
icu::UnicodeString toUnicode(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

/// Where each user-perceived character (grapheme cluster) of `text` ends; code points
/// when ICU has no break data.
std::vector<int32_t> characterEnds(const icu::UnicodeString& text)
{
    std::vector<int32_t> ends;
    UErrorCode status = U_ZERO_ERROR;
    // The root locale makes the character count independent of the user's language settings.
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) {
        for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
            ends.push_back(text.moveIndex32(i, 1));
        return ends;
    }
    breaks->setText(text);
    breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; end = breaks->next())
        ends.push_back(end);
    return ends;
}

} // namespace

// The pointer leads into the static tables, so it stays valid after the call and must not be
// deleted. Callers take null as the sign to use methodMetricIDs instead.
const std::vector<OrtoCephMethodRow>* methodRows(OrtoCephMethod method)
{
    const auto& rows = tables().rows[indexOf(method)];
    return rows ? &*rows : nullptr;
}

const std::set<std::string>& methodMetricIDs(OrtoCephMethod method) { return tables().ids[indexOf(method)]; }

const std::map<std::string, CephMetric>& catalogueByID()
{
    static const std::map<std::string, CephMetric> byID = [] {
        std::map<std::string, CephMetric> out;
        for (const CephMetric& metric : bareCephCatalogue())
            out.emplace(metric.id, metric);
        return out;
    }();
    return byID;
}

// Runs every method over the bare catalogue through methodMetrics, so template rows start with the
// same norms that the method itself shows. A Wits row from wits is marked usesSexNorm, whereas one
// from slavicek is offered with its fixed 0 ± 2.
const std::vector<OrtoCephTemplate::Row>& methodTemplateRows(OrtoCephMethod method)
{
    static const std::array<std::vector<OrtoCephTemplate::Row>, kMethodCount> offered = [] {
        std::array<std::vector<OrtoCephTemplate::Row>, kMethodCount> out;
        for (const OrtoCephMethod m : allOrtoCephMethods()) {
            const bool sex = methodNeedsSex(m);
            for (const CephMetric& metric : methodMetrics(m, bareCephCatalogue()))
                out[indexOf(m)].push_back({std::string(methodTitle(m)), metric.id, metric.norm, metric.sd,
                                           metric.normNote, sex && metric.id == "Wits"});
        }
        return out;
    }();
    return offered[indexOf(method)];
}

CephLandmarkSet templateRowLandmarks(const std::vector<OrtoCephTemplate::Row>& rows)
{
    CephLandmarkSet out;
    const auto& byID = catalogueByID();
    for (const OrtoCephTemplate::Row& row : rows)
        if (const auto found = byID.find(row.metricID); found != byID.end())
            out.insert(found->second.needs.begin(), found->second.needs.end());
    return out;
}

std::size_t cephTitleLength(std::string_view text) { return characterEnds(toUnicode(text)).size(); }

// Each thread builds its collator on its first call and keeps it, so a default locale changed
// later does not affect that thread. Zero means equal in order, not identical: "Steiner" and
// "steiner" give zero, so use == to test for the same title.
int cephCompareTitles(std::string_view a, std::string_view b)
{
    // One collator for the process: creating one loads the locale's rules.
    thread_local const std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale::getDefault(), status));
        if (U_FAILURE(status) || !made)
            return std::unique_ptr<icu::Collator>();
        made->setStrength(icu::Collator::SECONDARY); // letters and accents, not case
        // Runs of digits compare as numbers: "Анализ 2" comes before "Анализ 10", which plain
        // character order would reverse.
        made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        return made;
    }();
    // Without a collator the order is by bytes, which tells upper from lower case and puts "10"
    // before "2".
    if (!collator)
        return a.compare(b);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = collator->compare(toUnicode(a), toUnicode(b), status);
    return U_FAILURE(status) ? a.compare(b) : int(result);
}

// Text of nothing but white space gives an empty string: the first loop moves `begin` up to `end`,
// and the second then has nothing to do. White space between words stays.
std::string cephTrimmedTitle(std::string_view text)
{
    const icu::UnicodeString unicode = toUnicode(text);
    int32_t begin = 0, end = unicode.length();
    while (begin < end && u_isUWhiteSpace(unicode.char32At(begin)))
        begin = unicode.moveIndex32(begin, 1);
    // `end` is exclusive, so the character to test is the one before it. Stepping with moveIndex32
    // keeps both halves of a surrogate pair together.
    while (end > begin && u_isUWhiteSpace(unicode.char32At(unicode.moveIndex32(end, -1))))
        end = unicode.moveIndex32(end, -1);
    std::string out;
    unicode.tempSubString(begin, end - begin).toUTF8String(out);
    return out;
}

std::string cephLandmarkCodeList(const std::vector<CephLandmark>& landmarks)
{
    std::string out;
    for (const CephLandmark landmark : landmarks) {
        if (!out.empty())
            out += ", ";
        out += cephDisplayCode(landmark);
    }
    return out;
}

// `next` is used only when something is missing. With count 17 and Pog' as both the missing and
// the next landmark, the note gives the count, asks for Pog' to be placed by hand and ends with
// "начиная с Pog'". Without `next`, as nextLandmark returns in pickEach mode, that last part is
// left out.
std::string cephAIPlacementSummary(std::size_t count, const std::vector<CephLandmark>& missing,
                                   std::optional<CephLandmark> next)
{
    std::string text = "Поставлено точек: " + std::to_string(count) + ". Сверьте каждую со снимком.";
    if (missing.empty())
        return text;
    text += " AI не поставил " + cephLandmarkCodeList(missing) + " — поставьте их вручную";
    if (next)
        text += ", начиная с " + std::string(cephDisplayCode(*next));
    return text + ".";
}

std::string OrtoCephAnalysis::title() const
{
    if (const auto* method = std::get_if<OrtoCephMethod>(&m_selection))
        return std::string(methodTitle(*method));
    return std::get<OrtoCephTemplate>(m_selection).title;
}

std::string OrtoCephAnalysis::shortTitle() const
{
    if (const auto* method = std::get_if<OrtoCephMethod>(&m_selection))
        return std::string(methodShortTitle(*method));
    const std::string& title = std::get<OrtoCephTemplate>(m_selection).title;
    const icu::UnicodeString unicode = toUnicode(title);
    const std::vector<int32_t> ends = characterEnds(unicode);
    if (ends.size() <= 12)
        return title;
    std::string prefix;
    // ends[11] is where the twelfth character ends, so a title of 13 characters keeps 12 and gains
    // "…", while one of exactly 12 was returned whole above. Cutting at a character end avoids
    // splitting an accent from its letter.
    unicode.tempSubString(0, ends[11]).toUTF8String(prefix);
    return prefix + "…";
}

// For a method the reference leads into a static table; for a template it leads into this object
// and must not be used after the object is gone. The template's set is built on the first call and
// kept, which stays correct because m_selection is set in the constructor and has no setter.
const CephLandmarkSet& OrtoCephAnalysis::requiredLandmarks() const
{
    if (const auto* method = std::get_if<OrtoCephMethod>(&m_selection))
        return landmarkTable()[indexOf(*method)];
    if (!m_templateLandmarks) {
        const auto& templ = std::get<OrtoCephTemplate>(m_selection);
        CephLandmarkSet set = templateRowLandmarks(templ.rows);
        // Landmarks the user chose are added even if no row needs them. Codes that name no
        // landmark are passed over here but stay in the template.
        for (const std::string& code : templ.pointIDs)
            if (const auto landmark = cephLandmarkFromCode(code))
                set.insert(*landmark);
        m_templateLandmarks = std::move(set);
    }
    return *m_templateLandmarks;
}

bool OrtoCephAnalysis::needsSex() const
{
    if (const auto* method = std::get_if<OrtoCephMethod>(&m_selection))
        return methodNeedsSex(*method);
    // Looks at the flag alone, so a row whose metric id is unknown still counts. A template
    // without rows gives false.
    return std::ranges::any_of(std::get<OrtoCephTemplate>(m_selection).rows, &OrtoCephTemplate::Row::usesSexNorm);
}

std::vector<CephMetric> OrtoCephAnalysis::metrics(const std::vector<CephMetric>& computed) const
{
    if (const auto* method = std::get_if<OrtoCephMethod>(&m_selection))
        return methodMetrics(*method, computed);
    return templateMetrics(std::get<OrtoCephTemplate>(m_selection), computed);
}

std::vector<CephLandmark> OrtoCephAnalysis::landmarks() const
{
    // std::set<CephLandmark> iterates in declaration order already.
    const CephLandmarkSet& set = requiredLandmarks();
    return {set.begin(), set.end()};
}

// A landmark in `unavailable` is not reported even though a metric needs it, so an empty result
// does not prove that all required landmarks are placed.
std::vector<CephLandmark> OrtoCephAnalysis::missingLandmarks(const CephPoints& placed,
                                                             const CephLandmarkSet& unavailable) const
{
    std::vector<CephLandmark> out;
    for (const CephLandmark landmark : requiredLandmarks())
        if (!placed.contains(landmark) && !unavailable.contains(landmark))
            out.push_back(landmark);
    return out;
}

std::optional<CephLandmark> OrtoCephAnalysis::nextLandmark(const CephPoints& placed, const CephLandmarkSet& unavailable,
                                                           OrtoCephPlacementMode mode) const
{
    if (mode == OrtoCephPlacementMode::pickEach)
        return std::nullopt;
    // The search begins at the first required landmark on each call, not after the one placed
    // last. If the third is placed while the first is still open, the first is returned. The
    // condition must match the one in missingLandmarks, so that the result is the front of that
    // list.
    for (const CephLandmark landmark : requiredLandmarks())
        if (!placed.contains(landmark) && !unavailable.contains(landmark))
            return landmark;
    return std::nullopt;
}

} // namespace quor::ceph
