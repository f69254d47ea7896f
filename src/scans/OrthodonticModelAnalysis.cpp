// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/OrthodonticModelAnalysis.h"

#include "scans/ScanRecord.h"
#include "scans/ScanRecordJson.h"

#include <cmath>
#include <limits>

namespace quor::scans {

using nlohmann::json;

namespace {

// Converts the orthodontic markup of a scan to and from a JSON object and answers lookups on it.
// On writing, toJson works downward from the record to teeth and arches and then to single
// landmarks; fromJson takes the same path through the matching readers. Errors travel back up as
// text in AnalysisResult, and the first one ends the whole conversion, so a caller gets a complete
// result or none. Two parallel tables tie the five arch landmarks to their keys and fields, and
// both the JSON code and the lookups by kind depend on their shared order.
template <typename T>
using AnalysisResult = std::expected<T, std::string>;

// Any value other than upper is written as "lower"; jawFrom accepts exactly these two words.
const char* jawText(OrthodonticJaw jaw) { return jaw == OrthodonticJaw::upper ? "upper" : "lower"; }

// These words are also the ones fromJson compares against, so a state added or renamed here needs
// the same change there, or written documents will no longer load.
const char* stateText(OrthodonticToothState state)
{
    switch (state) {
    case OrthodonticToothState::measuring: return "measuring";
    case OrthodonticToothState::missing: return "missing";
    case OrthodonticToothState::excluded: return "excluded";
    }
    // Reached only by a value outside the three enumerators, which is then written as the default
    // state.
    return "measuring";
}

// Entry i names the field in entry i of landmarkFields. Reordering one table alone would store
// points under the wrong key.
constexpr const char* landmarkKeys[] = {"rightCanine", "leftCanine", "rightFirstMolar", "leftFirstMolar",
                                        "incisorMidpoint"};

// Indexed by the numeric value of OrthodonticArchLandmarkKind, so the order must follow that enum:
// leftFirstMolar has value 3 and selects the fourth entry. The loops in archJson and archFrom use
// a literal 5, which has to grow along with this table.
std::optional<OrthodonticLandmark> OrthodonticArchMeasurement::*const landmarkFields[] = {
    &OrthodonticArchMeasurement::rightCanine, &OrthodonticArchMeasurement::leftCanine,
    &OrthodonticArchMeasurement::rightFirstMolar, &OrthodonticArchMeasurement::leftFirstMolar,
    &OrthodonticArchMeasurement::incisorMidpoint};

AnalysisResult<json> landmarkJson(const OrthodonticLandmark& l)
{
    // JSON has no form for NaN or infinity, and the library would print null instead, which
    // landmarkFrom rejects. Failing here keeps an unreadable document from being produced.
    if (!std::isfinite(l.x) || !std::isfinite(l.y) || !std::isfinite(l.z))
        return std::unexpected("non-finite landmark");
    // Each float is widened to double without loss, so the narrowing in landmarkFrom gives back
    // the same float.
    return json{{"modelID", l.modelID.toString()}, {"x", l.x}, {"y", l.y}, {"z", l.z}};
}

AnalysisResult<OrthodonticLandmark> landmarkFrom(const json& v)
{
    if (!v.is_object())
        return std::unexpected("landmark is not an object");
    const auto id = v.find("modelID");
    if (id == v.end() || !id->is_string())
        return std::unexpected("landmark without modelID");
    const auto uuid = core::Uuid::parse(id->get<std::string>());
    if (!uuid)
        return std::unexpected("bad landmark modelID");
    OrthodonticLandmark l{*uuid};
    float* fields[] = {&l.x, &l.y, &l.z};
    const char* keys[] = {"x", "y", "z"};
    // Walks the two arrays in step, so keys[i] always fills fields[i]. The negated comparison
    // below also rejects NaN, for which any comparison is false.
    for (int i = 0; i < 3; ++i) {
        const auto n = v.find(keys[i]);
        // The value must fit a 32-bit float: 1e39 would silently become infinity.
        if (n == v.end() || !n->is_number() || !(std::fabs(n->get<double>()) <= std::numeric_limits<float>::max()))
            return std::unexpected("bad landmark coordinate");
        *fields[i] = static_cast<float>(n->get<double>());
    }
    return l;
}

// The result has two layers: the outer one reports a malformed landmark, the inner one says
// whether there is a landmark. An absent key and an explicit null both count as success without a
// point.
AnalysisResult<std::optional<OrthodonticLandmark>> optionalLandmark(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::optional<OrthodonticLandmark>();
    auto l = landmarkFrom(*it);
    if (!l)
        return std::unexpected(l.error());
    return std::optional<OrthodonticLandmark>(*l);
}

AnalysisResult<OrthodonticJaw> jawFrom(const json& object)
{
    const auto it = object.find("jaw");
    if (it == object.end() || !it->is_string())
        return std::unexpected("missing jaw");
    // The comparison is exact, so "Upper" ends as an unknown jaw.
    if (*it == "upper")
        return OrthodonticJaw::upper;
    if (*it == "lower")
        return OrthodonticJaw::lower;
    return std::unexpected("unknown jaw");
}

AnalysisResult<json> archJson(const OrthodonticArchMeasurement& arch)
{
    json out{{"jaw", jawText(arch.jaw)}, {"isSpacePathComplete", arch.isSpacePathComplete}};
    json path = json::array();
    for (const auto& l : arch.spacePath) {
        auto one = landmarkJson(l);
        if (!one)
            return std::unexpected(one.error());
        path.push_back(std::move(*one));
    }
    out["spacePath"] = std::move(path);
    // An unplaced landmark leaves its key out altogether, which optionalLandmark reads back as
    // empty.
    for (std::size_t i = 0; i < 5; ++i)
        if (const auto& l = arch.*landmarkFields[i]) {
            auto one = landmarkJson(*l);
            if (!one)
                return std::unexpected(one.error());
            out[landmarkKeys[i]] = std::move(*one);
        }
    return out;
}

// Absent or null means that the arch was not marked, which is a success with an empty optional. An
// object that is present must be complete.
AnalysisResult<std::optional<OrthodonticArchMeasurement>> archFrom(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::optional<OrthodonticArchMeasurement>();
    if (!it->is_object())
        return std::unexpected("arch is not an object");
    OrthodonticArchMeasurement arch;
    const auto jaw = jawFrom(*it);
    if (!jaw)
        return std::unexpected(jaw.error());
    arch.jaw = *jaw;
    const auto path = it->find("spacePath");
    const auto complete = it->find("isSpacePathComplete");
    // Both keys are required even for an arch without points; archJson writes an empty array and
    // false in that case.
    if (path == it->end() || !path->is_array() || complete == it->end() || !complete->is_boolean())
        return std::unexpected("bad arch");
    for (const json& l : *path) {
        auto one = landmarkFrom(l);
        if (!one)
            return std::unexpected(one.error());
        arch.spacePath.push_back(*one);
    }
    arch.isSpacePathComplete = complete->get<bool>();
    // An absent key assigns an empty optional, so landmarks may be placed in any combination.
    for (std::size_t i = 0; i < 5; ++i) {
        auto l = optionalLandmark(*it, landmarkKeys[i]);
        if (!l)
            return std::unexpected(l.error());
        arch.*landmarkFields[i] = *l;
    }
    return std::optional<OrthodonticArchMeasurement>(std::move(arch));
}

AnalysisResult<core::SystemTime> dateFrom(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::unexpected(std::string("missing ") + key);
    // Only whole seconds in UTC with "Z" ("2026-01-02T03:04:05Z"): no fraction, no offset.
    const std::string text = it->get<std::string>();
    // The sample form has exactly 20 characters. A fraction such as ".5" makes it 22 and an offset
    // such as "+00:00" makes it 25, so the length and the final "Z" rule both out before the
    // parser sees the text.
    const auto date = text.size() == 20 && text.back() == 'Z' ? core::parseIsoDate(text) : std::nullopt;
    if (!date)
        return std::unexpected(std::string("bad ") + key);
    return *date;
}

// Integers beyond the signed 64-bit range would wrap when read.
bool isInt64(const json& v)
{
    // The library reports unsigned values as integers too, so only those need the upper bound. For
    // example, 9223372036854775808 is held as unsigned and is one above the signed maximum, so it
    // is refused.
    return v.is_number_integer() &&
           (!v.is_number_unsigned() || v.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()));
}

} // namespace

