// SPDX-License-Identifier: LicenseRef-Quor
#include "xray/XRayRecordCodec.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace quor::xray {

namespace {

using Json = nlohmann::json;
// Written in insertion order: the files are not key-sorted.
using OrderedJson = nlohmann::ordered_json;

// Converts patient cards and image entries to JSON text and back. Encoding builds an ordered
// document key by key, nests the adjustments, markup and notes, and ends in one shared dump step.
// Decoding runs inside decodeWith, which parses the text and hands the root object to a lambda;
// small typed readers fetch and check the values and throw DecodeFailure at the first problem.
// decodeWith catches that exception, so callers of decodePatient and decodeEntry receive an
// XRayDecodeError instead. Keys spelled in the encoders and in the decoders must change together,
// or written records stop reading back.
struct DecodeFailure {
    std::string message;
};

// Being noreturn lets a reader use a value right after its check, and lets decodeMark end in this
// call without returning a mark. Call it only below decodeWith, which holds the one handler for
// this exception.
[[noreturn]] void fail(std::string message)
{
    throw DecodeFailure{std::move(message)};
}

// The reference points into the document that decodeWith keeps alive, so it must not outlive that
// call. Callers pass the object through objectValue first, so that a wrong type is reported as
// such and not as a missing key.
const Json& member(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end())
        fail(std::string("Key \"") + key + "\" not found.");
    return *found;
}

// A null pointer means the key is absent. A key holding a JSON null still yields a pointer, so the
// caller decides: decodeAdjustments accepts it for the filter, while birthDate, archived and
// calibratedPixelSize fail their type check.
const Json* optionalMember(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

const Json& objectValue(const Json& value, const char* what)
{
    if (!value.is_object())
        fail(std::string("Expected an object for \"") + what + "\".");
    return value;
}

double numberValue(const Json& value, const char* what)
{
    // Integer literals count as numbers too, so 1 reads as 1.0.
    if (!value.is_number())
        fail(std::string("Expected a number for \"") + what + "\".");
    const double number = value.get<double>();
    if (!std::isfinite(number))
        fail(std::string("The number for \"") + what + "\" is not finite.");
    return number;
}

int intValue(const Json& value, const char* what)
{
    // Only integer literals pass; 2.0 is held as floating point and fails.
    if (!value.is_number_integer())
        fail(std::string("Expected an integer for \"") + what + "\".");
    // The parser holds non-negative integers as unsigned 64-bit values. Comparing them in that
    // type matters: 18446744073709551615 read as signed would become -1 and slip through the range
    // check, whereas here it is out of range.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            fail(std::string("The integer for \"") + what + "\" is out of range.");
        return static_cast<int>(number);
    }
    // Negative integers arrive here and are compared before narrowing, so -2147483649 fails
    // instead of wrapping.
    const auto number = value.get<std::int64_t>();
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        fail(std::string("The integer for \"") + what + "\" is out of range.");
    return static_cast<int>(number);
}

bool boolValue(const Json& value, const char* what)
{
    if (!value.is_boolean())
        fail(std::string("Expected a boolean for \"") + what + "\".");
    return value.get<bool>();
}

std::string stringValue(const Json& value, const char* what)
{
    if (!value.is_string())
        fail(std::string("Expected a string for \"") + what + "\".");
    return value.get<std::string>();
}

core::Uuid uuidValue(const Json& value, const char* what)
{
    const auto uuid = core::Uuid::parse(stringValue(value, what));
    if (!uuid)
        fail(std::string("Invalid UUID string for \"") + what + "\".");
    return *uuid;
}

// Serves both mark points and the calibrated pixel size. Exactly two elements are needed, so [0.5]
// and [0.1, 0.2, 0.3] both fail; the values themselves are not limited to 0 to 1.
core::Vec2 pointValue(const Json& value, const char* what)
{
    if (!value.is_array() || value.size() != 2)
        fail(std::string("Expected a pair of numbers for \"") + what + "\".");
    return {numberValue(value[0], what), numberValue(value[1], what)};
}

OrderedJson pointJson(core::Vec2 point)
{
    return OrderedJson::array({point.x, point.y});
}

OrderedJson adjustmentsJson(const XRayAdjustments& adjustments)
{
    OrderedJson json = OrderedJson::object();
    json["brightness"] = adjustments.brightness;
    json["contrast"] = adjustments.contrast;
    json["gamma"] = adjustments.gamma;
    json["sharpness"] = adjustments.sharpness;
    // An unset filter leaves the key out, which decodeAdjustments reads back as no filter.
    if (adjustments.filter)
        json["filter"] = std::string(rawValue(*adjustments.filter));
    json["inverted"] = adjustments.inverted;
    json["quarterTurns"] = adjustments.quarterTurns;
    json["mirrored"] = adjustments.mirrored;
    return json;
}

