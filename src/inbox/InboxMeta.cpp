// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/InboxMeta.h"

#include "dicom/DicomSeries.h"
#include "dicom/DicomStudy.h"
#include "inbox/InboxText.h"
#include "library/LibraryFormatting.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

namespace quor::inbox {

namespace {

using Json = nlohmann::json;

// Builds, writes and reads the JSON that describes a parcel, and derives a title and a kind label
// from it. For sending, a library study becomes a short readable summary, which goes into compact
// JSON with totals added up from the files. For reading, the bytes are parsed without exceptions
// and each key is taken separately, so a bad value costs only its own field. Sender and note pass
// through the same trim and cut in both directions.
std::string stringOr(const Json& object, const char* key, std::string fallback)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : fallback;
}

std::optional<std::int64_t> int64Of(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end())
        return std::nullopt;
    // Unsigned is tested first because nlohmann's is_number_integer() is true for unsigned numbers
    // too, and one above the signed maximum would wrap: 9223372036854775808 gives nothing here
    // rather than a negative number. A fraction such as 3.0 or a number in quotes gives nothing as
    // well.
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (found->is_number_integer())
        return found->get<std::int64_t>();
    return std::nullopt;
}

} // namespace

InboxMeta::Study InboxMeta::Study::fromStudy(std::string_view patientName, const dicom::DicomStudy& study)
{
    // A text has no more code points than bytes: cut at its size, it is only trimmed.
    Study result;
    if (!trimmedAndCut(patientName, patientName.size()).empty())
        result.patient = library::formatPersonName(patientName);
    const std::string date = trimmedAndCut(study.date(), study.date().size());
    if (!date.empty())
        result.date = library::formatDicomDate(date);
    // front() needs at least one series, so a study without any gets an empty modality.
    result.modality = study.series().empty() ? std::string() : study.series().front()->modality();
    result.description = study.description();
    return result;
}

std::string trimmedAndCut(std::string_view text, std::size_t maxCharacters)
{
    const auto points = utf8CodePoints(text);
    std::size_t first = 0;
    std::size_t last = points.size();
    while (first < last && isUnicodeWhiteSpace(points[first].second))
        ++first;
    while (last > first && isUnicodeWhiteSpace(points[last - 1].second))
        --last;
    // Cutting after the trim keeps leading blanks from using up the limit: for "  abcd " and 3,
    // first is 2, last goes from 6 to 5, and the bytes from 2 up to 5 give "abc".
    last = std::min(last, first + maxCharacters);
    if (first == last)
        return {};
    const std::size_t begin = points[first].first;
    // The end is the offset where the next code point starts, so a multi-byte character is not
    // split.
    const std::size_t end = last < points.size() ? points[last].first : text.size();
    return std::string(text.substr(begin, end - begin));
}

std::optional<InboxMeta> InboxMeta::decode(std::span<const std::uint8_t> json)
{
    // The last argument turns exceptions off: broken JSON comes back as a discarded value, which
    // is no object and so ends as nothing.
    const Json root = Json::parse(json.begin(), json.end(), nullptr, false);
    if (!root.is_object())
        return std::nullopt;
    InboxMeta meta;
    meta.version = int64Of(root, "v").value_or(1);
    meta.compression = stringOr(root, "compression", "none");
    if (const auto studies = root.find("studies"); studies != root.end() && studies->is_array()) {
        // An array of objects: anything else leaves the list empty.
        if (std::all_of(studies->begin(), studies->end(), [](const Json& s) { return s.is_object(); })) {
            for (const Json& s : *studies)
                meta.studies.push_back({stringOr(s, "patient", {}), stringOr(s, "date", {}),
                                        stringOr(s, "modality", {}), stringOr(s, "description", {})});
        }
    }
    if (const auto archives = root.find("archives"); archives != root.end() && archives->is_array()) {
        std::vector<std::string> names;
        bool whole = true;
        for (const Json& a : *archives) {
            // For an element that is no object, end() merely fills the variable; the is_object()
            // test that follows decides before name is looked at.
            const auto name = a.is_object() ? a.find("name") : a.end();
            if (!a.is_object() || name == a.end() || !name->is_string()) {
                whole = false;
                break;
            }
            names.push_back(name->get<std::string>());
        }
        // One entry without a text name discards them all, so title() does not pick from a
        // half-read list.
        if (whole)
            meta.archives = std::move(names);
    }
    meta.files = int64Of(root, "files");
    meta.bytes = int64Of(root, "bytes");
    meta.sender = trimmedAndCut(stringOr(root, "sender", {}), 80);
    meta.note = trimmedAndCut(stringOr(root, "note", {}), 1000);
    return meta;
}

std::string InboxMeta::title() const
{
    std::vector<std::string> names;
    // Several studies of one patient count once and the order stays: "A", "B", "A" gives "A и ещё
    // 1".
    for (const Study& study : studies)
        if (!study.patient.empty() && std::find(names.begin(), names.end(), study.patient) == names.end())
            names.push_back(study.patient);
    if (names.size() == 1)
        return names.front();
    if (names.size() > 1)
        return names.front() + " и ещё " + std::to_string(names.size() - 1);
    if (!archives.empty())
        return archives.front();
    return "КТ";
}

std::string InboxMeta::kindLabel() const
{
    if (studies.empty())
        return archives.empty() ? "КТ" : "Архив";
    const Study& first = studies.front();
    std::string label = first.modality.empty() || first.modality == "CT" ? "КТ" : first.modality;
    if (!first.date.empty())
        label += " · " + first.date;
    return label;
}

std::string inboxMetaJSON(const InboxMeta::Study& study, std::span<const InboxOutgoingFile> files,
                          std::string_view compression, core::SystemTime sentAt, std::string_view sender,
                          std::string_view note)
{
    std::int64_t bytes = 0;
    for (const InboxOutgoingFile& file : files)
        bytes += file.size;
    const auto count = static_cast<std::int64_t>(files.size());
    // nlohmann's object keeps its keys sorted, and dump() without indent is compact.
    Json meta = Json::object();
    meta["archives"] = Json::array();
    meta["bytes"] = bytes;
    meta["compression"] = std::string(compression);
    meta["files"] = count;
    // Tested after the trim, so a note of blanks alone leaves no key.
    if (const std::string cut = trimmedAndCut(note, 1000); !cut.empty())
        meta["note"] = cut;
    if (const std::string cut = trimmedAndCut(sender, 80); !cut.empty())
        meta["sender"] = cut;
    meta["sent_at"] = core::formatIsoDate(sentAt);
    // The parcel describes exactly one study, so the totals of the whole parcel are repeated as
    // that study's own.
    meta["studies"] = Json::array({Json{{"patient", study.patient},
                                        {"date", study.date},
                                        {"modality", study.modality},
                                        {"description", study.description},
                                        {"files", count},
                                        {"bytes", bytes}}});
    meta["v"] = 1;
    // With the replace handler, invalid UTF-8 in a name or description turns into the replacement
    // character; the default strict handler would throw.
    return meta.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace quor::inbox