// Returns the field itself, so an assignment through the reference changes this arch; setLandmark
// relies on that. The kind indexes the table without a range check and must be one of the five
// enumerators.
std::optional<OrthodonticLandmark>& OrthodonticArchMeasurement::landmark(OrthodonticArchLandmarkKind kind)
{
    return this->*landmarkFields[static_cast<std::size_t>(kind)];
}

const std::optional<OrthodonticLandmark>& OrthodonticArchMeasurement::landmark(OrthodonticArchLandmarkKind kind) const
{
    return this->*landmarkFields[static_cast<std::size_t>(kind)];
}

// Searches in stored order and returns a copy, so changing the result does not alter teeth.
OrthodonticToothMeasurement OrthodonticModelAnalysis::measurement(std::int64_t fdi) const
{
    for (const auto& tooth : teeth)
        if (tooth.fdi == fdi)
            return tooth;
    return {fdi, OrthodonticToothState::measuring, std::nullopt, std::nullopt};
}

OrthodonticArchMeasurement OrthodonticModelAnalysis::arch(OrthodonticJaw jaw) const
{
    const auto& stored = jaw == OrthodonticJaw::upper ? upperArch : lowerArch;
    if (stored)
        return *stored;
    OrthodonticArchMeasurement empty;
    // A new arch defaults to upper, so without this line a request for the lower jaw would come
    // back labelled upper.
    empty.jaw = jaw;
    return empty;
}

// Gives 0 to 5. Points of spacePath are not counted.
int OrthodonticArchMeasurement::placedLandmarkCount() const
{
    int count = 0;
    for (const auto field : landmarkFields)
        count += (this->*field).has_value() ? 1 : 0;
    return count;
}