// Only the filter may be missing: the defaults of XRayAdjustments do not stand in for the other
// seven keys.
XRayAdjustments decodeAdjustments(const Json& json)
{
    objectValue(json, "adjustments");
    XRayAdjustments adjustments;
    adjustments.brightness = numberValue(member(json, "brightness"), "brightness");
    adjustments.contrast = numberValue(member(json, "contrast"), "contrast");
    adjustments.gamma = numberValue(member(json, "gamma"), "gamma");
    adjustments.sharpness = numberValue(member(json, "sharpness"), "sharpness");
    // A null filter, as an absent one, is no filter.
    if (const Json* filter = optionalMember(json, "filter"); filter && !filter->is_null()) {
        const auto parsed = displayFilterFromRawValue(stringValue(*filter, "filter"));
        if (!parsed)
            fail("Cannot initialize XRayDisplayFilter from invalid String value.");
        // The old detail filter is shown as no filter; the next rewrite drops the key.
        if (*parsed != XRayDisplayFilter::legacyDetail)
            adjustments.filter = parsed;
    }
    adjustments.inverted = boolValue(member(json, "inverted"), "inverted");
    // Any value that fits an int is kept as it stands, without reduction to 0 to 3.
    adjustments.quarterTurns = intValue(member(json, "quarterTurns"), "quarterTurns");
    adjustments.mirrored = boolValue(member(json, "mirrored"), "mirrored");
    return adjustments;
}

// Visitor for the shape variant with one overload per alternative, so a new shape does not compile
// until it has one here. Each result is an object whose single key names the kind and whose value
// holds the numbered parts, for example {"ruler":{"_0":[0.1,0.2],"_1":[0.5,0.2]}}. decodeMark
// relies on that layout.
struct ShapeJson {
    OrderedJson operator()(const XRayRuler& s) const { return pair("ruler", s.start, s.end); }
    OrderedJson operator()(const XRayRectangle& s) const { return pair("rectangle", s.corner, s.opposite); }
    OrderedJson operator()(const XRayEllipse& s) const { return pair("ellipse", s.corner, s.opposite); }
    OrderedJson operator()(const XRayFreehand& s) const
    {
        OrderedJson points = OrderedJson::array();
        for (const auto& point : s.points)
            points.push_back(pointJson(point));
        // The library turns the nested key and value braces into objects. The point list sits
        // whole under "_0", so a stroke without points becomes {"freehand":{"_0":[]}}.
        return OrderedJson{{"freehand", OrderedJson{{"_0", std::move(points)}}}};
    }
    OrderedJson operator()(const XRayCaption& s) const
    {
        // The stored kind is "text", unlike the type's name, and "_1" is a string here where the
        // two-point shapes have a point.
        return OrderedJson{{"text", OrderedJson{{"_0", pointJson(s.anchor)}, {"_1", s.text}}}};
    }

    static OrderedJson pair(const char* kind, core::Vec2 first, core::Vec2 second)
    {
        return OrderedJson{{kind, OrderedJson{{"_0", pointJson(first)}, {"_1", pointJson(second)}}}};
    }
};

XRayMark decodeMark(const Json& json)
{
    const Json& shape = objectValue(member(objectValue(json, "marks"), "shape"), "shape");
    // The single key is the tag that selects the shape. Two keys would be ambiguous, and with none
    // begin() would have no element to read.
    if (shape.size() != 1)
        fail("Invalid number of keys found, expected one.");
    const std::string& kind = shape.begin().key();
    const Json& body = objectValue(shape.begin().value(), "shape");
    // These run only when called: freehand and text have no second point, and an unknown kind is
    // to be reported by its name rather than as a missing "_0".
    const auto first = [&] { return pointValue(member(body, "_0"), "_0"); };
    const auto second = [&] { return pointValue(member(body, "_1"), "_1"); };
    // Braced initialisers evaluate left to right, so a missing "_0" is reported before a missing
    // "_1".
    if (kind == "ruler")
        return {XRayRuler{first(), second()}};
    if (kind == "rectangle")
        return {XRayRectangle{first(), second()}};
    if (kind == "ellipse")
        return {XRayEllipse{first(), second()}};
    if (kind == "freehand") {
        const Json& points = member(body, "_0");
        if (!points.is_array())
            fail("Expected an array for \"_0\".");
        XRayFreehand freehand;
        freehand.points.reserve(points.size());
        for (const Json& point : points)
            freehand.points.push_back(pointValue(point, "_0"));
        return {std::move(freehand)};
    }
    if (kind == "text")
        return {XRayCaption{first(), stringValue(member(body, "_1"), "_1")}};
    fail("Unknown mark shape \"" + kind + "\".");
}

OrderedJson markupJson(const XRayMarkup& markup)
{
    OrderedJson marks = OrderedJson::array();
    for (const auto& mark : markup.marks)
        marks.push_back(OrderedJson{{"shape", std::visit(ShapeJson{}, mark.shape)}});
    OrderedJson json = OrderedJson::object();
    json["marks"] = std::move(marks);
    if (markup.calibratedPixelSize)
        json["calibratedPixelSize"] =
            OrderedJson::array({markup.calibratedPixelSize->first, markup.calibratedPixelSize->second});
    return json;
}

