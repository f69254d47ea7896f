// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/CephTracingRecords.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <nlohmann/json.hpp>

namespace quor::ceph {
namespace {

// Turns the stored values of a ceph tracing into text or JSON and back. Names and codes sit in
// constant tables indexed by enum value, so turning a value into text is an array access, while
// turning text into a value is a search that yields none for an unknown string. The placement mode
// differs: unknown text falls back to a default. Custom templates go through an encode and decode
// pair that must agree on key names and on which keys are optional. Both reject the whole template
// at the first bad value, so callers get a complete result or none.
struct MethodTexts {
    OrtoCephMethod method;
    std::string_view raw;
    std::string_view title;
    std::string_view shortTitle;
};

// Rows must stand in the declaration order of OrtoCephMethod, because textsOf uses the enum value
// as index: steiner has value 5 and reads the sixth row. This order is also the one
// allOrtoCephMethods returns.
constexpr std::array<MethodTexts, 11> kMethods{{
    {OrtoCephMethod::base, "base", "Базовый", "Базовый"},
    {OrtoCephMethod::kim, "kim", "Kim", "Kim"},
    {OrtoCephMethod::ricketts, "ricketts", "Ricketts", "Ricketts"},
    {OrtoCephMethod::slavicek, "slavicek", "Славичек", "Славичек"},
    {OrtoCephMethod::sassouni, "sassouni", "Sassouni", "Sassouni"},
    {OrtoCephMethod::steiner, "steiner", "Steiner", "Steiner"},
    {OrtoCephMethod::tweed, "tweed", "Tweed", "Tweed"},
    {OrtoCephMethod::bjork, "bjork", "Björk–Jarabak", "Björk"},
    {OrtoCephMethod::wits, "wits", "Wits", "Wits"},
    {OrtoCephMethod::softTissue, "softTissue", "Мягкие ткани", "Ткани"},
    {OrtoCephMethod::card, "card", "Вертикаль и длины", "Длины"},
}};

// There is no range check, so `method` must be one of the declared enumerators.
const MethodTexts& textsOf(OrtoCephMethod method) { return kMethods[static_cast<std::size_t>(method)]; }

// Same order as the Tooth enum; both conversions below rely on it, one indexing with the value and
// the other casting the position back.
constexpr std::array<std::string_view, 4> kToothCodes{"U1", "L1", "U6", "L6"};

} // namespace

std::string_view placementModeRawValue(OrtoCephPlacementMode mode)
{
    return mode == OrtoCephPlacementMode::sequential ? "sequential" : "pickEach";
}

std::string_view placementModeLabel(OrtoCephPlacementMode mode)
{
    return mode == OrtoCephPlacementMode::sequential ? "По порядку" : "По одной";
}

std::string_view placementModeHelp(OrtoCephPlacementMode mode)
{
    return mode == OrtoCephPlacementMode::sequential ? "После клика по снимку выбирается следующая точка"
                                                     : "Перед каждым кликом по снимку выберите точку в списке";
}

// The match is exact and case-sensitive. A setting that was never stored and one with unknown text
// both give sequential.
OrtoCephPlacementMode placementModeFromSetting(std::optional<std::string_view> stored)
{
    return stored && *stored == "pickEach" ? OrtoCephPlacementMode::pickEach : OrtoCephPlacementMode::sequential;
}

namespace OrtoCephToothContours {

std::string_view toothRawValue(Tooth tooth) { return kToothCodes[static_cast<std::size_t>(tooth)]; }

std::optional<Tooth> toothFromRawValue(std::string_view raw)
{
    const auto found = std::ranges::find(kToothCodes, raw);
    if (found == kToothCodes.end())
        return std::nullopt;
    // The position is the enum value: "U6" is found at index 2, which is upperMolar.
    return static_cast<Tooth>(found - kToothCodes.begin());
}

} // namespace OrtoCephToothContours

const std::vector<OrtoCephMethod>& allOrtoCephMethods()
{
    static const std::vector<OrtoCephMethod> all = [] {
        std::vector<OrtoCephMethod> methods;
        for (const MethodTexts& texts : kMethods)
            methods.push_back(texts.method);
        return methods;
    }();
    return all;
}

std::string_view methodRawValue(OrtoCephMethod method) { return textsOf(method).raw; }
std::string_view methodTitle(OrtoCephMethod method) { return textsOf(method).title; }
std::string_view methodShortTitle(OrtoCephMethod method) { return textsOf(method).shortTitle; }

// Compares with the raw column only, so a title such as "Славичек" finds nothing while "slavicek"
// does.
std::optional<OrtoCephMethod> methodFromRawValue(std::string_view raw)
{
    const auto found = std::ranges::find(kMethods, raw, &MethodTexts::raw);
    if (found == kMethods.end())
        return std::nullopt;
    return found->method;
}

std::optional<nlohmann::json> encodeOrtoCephTemplate(const OrtoCephTemplate& value)
{
    nlohmann::json rows = nlohmann::json::array();
    for (const OrtoCephTemplate::Row& row : value.rows) {
        nlohmann::json object{{"author", row.author},
                              {"metricID", row.metricID},
                              {"sd", row.sd},
                              {"usesSexNorm", row.usesSexNorm}};
        // An absent norm leaves the key out instead of writing null; the decoder accepts either
        // form.
        if (row.norm)
            object["norm"] = *row.norm;
        if (row.normNote)
            object["normNote"] = *row.normNote;
        // The JSON library writes NaN and infinity as null. Without this check such a norm would
        // be read back as "no norm", and such an SD would make the decoder refuse the template.
        if (!std::isfinite(row.sd) || (row.norm && !std::isfinite(*row.norm)))
            return std::nullopt;
        rows.push_back(std::move(object));
    }
    return nlohmann::json{{"id", value.id.toString()},
                          {"title", value.title},
                          {"pointIDs", nlohmann::json(std::vector<std::string>(value.pointIDs.begin(),
                                                                               value.pointIDs.end()))},
                          {"rows", std::move(rows)}};
}

// Unknown keys are ignored, and the contents of titles, landmark codes and metric ids are not
// checked against the catalogue.
std::optional<OrtoCephTemplate> decodeOrtoCephTemplate(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto id = json.find("id"), title = json.find("title"), points = json.find("pointIDs"),
               rows = json.find("rows");
    // Each end() test must come before its type test, since an end iterator may not be
    // dereferenced.
    if (id == json.end() || !id->is_string() || title == json.end() || !title->is_string() || points == json.end() ||
        !points->is_array() || rows == json.end() || !rows->is_array())
        return std::nullopt;
    const auto uuid = core::Uuid::parse(id->get_ref<const std::string&>());
    if (!uuid)
        return std::nullopt;
    OrtoCephTemplate out{*uuid, title->get<std::string>(), {}, {}};
    for (const auto& point : *points) {
        if (!point.is_string())
            return std::nullopt;
        // The set merges repeated codes and sorts them, so the order in the file is not kept. Rows
        // below keep their order and may repeat.
        out.pointIDs.insert(point.get<std::string>());
    }
    for (const auto& row : *rows) {
        if (!row.is_object())
            return std::nullopt;
        const auto author = row.find("author"), metric = row.find("metricID"), sd = row.find("sd"),
                   sexNorm = row.find("usesSexNorm"), norm = row.find("norm"), note = row.find("normNote");
        if (author == row.end() || !author->is_string() || metric == row.end() || !metric->is_string() ||
            sd == row.end() || !sd->is_number() || sexNorm == row.end() || !sexNorm->is_boolean())
            return std::nullopt;
        // The values are positional and follow the member order of Row: author, metricID, norm,
        // sd, normNote, usesSexNorm. The two optional members start empty and are filled below. An
        // integer SD such as 2 is accepted and becomes 2.0.
        OrtoCephTemplate::Row decoded{author->get<std::string>(), metric->get<std::string>(), std::nullopt,
                                      sd->get<double>(), std::nullopt, sexNorm->get<bool>()};
        if (norm != row.end() && !norm->is_null()) {
            if (!norm->is_number())
                return std::nullopt;
            decoded.norm = norm->get<double>();
        }
        if (note != row.end() && !note->is_null()) {
            if (!note->is_string())
                return std::nullopt;
            decoded.normNote = note->get<std::string>();
        }
        out.rows.push_back(std::move(decoded));
    }
    return out;
}

} // namespace quor::ceph