OrthodonticModelAnalysis OrthodonticModelAnalysis::fresh(core::SystemTime now)
{
    OrthodonticModelAnalysis a;
    // The dates are written to JSON without fractions, so cutting them here lets a fresh record
    // compare equal to itself after a round trip.
    a.createdAt = a.updatedAt = wholeSeconds(now);
    return a;
}

std::expected<json, std::string> OrthodonticModelAnalysis::toJson() const
{
    json out{{"protocolVersion", protocolVersion},
             {"unit", unit},
             {"createdAt", ScanRecordJson::dateText(createdAt)},
             {"updatedAt", ScanRecordJson::dateText(updatedAt)}};
    if (reviewedAt)
        out["reviewedAt"] = ScanRecordJson::dateText(*reviewedAt);
    // The array is written even when there are no teeth, because fromJson requires the key.
    json teethJson = json::array();
    for (const auto& t : teeth) {
        json tooth{{"fdi", t.fdi}, {"state", stateText(t.state)}};
        // The pairs hold pointers to the optionals: *point tests for presence and **point is the
        // landmark. Points are written whatever the tooth's state, so a missing or excluded tooth
        // keeps those it has.
        for (const auto& [key, point] : {std::pair{"mesial", &t.mesial}, std::pair{"distal", &t.distal}})
            if (*point) {
                auto l = landmarkJson(**point);
                if (!l)
                    return std::unexpected(l.error());
                tooth[key] = std::move(*l);
            }
        teethJson.push_back(std::move(tooth));
    }
    out["teeth"] = std::move(teethJson);
    for (const auto& [key, arch] : {std::pair{"upperArch", &upperArch}, std::pair{"lowerArch", &lowerArch}})
        if (*arch) {
            auto a = archJson(**arch);
            if (!a)
                return std::unexpected(a.error());
            out[key] = std::move(*a);
        }
    return out;
}

// Fills a local record and returns it only after the last check, so a failure never exposes a
// half-read one.
std::expected<OrthodonticModelAnalysis, std::string> OrthodonticModelAnalysis::fromJson(const json& value)
{
    if (!value.is_object())
        return std::unexpected("analysis is not an object");
    OrthodonticModelAnalysis a;
    const auto version = value.find("protocolVersion");
    const auto unit = value.find("unit");
    const auto teeth = value.find("teeth");
    if (version == value.end() || !isInt64(*version) || unit == value.end() || !unit->is_string() ||
        teeth == value.end() || !teeth->is_array())
        return std::unexpected("missing protocolVersion, unit or teeth");
    // Version and unit are kept as read and not compared with the defaults 2 and "mm"; judging
    // them is left to the caller.
    a.protocolVersion = version->get<std::int64_t>();
    a.unit = unit->get<std::string>();
    const auto created = dateFrom(value, "createdAt");
    const auto updated = dateFrom(value, "updatedAt");
    if (!created || !updated)
        return std::unexpected("bad dates");
    a.createdAt = *created;
    a.updatedAt = *updated;
    // Null is treated like an absent key. It has to be tested before dateFrom, which rejects
    // anything but a string.
    if (const auto reviewed = value.find("reviewedAt"); reviewed != value.end() && !reviewed->is_null()) {
        const auto date = dateFrom(value, "reviewedAt");
        if (!date)
            return std::unexpected(date.error());
        a.reviewedAt = *date;
    }
    // Entries keep their order, and repeated fdi values are all stored; measurement then finds the
    // first.
    for (const json& t : *teeth) {
        if (!t.is_object())
            return std::unexpected("tooth is not an object");
        OrthodonticToothMeasurement m;
        const auto fdi = t.find("fdi");
        const auto state = t.find("state");
        if (fdi == t.end() || !isInt64(*fdi) || state == t.end() || !state->is_string())
            return std::unexpected("bad tooth");
        m.fdi = fdi->get<std::int64_t>();
        const std::string s = state->get<std::string>();
        if (s == "measuring")
            m.state = OrthodonticToothState::measuring;
        else if (s == "missing")
            m.state = OrthodonticToothState::missing;
        else if (s == "excluded")
            m.state = OrthodonticToothState::excluded;
        else
            return std::unexpected("unknown tooth state");
        auto mesial = optionalLandmark(t, "mesial");
        auto distal = optionalLandmark(t, "distal");
        if (!mesial || !distal)
            return std::unexpected("bad tooth landmark");
        m.mesial = *mesial;
        m.distal = *distal;
        a.teeth.push_back(std::move(m));
    }
    // Either arch may be absent, but a malformed one fails the document even if the other is
    // sound.
    auto upper = archFrom(value, "upperArch");
    auto lower = archFrom(value, "lowerArch");
    if (!upper || !lower)
        return std::unexpected("bad arch");
    a.upperArch = std::move(*upper);
    a.lowerArch = std::move(*lower);
    return a;
}

} // namespace quor::scans