XRayMarkup decodeMarkup(const Json& json)
{
    objectValue(json, "markup");
    const Json& marks = member(json, "marks");
    if (!marks.is_array())
        fail("Expected an array for \"marks\".");
    XRayMarkup markup;
    markup.marks.reserve(marks.size());
    for (const Json& mark : marks)
        markup.marks.push_back(decodeMark(mark));
    // The pair is horizontal, then vertical, matching the first and second that markupJson writes.
    if (const Json* size = optionalMember(json, "calibratedPixelSize")) {
        const core::Vec2 pair = pointValue(*size, "calibratedPixelSize");
        markup.calibratedPixelSize = XRayPixelSize{pair.x, pair.y};
    }
    return markup;
}

// Both keys are required, so an image without notes is stored with an empty array and an empty
// string, as encodeEntry writes it.
XRayImageNotes decodeNotes(const Json& json)
{
    objectValue(json, "notes");
    const Json& teeth = member(json, "teeth");
    if (!teeth.is_array())
        fail("Expected an array for \"teeth\".");
    XRayImageNotes notes;
    for (const Json& tooth : teeth)
        notes.teeth.push_back(intValue(tooth, "teeth"));
    notes.text = stringValue(member(json, "text"), "text");
    return notes;
}

// The result type follows from what the lambda returns. That must be a self-contained value, since
// the parsed document is destroyed on return.
template <typename Decode>
auto decodeWith(std::string_view text, Decode decode) -> std::expected<decltype(decode(Json())), XRayDecodeError>
{
    // The arguments ask for no callback and no exception on a syntax error: malformed or empty
    // text yields a discarded value, which is tested next.
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded())
        return std::unexpected(XRayDecodeError{"The given data was not valid JSON."});
    try {
        // The root check belongs inside the try block, because a root such as [] makes objectValue
        // throw.
        return decode(objectValue(json, "root"));
    } catch (const DecodeFailure& failure) {
        return std::unexpected(XRayDecodeError{failure.message});
    }
}

// An indent of -1 gives a single line, and switching off ASCII escaping keeps other letters as
// UTF-8 bytes.
std::string dump(const OrderedJson& json)
{
    // Invalid UTF-8 in a text is replaced rather than aborting the write.
    return json.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

} // namespace

std::string encodePatient(const XRayPatient& patient)
{
    OrderedJson json = OrderedJson::object();
    json["id"] = patient.id.toString();
    json["name"] = patient.name;
    json["chartNumber"] = patient.chartNumber;
    if (patient.birthDate)
        json["birthDate"] = patient.birthDate->secondsSince2001;
    // Unset and false differ: unset leaves the key out, false is written, and each reads back as
    // it was.
    if (patient.archived)
        json["archived"] = *patient.archived;
    return dump(json);
}

// The order of these assignments is the order of the keys in the text; decodeEntry looks keys up
// by name and does not depend on it.
std::string encodeEntry(const XRayLibraryEntry& entry)
{
    OrderedJson json = OrderedJson::object();
    json["id"] = entry.id.toString();
    json["title"] = entry.title;
    json["date"] = entry.date.secondsSince2001;
    json["source"] = std::string(rawValue(entry.source));
    json["adjustments"] = adjustmentsJson(entry.adjustments);
    json["markup"] = markupJson(entry.markup);
    json["notes"] = OrderedJson{{"teeth", entry.notes.teeth}, {"text", entry.notes.text}};
    return dump(json);
}

std::expected<XRayPatient, XRayDecodeError> decodePatient(std::string_view json)
{
    return decodeWith(json, [](const Json& root) {
        XRayPatient patient;
        patient.id = uuidValue(member(root, "id"), "id");
        patient.name = stringValue(member(root, "name"), "name");
        patient.chartNumber = stringValue(member(root, "chartNumber"), "chartNumber");
        if (const Json* birth = optionalMember(root, "birthDate"))
            patient.birthDate = XRayDate{numberValue(*birth, "birthDate")};
        if (const Json* archived = optionalMember(root, "archived"))
            patient.archived = boolValue(*archived, "archived");
        return patient;
    });
}

// Fields are read in a fixed order, so a record with several problems reports only the first, for
// example a bad id before an unknown source.
std::expected<XRayLibraryEntry, XRayDecodeError> decodeEntry(std::string_view json)
{
    return decodeWith(json, [](const Json& root) {
        XRayLibraryEntry entry;
        entry.id = uuidValue(member(root, "id"), "id");
        entry.title = stringValue(member(root, "title"), "title");
        entry.date = XRayDate{numberValue(member(root, "date"), "date")};
        const auto source = sourceFromRawValue(stringValue(member(root, "source"), "source"));
        if (!source)
            fail("Cannot initialize Source from invalid String value.");
        entry.source = *source;
        entry.adjustments = decodeAdjustments(member(root, "adjustments"));
        entry.markup = decodeMarkup(member(root, "markup"));
        entry.notes = decodeNotes(member(root, "notes"));
        return entry;
    });
}

} // namespace quor::xray
