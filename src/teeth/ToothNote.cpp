// SPDX-License-Identifier: LicenseRef-Quor
#include "teeth/ToothNote.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <nlohmann/json.hpp>

#include <cmath>

namespace quor::teeth {

using nlohmann::json;

namespace {

// Turns tooth notes into the text of the notes file and back, and copies an MPR view into and out
// of a note's slice. Helpers at any depth throw when a value has the wrong shape; encodeToothNotes
// and decodeToothNotes catch that, together with the JSON library's own exceptions, and return the
// reason as text. One bad note therefore fails the whole array in both directions. Note texts are
// compared by Unicode canonical form, and the equality of notes builds on that.
constexpr const char* kPlaneNames[] = {"axial", "sagittal", "coronal"};

/// Thrown inside the decoder only; turned into the failure value at its boundary.
struct NotesFormatError {
    std::string reason;
};

// A null counts as present here and goes back to the caller, whose own check refuses it: a null
// "fdi" ends as "fdi is not an integer". The reference points into `object`.
const json& required(const json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end())
        throw NotesFormatError{std::string("missing key ") + key};
    return *found;
}

double number(const json& value, const char* what)
{
    if (!value.is_number())
        throw NotesFormatError{std::string(what) + " is not a number"};
    return value.get<double>();
}

std::int64_t integer(const json& value, const char* what)
{
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double whole = value.get<double>();
        // 512.0 gives 512 and 512.5 throws. The bound lies just under 2^63, about 9.223e18, so the
        // cast cannot overflow, and NaN already fails the first comparison.
        if (std::trunc(whole) == whole && std::abs(whole) < 9.2e18)
            return static_cast<std::int64_t>(whole);
    }
    throw NotesFormatError{std::string(what) + " is not an integer"};
}

ToothNoteSlice::Triple triple(const json& value, const char* what)
{
    // The size has to be checked before the indexing below, because operator[] on a const JSON
    // array does no bounds check.
    if (!value.is_array() || value.size() != 3)
        throw NotesFormatError{std::string(what) + " is not three numbers"};
    return {number(value[0], what), number(value[1], what), number(value[2], what)};
}

// Unlike triple, this takes an array of any length, an empty one included.
std::vector<double> numbers(const json& value, const char* what)
{
    if (!value.is_array())
        throw NotesFormatError{std::string(what) + " is not an array"};
    std::vector<double> result;
    result.reserve(value.size());
    for (const json& element : value)
        result.push_back(number(element, what));
    return result;
}

core::Uuid uuid(const json& value, const char* what)
{
    const auto parsed = value.is_string() ? core::Uuid::parse(value.get_ref<const std::string&>()) : std::nullopt;
    if (!parsed)
        throw NotesFormatError{std::string(what) + " is no UUID"};
    return *parsed;
}

planning::VolumeGeometryFingerprint geometryFrom(const json& value)
{
    if (!value.is_object())
        throw NotesFormatError{"geometry is not an object"};
    // The list is positional. Three of the values are plain integers, so swapping two of them
    // would still compile and store a wrong grid.
    return {integer(required(value, "cols"), "cols"), integer(required(value, "rows"), "rows"),
            integer(required(value, "slices"), "slices"), numbers(required(value, "spacingMM"), "spacingMM")};
}

ToothNoteSlice sliceFrom(const json& value)
{
    if (!value.is_object())
        throw NotesFormatError{"slice is not an object"};
    ToothNoteSlice slice;
    slice.geometry = geometryFrom(required(value, "geometry"));
    slice.x = triple(required(value, "x"), "x");
    slice.y = triple(required(value, "y"), "y");
    slice.z = triple(required(value, "z"), "z");
    slice.crosshair = triple(required(value, "crosshair"), "crosshair");
    const json& centers = required(value, "centers");
    const json& zooms = required(value, "zooms");
    // items() would also walk an array, with the indices as keys, so ["a"] would pass as a plane
    // named "0" unless the kind is checked first.
    if (!centers.is_object() || !zooms.is_object())
        throw NotesFormatError{"centers or zooms is not an object"};
    // Any plane name is kept, not just the three known ones, so an unknown name survives reading
    // and writing; viewState is where the names are filtered.
    for (const auto& [plane, centre] : centers.items())
        slice.centers[plane] = triple(centre, "centre");
    for (const auto& [plane, zoom] : zooms.items())
        slice.zooms[plane] = number(zoom, "zoom");
    return slice;
}

ToothNote noteFrom(const json& value)
{
    if (!value.is_object())
        throw NotesFormatError{"note is not an object"};
    ToothNote note;
    note.id = uuid(required(value, "id"), "id");
    // An absent or null link makes the note an orphan. A link that is present but no UUID fails
    // the file, so damage is not mistaken for an orphan.
    if (const auto label = value.find("labelID"); label != value.end() && !label->is_null())
        note.labelID = uuid(*label, "labelID");
    note.fdi = integer(required(value, "fdi"), "fdi");
    note.centroidMM = numbers(required(value, "centroidMM"), "centroidMM");
    const json& text = required(value, "text");
    if (!text.is_string())
        throw NotesFormatError{"text is not a string"};
    note.text = text.get<std::string>();
    if (const auto slice = value.find("slice"); slice != value.end() && !slice->is_null())
        note.slice = sliceFrom(*slice);
    return note;
}

bool finite(const ToothNoteSlice::Triple& values)
{
    return std::isfinite(values[0]) && std::isfinite(values[1]) && std::isfinite(values[2]);
}

