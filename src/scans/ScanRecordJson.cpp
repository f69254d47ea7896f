// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanRecordJson.h"

#include <cmath>
#include <limits>

namespace quor::scans::ScanRecordJson {

using nlohmann::json;

namespace {

// Turns scan records into JSON and back, checking values in both directions. Small readers fetch
// one typed field each and name its key on failure; decodeModel, decodeAttachment and decode
// combine them and hand the first error upwards as text in a std::expected. A record is filled
// only after its fields have passed, and one bad model, attachment or record fails the whole list
// that holds it. Encoding works the same way, with non-finite numbers as its cause of failure.
template <typename T>
using Result = std::expected<T, std::string>;

std::unexpected<std::string> fail(std::string detail)
{
    return std::unexpected(std::move(detail));
}

Result<json> numbers(const std::vector<float>& values, std::string_view key)
{
    json out = json::array();
    for (const float v : values) {
        // JSON has no form for NaN or infinity, and the library would write them as null, which
        // floatArray refuses on reading. Failing here keeps such a file from being written.
        if (!std::isfinite(v))
            return fail("non-finite number in " + std::string(key));
        out.push_back(v);
    }
    return out;
}

// ---- reading ---------------------------------------------------------------------------

const json* member(const json& object, const char* key)
{
    // The pointer refers into `object` and is valid only while that value lives unchanged. A null
    // value still gives a pointer, so callers decide what null means.
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

Result<std::string> requiredString(const json& object, const char* key)
{
    const json* v = member(object, key);
    // The type test comes before get, which would throw on a value that is not text. An empty
    // string passes.
    if (!v || !v->is_string())
        return fail(std::string("missing or non-text ") + key);
    return v->get<std::string>();
}

/// Nothing when the key is missing or null; a failure when it holds another type.
Result<std::optional<std::string>> optionalString(const json& object, const char* key)
{
    const json* v = member(object, key);
    if (!v || v->is_null())
        return std::optional<std::string>();
    if (!v->is_string())
        return fail(std::string("non-text ") + key);
    return std::optional<std::string>(v->get<std::string>());
}

// Any length is accepted, including none; matrixOf later reads a transform of another length than
// 16 as the identity.
Result<std::vector<float>> floatArray(const json& value, const char* key)
{
    if (!value.is_array())
        return fail(std::string("non-array ") + key);
    std::vector<float> out;
    out.reserve(value.size());
    for (const json& n : value) {
        if (!n.is_number())
            return fail(std::string("non-number in ") + key);
        // The range is tested as double because converting a value beyond the float range is
        // undefined: 1e38 passes, 1e39 is refused.
        const double d = n.get<double>();
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
            return fail(std::string("number out of range in ") + key);
        out.push_back(static_cast<float>(d));
    }
    return out;
}

Result<std::optional<std::vector<float>>> optionalFloatArray(const json& object, const char* key)
{
    // There are three outcomes: an empty optional for a missing or null key, the numbers, or an
    // error. A malformed array is therefore never taken for an absent one.
    const json* v = member(object, key);
    if (!v || v->is_null())
        return std::optional<std::vector<float>>();
    auto array = floatArray(*v, key);
    if (!array)
        return std::unexpected(array.error());
    return std::optional<std::vector<float>>(std::move(*array));
}

Result<core::Uuid> requiredUuid(const json& object, const char* key)
{
    const auto text = requiredString(object, key);
    if (!text)
        return std::unexpected(text.error());
    const auto uuid = core::Uuid::parse(*text);
    if (!uuid)
        return fail(std::string("bad UUID in ") + key);
    return *uuid;
}

Result<core::SystemTime> requiredDate(const json& object, const char* key)
{
    const auto text = requiredString(object, key);
    if (!text)
        return std::unexpected(text.error());
    // Goes through parseDate rather than straight to core::parseIsoDate, so its stricter rules on
    // fractions and zones apply to each date read here.
    const auto date = parseDate(*text);
    if (!date)
        return fail(std::string("bad date in ") + key);
    return *date;
}

Result<std::optional<std::string>> optionalContainedPath(const json& object, const char* key)
{
    auto path = optionalString(object, key);
    // `path` is an optional inside an expected: the first test asks whether reading succeeded, the
    // second whether a value is present. An absent path passes unchecked, but an empty string is
    // refused.
    if (path && *path && !isContainedRelativePath(**path))
        return fail(std::string("path leaves its folder in ") + key);
    return path;
}

// Declares a local variable and leaves the enclosing function with its error if reading failed. It
// expands to several statements, so it cannot be the body of an `if` without braces, and each name
// must be unique in its scope. The caller's semicolon ends the last return.
#define QUOR_READ(name, expression)                                                                                  \
    auto name = (expression);                                                                                          \
    if (!name)                                                                                                         \
        return std::unexpected(name.error())

Result<ScanModelRecord> decodeModel(const json& value)
{
    if (!value.is_object())
        return fail("model is not an object");
    ScanModelRecord m;
    QUOR_READ(id, requiredUuid(value, "id"));
    QUOR_READ(path, requiredString(value, "relativePath"));
    QUOR_READ(role, requiredString(value, "role"));
    QUOR_READ(format, requiredString(value, "format"));
    // Unlike originalTransform, this key must be present, and null fails as a non-array.
    const json* source = member(value, "sourceTransform");
    if (!source)
        return fail("missing sourceTransform");
    QUOR_READ(sourceTransform, floatArray(*source, "sourceTransform"));
    QUOR_READ(original, optionalFloatArray(value, "originalTransform"));
    QUOR_READ(color, optionalFloatArray(value, "sourceColor"));
    QUOR_READ(texture, optionalContainedPath(value, "textureRelativePath"));
    if (!isContainedRelativePath(*path))
        return fail("model path leaves the scan folder");
    // Role texts must match exactly: "Upper" fails the model instead of falling back to
    // `additional`.
    const auto parsedRole = ScanModelRoles::fromText(*role);
    const auto parsedFormat = formatFromText(*format);
    if (!parsedRole || !parsedFormat)
        return fail("unknown role or format");
    m.id = *id;
    m.relativePath = std::move(*path);
    m.role = *parsedRole;
    m.format = *parsedFormat;
    m.sourceTransform = std::move(*sourceTransform);
    m.originalTransform = std::move(*original);
    m.sourceColor = std::move(*color);
    m.textureRelativePath = std::move(*texture);
    return m;
}

Result<ScanAttachment> decodeAttachment(const json& value)
{
    if (!value.is_object())
        return fail("attachment is not an object");
    ScanAttachment a;
    QUOR_READ(id, requiredUuid(value, "id"));
    QUOR_READ(series, requiredString(value, "seriesUID"));
    QUOR_READ(patient, requiredString(value, "patientName"));
    // All three transforms may be absent, since a scan can be linked to a series without being
    // registered; registered() is then false. An empty array counts as present, unlike null.
    QUOR_READ(transform, optionalFloatArray(value, "transform"));
    QUOR_READ(upper, optionalFloatArray(value, "upperTransform"));
    QUOR_READ(lower, optionalFloatArray(value, "lowerTransform"));
    QUOR_READ(updated, requiredDate(value, "updatedAt"));
    a.id = *id;
    a.seriesUID = std::move(*series);
    a.patientName = std::move(*patient);
    a.transform = std::move(*transform);
    a.upperTransform = std::move(*upper);
    a.lowerTransform = std::move(*lower);
    a.updatedAt = *updated;
    return a;
}

#undef QUOR_READ

// Shared by models and attachments, with the element decoder passed in. An empty array gives an
// empty vector, while a missing or null key is an error; the first bad element ends the reading
// and drops those already decoded.
template <typename T, typename Decode>
Result<std::vector<T>> requiredList(const json& object, const char* key, Decode decodeOne)
{
    const json* v = member(object, key);
    if (!v || !v->is_array())
        return fail(std::string("missing or non-array ") + key);
    std::vector<T> out;
    for (const json& element : *v) {
        auto one = decodeOne(element);
        if (!one)
            return std::unexpected(one.error());
        out.push_back(std::move(*one));
    }
    return out;
}

} // namespace

std::string dateText(core::SystemTime time)
{
    return core::formatIsoDate(time);
}

std::optional<core::SystemTime> parseDate(std::string_view text)
{
    // Stored dates have whole seconds; a fraction is another form and is refused.
    if (text.size() > 19 && text[19] == '.')
        return std::nullopt;
    // A date and time in the form YYYY-MM-DDThh:mm:ss has exactly 19 characters, so index 19 is
    // the first one behind the seconds. A text that ends there has no zone, and one with a point
    // there was refused above.
    if (text.size() <= 19)
        return std::nullopt; // a zone designator is required
    return core::parseIsoDate(text);
}

std::expected<json, std::string> encode(const ScanRecord& r)
{
    // The library's default object type keeps its keys sorted, so the order of the assignments
    // below does not show in the written text.
    json out = json::object();
    out["id"] = r.id.toString();
    out["patientName"] = r.patientName;
    out["studyDate"] = r.studyDate;
    out["title"] = r.title;
    out["kind"] = kindText(r.kind);
    out["folderName"] = r.folderName;
    // Absent optional values leave their key out instead of storing null; decode reads both forms
    // as absent.
    if (r.htmlRelativePath)
        out["htmlRelativePath"] = *r.htmlRelativePath;
    json models = json::array();
    for (const ScanModelRecord& m : r.models) {
        json model = json::object();
        model["id"] = m.id.toString();
        model["relativePath"] = m.relativePath;
        model["role"] = ScanModelRoles::text(m.role);
        model["format"] = formatText(m.format);
        auto source = numbers(m.sourceTransform, "sourceTransform");
        if (!source)
            return std::unexpected(source.error());
        model["sourceTransform"] = std::move(*source);
        if (m.originalTransform) {
            auto original = numbers(*m.originalTransform, "originalTransform");
            if (!original)
                return std::unexpected(original.error());
            model["originalTransform"] = std::move(*original);
        }
        if (m.sourceColor) {
            auto color = numbers(*m.sourceColor, "sourceColor");
            if (!color)
                return std::unexpected(color.error());
            model["sourceColor"] = std::move(*color);
        }
        if (m.textureRelativePath)
            model["textureRelativePath"] = *m.textureRelativePath;
        models.push_back(std::move(model));
    }
    out["models"] = std::move(models);
    json attachments = json::array();
    for (const ScanAttachment& a : r.attachments) {
        json attachment = json::object();
        attachment["id"] = a.id.toString();
        attachment["seriesUID"] = a.seriesUID;
        attachment["patientName"] = a.patientName;
        attachment["updatedAt"] = dateText(a.updatedAt);
        // The table holds pointers into `a`, so no transform is copied. Each key serves both as
        // the JSON key and as the name in an error message.
        const std::pair<const char*, const std::optional<TransformArray>*> transforms[] = {
            {"transform", &a.transform}, {"upperTransform", &a.upperTransform}, {"lowerTransform", &a.lowerTransform}};
        for (const auto& [key, value] : transforms) {
            // `*value` is the optional itself, so this asks whether a transform is present; the
            // pointer is never null. `**value` below is the array.
            if (!*value)
                continue;
            auto array = numbers(**value, key);
            if (!array)
                return std::unexpected(array.error());
            attachment[key] = std::move(*array);
        }
        attachments.push_back(std::move(attachment));
    }
    out["attachments"] = std::move(attachments);
    out["contentHash"] = r.contentHash;
    out["createdAt"] = dateText(r.createdAt);
    if (r.exocadTextureMigrationVersion)
        out["exocadTextureMigrationVersion"] = *r.exocadTextureMigrationVersion;
    return out;
}

std::expected<json, std::string> encodeIndex(const std::vector<ScanRecord>& records)
{
    // Starting from an array makes an empty list encode as [] rather than null, which decodeIndex
    // would refuse.
    json out = json::array();
    for (const ScanRecord& r : records) {
        // One record that cannot be encoded fails the whole index, so the caller never gets a list
        // with a record silently left out.
        auto one = encode(r);
        if (!one)
            return std::unexpected(one.error());
        out.push_back(std::move(*one));
    }
    return out;
}

std::expected<ScanRecord, std::string> decode(const json& value)
{
    if (!value.is_object())
        return fail("record is not an object");
    ScanRecord r;
    // These reads do not depend on each other, so all of them run before any result is examined.
    // None of the values may be used until the loop below has ruled out errors.
    auto id = requiredUuid(value, "id");
    auto patient = requiredString(value, "patientName");
    auto date = requiredString(value, "studyDate");
    auto title = requiredString(value, "title");
    auto kind = requiredString(value, "kind");
    auto folder = requiredString(value, "folderName");
    auto html = optionalContainedPath(value, "htmlRelativePath");
    auto models = requiredList<ScanModelRecord>(value, "models", decodeModel);
    auto attachments = requiredList<ScanAttachment>(value, "attachments", decodeAttachment);
    auto hash = requiredString(value, "contentHash");
    auto created = requiredDate(value, "createdAt");
    // error() may be called only on a failed result, hence the null pointers for successful ones.
    // The list order decides which failure is reported: with a bad title and a bad createdAt, the
    // caller hears about the title.
    for (const std::string* error : {id ? nullptr : &id.error(), patient ? nullptr : &patient.error(),
                                     date ? nullptr : &date.error(), title ? nullptr : &title.error(),
                                     kind ? nullptr : &kind.error(), folder ? nullptr : &folder.error(),
                                     html ? nullptr : &html.error(), models ? nullptr : &models.error(),
                                     attachments ? nullptr : &attachments.error(), hash ? nullptr : &hash.error(),
                                     created ? nullptr : &created.error()})
        if (error)
            return fail(*error);
    // Unknown kinds must be refused here, because the assignment further down turns everything
    // other than "exocadHTML" into nativeMesh.
    if (*kind != "nativeMesh" && *kind != "exocadHTML")
        return fail("unknown kind");
    // The folder has to lie directly inside the library folder, so "a/b", ".." and an empty name
    // are refused.
    if (!isSingleComponent(*folder))
        return fail("folder name is not one component");
    std::optional<std::int64_t> version;
    if (const json* v = member(value, "exocadTextureMigrationVersion"); v && !v->is_null()) {
        // is_number_integer is also true for unsigned values, and one above the signed maximum,
        // such as 9223372036854775808, would change its value in the conversion below. A number
        // written as 1.0 is a floating-point value and is refused as well.
        if (!v->is_number_integer() ||
            (v->is_number_unsigned() && v->get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()))
            return fail("non-integer exocadTextureMigrationVersion");
        version = v->get<std::int64_t>();
    }
    // All checks are done at this point, so the fields can be moved out of their results, which
    // are not read again.
    r.id = *id;
    r.patientName = std::move(*patient);
    r.studyDate = std::move(*date);
    r.title = std::move(*title);
    r.kind = *kind == "exocadHTML" ? ScanRecordKind::exocadHTML : ScanRecordKind::nativeMesh;
    r.folderName = std::move(*folder);
    r.htmlRelativePath = std::move(*html);
    r.models = std::move(*models);
    r.attachments = std::move(*attachments);
    r.contentHash = std::move(*hash);
    r.createdAt = *created;
    r.exocadTextureMigrationVersion = version;
    return r;
}

std::expected<std::vector<ScanRecord>, std::string> decodeIndex(const json& value)
{
    if (!value.is_array())
        return fail("index is not an array");
    std::vector<ScanRecord> out;
    for (const json& element : value) {
        // The first bad record fails the whole index, and the records decoded before it are
        // dropped. An empty array is valid and gives an empty list.
        auto one = decode(element);
        if (!one)
            return std::unexpected(one.error());
        out.push_back(std::move(*one));
    }
    return out;
}

std::string text(const json& value)
{
    // Names from the disk reach a record as UTF-8 text (core::pathText); a byte that is
    // not UTF-8 and comes in another way is written as U+FFFD instead of throwing.
    return value.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

} // namespace quor::scans::ScanRecordJson