json sliceJson(const ToothNoteSlice& slice)
{
    // Starts as an explicit object because a default json is null: a slice with no centres must be
    // written as {}, or sliceFrom would refuse it on the next read.
    json centers = json::object();
    for (const auto& [plane, centre] : slice.centers) {
        // A non-finite number would be written as null, and since decoding is all or nothing, that
        // one value would make every note in the file unreadable.
        if (!finite(centre))
            throw NotesFormatError{"a pane centre is not finite"};
        centers[plane] = centre;
    }
    json zooms = json::object();
    for (const auto& [plane, zoom] : slice.zooms) {
        if (!std::isfinite(zoom))
            throw NotesFormatError{"a zoom is not finite"};
        zooms[plane] = zoom;
    }
    for (const auto* values : {&slice.x, &slice.y, &slice.z, &slice.crosshair})
        if (!finite(*values))
            throw NotesFormatError{"the view is not finite"};
    for (const double spacing : slice.geometry.spacingMM)
        if (!std::isfinite(spacing))
            throw NotesFormatError{"a spacing is not finite"};
    return {{"geometry",
             {{"cols", slice.geometry.cols},
              {"rows", slice.geometry.rows},
              {"slices", slice.geometry.slices},
              {"spacingMM", slice.geometry.spacingMM}}},
            {"x", slice.x},
            {"y", slice.y},
            {"z", slice.z},
            {"crosshair", slice.crosshair},
            {"centers", centers},
            {"zooms", zooms}};
}

json noteJson(const ToothNote& note)
{
    for (const double value : note.centroidMM)
        if (!std::isfinite(value))
            throw NotesFormatError{"a centroid is not finite"};
    json object = {{"id", note.id.toString()}, {"fdi", note.fdi}, {"centroidMM", note.centroidMM}, {"text", note.text}};
    // For an orphan, or a note with no pinned view, the key is left out instead of written as
    // null; noteFrom reads both forms alike.
    if (note.labelID)
        object["labelID"] = note.labelID->toString();
    if (note.slice)
        object["slice"] = sliceJson(*note.slice);
    return object;
}

/// JSON text with every "/" escaped, as the notes file has always been written. A
/// slash can only stand inside a string of JSON, so escaping it everywhere is exact.
std::string escapeSlashes(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        // A text a/b is written as a\/b, which a JSON parser reads back as a/b, so decoding needs
        // no reverse step.
        if (c == '/')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

} // namespace

ToothNoteSlice ToothNoteSlice::capture(const View& view, const planning::VolumeGeometryFingerprint& geometry)
{
    // The list follows the member order of ToothNoteSlice. The axes and the crosshair share one
    // type, so a swapped pair would compile unnoticed.
    return {geometry, view.x, view.y, view.z, view.crosshair, view.centers, view.zooms};
}

std::optional<ToothNoteSlice::View> ToothNoteSlice::viewState(const planning::VolumeGeometryFingerprint& current) const
{
    if (!planning::VolumeGeometryFingerprint::matches(geometry, current))
        return std::nullopt;
    View view{x, y, z, crosshair, {}, {}};
    // Centre and zoom are looked up separately, and a pane the slice does not hold stays absent
    // from the result; no default is filled in for it.
    for (const char* plane : kPlaneNames) {
        if (const auto centre = centers.find(plane); centre != centers.end())
            view.centers[plane] = centre->second;
        if (const auto zoom = zooms.find(plane); zoom != zooms.end())
            view.zooms[plane] = zoom->second;
    }
    return view;
}

bool sameText(const std::string& a, const std::string& b)
{
    // Equal bytes need no normalising, and this answer holds even when the normaliser cannot be
    // loaded.
    if (a == b)
        return true;
    UErrorCode status = U_ZERO_ERROR;
    // The instance is shared and owned by ICU, so it must not be deleted.
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // A failure counts as different texts. upsert skips a text that is the same, so this way an
    // edit is stored rather than lost.
    if (U_FAILURE(status))
        return false;
    // The letter é as U+00E9 and as e followed by U+0301 both become U+00E9. ICU calls do nothing
    // once the status holds a failure, so the single check at the end covers both conversions.
    const icu::UnicodeString left = nfc->normalize(icu::UnicodeString::fromUTF8(a), status);
    const icu::UnicodeString right = nfc->normalize(icu::UnicodeString::fromUTF8(b), status);
    return U_SUCCESS(status) && left == right;
}

bool ToothNote::operator==(const ToothNote& other) const
{
    // The normalising text comparison comes last, so it runs only when all else agrees. Change
    // detection in ToothNotesDocument uses this operator, so notes that differ merely in composed
    // and decomposed letters count as unchanged there.
    return id == other.id && labelID == other.labelID && fdi == other.fdi && centroidMM == other.centroidMM &&
           slice == other.slice && sameText(text, other.text);
}

std::expected<std::string, std::string> encodeToothNotes(const std::vector<ToothNote>& notes)
{
    try {
        json array = json::array();
        for (const ToothNote& note : notes)
            array.push_back(noteJson(note));
        // dump() throws when a text is not valid UTF-8, and the second handler turns that into a
        // reason. An empty list gives [].
        return escapeSlashes(array.dump());
    } catch (const NotesFormatError& error) {
        return std::unexpected(error.reason);
    } catch (const json::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

std::expected<std::vector<ToothNote>, std::string> decodeToothNotes(std::string_view bytes)
{
    try {
        // Empty or cut-off input throws here and becomes a failure; only [] reads as a list
        // without notes.
        const json document = json::parse(bytes);
        if (!document.is_array())
            return std::unexpected(std::string("the file is not an array"));
        std::vector<ToothNote> notes;
        notes.reserve(document.size());
        for (const json& note : document)
            notes.push_back(noteFrom(note));
        return notes;
    } catch (const NotesFormatError& error) {
        return std::unexpected(error.reason);
    } catch (const json::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

} // namespace quor::teeth
