// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/InboxRecords.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace quor::inbox {

namespace {

using Json = nlohmann::json;

// Reads one member; `false` when it is present with the wrong type (the reply fails).
class Reader {
public:
    // Turns reply bodies of the inbox service into typed records, or into nothing when a body
    // breaks the expected shape. Each decoder hands decodeObject a lambda; decodeObject parses the
    // body, wraps the root object in a Reader and lets the lambda fill the record member by
    // member. The first refused member makes the lambda return false, and the half-filled record
    // is dropped. A decoded reply may still say that the call was refused or lack an optional
    // member, so callers have to check both.
    explicit Reader(const Json& object) : m_object(object) {}

    // A required member that is null fails too, because the typed readers below accept the exact
    // JSON type and nothing else.
    bool required(const char* key, bool& out) { return readBool(key, out); }
    bool required(const char* key, std::string& out) { return readString(key, out); }
    bool required(const char* key, std::int64_t& out) { return readInt(key, out); }

    // True with `out` left empty means the member was absent or null; false means it was there
    // with a wrong type.
    template <typename T>
    bool optional(const char* key, std::optional<T>& out)
    {
        const auto found = m_object.find(key);
        if (found == m_object.end() || found->is_null())
            return true;
        T value{};
        bool ok = false;
        // The last branch takes whatever is neither bool nor string, and readInt compiles only for
        // std::int64_t.
        if constexpr (std::is_same_v<T, bool>)
            ok = readBool(key, value);
        else if constexpr (std::is_same_v<T, std::string>)
            ok = readString(key, value);
        else
            ok = readInt(key, value);
        if (ok)
            out = std::move(value);
        return ok;
    }

private:
    bool readBool(const char* key, bool& out) const
    {
        const auto found = m_object.find(key);
        if (found == m_object.end() || !found->is_boolean())
            return false;
        out = found->get<bool>();
        return true;
    }
    bool readString(const char* key, std::string& out) const
    {
        const auto found = m_object.find(key);
        if (found == m_object.end() || !found->is_string())
            return false;
        out = found->get<std::string>();
        return true;
    }
    bool readInt(const char* key, std::int64_t& out) const
    {
        const auto found = m_object.find(key);
        if (found == m_object.end())
            return false;
        // The parser stores non-negative integers as unsigned, so this is the usual branch.
        // 9223372036854775807 still fits, while 9223372036854775808 is refused here instead of
        // wrapping to a negative number.
        if (found->is_number_unsigned()) {
            const auto value = found->get<std::uint64_t>();
            if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return false;
            out = static_cast<std::int64_t>(value);
            return true;
        }
        // Reached by negative integers and by other types. A float is refused even when it is
        // whole, such as 3.0.
        if (!found->is_number_integer())
            return false;
        out = found->get<std::int64_t>();
        return true;
    }

    // A reference, so the parsed object must outlive the reader; decodeObject keeps both as locals
    // of one call.
    const Json& m_object;
};

std::optional<Json> objectOf(std::string_view body)
{
    // With exceptions switched off, broken JSON gives a discarded value, which is not an object
    // and so falls out at the next check.
    Json root = Json::parse(body, nullptr, false);
    if (!root.is_object())
        return std::nullopt;
    return root;
}

/// A `T` read from the JSON object `body` by `fields(reader, record, object)`; none when
/// the body is not an object or `fields` refuses a member.
template <typename T, typename Fields>
std::optional<T> decodeObject(std::string_view body, const Fields& fields)
{
    const auto root = objectOf(body);
    if (!root)
        return std::nullopt;
    T record;
    Reader read(*root);
    if (!fields(read, record, *root))
        return std::nullopt;
    return record;
}

// Clears the address but leaves the reply decoded, so callers see the same as when the service
// sent none.
void dropUnusableUrl(std::optional<std::string>& url)
{
    if (url && !isHttpsUrl(*url))
        url.reset();
}

} // namespace

bool isHttpsUrl(std::string_view url)
{
    constexpr std::string_view scheme = "https://";
    // The comparison is case-sensitive, and the size test also refuses a bare scheme with nothing
    // after it.
    if (url.size() <= scheme.size() || url.substr(0, scheme.size()) != scheme)
        return false;
    const std::string_view rest = url.substr(scheme.size());
    // Without a path, query or fragment this is npos, and substr then takes the whole rest. For
    // "host:8443/part?n=1" the host is "host:8443", port included.
    const std::size_t hostEnd = rest.find_first_of("/?#");
    const std::string_view host = rest.substr(0, hostEnd);
    // A leading colon means a port without a host. An '@' would put user data before the real host
    // name; later in the path it is allowed.
    if (host.empty() || host.front() == ':' || host.find('@') != std::string_view::npos)
        return false;
    // Spaces, control characters and backslashes are refused in the whole address, not just the
    // host. The cast keeps bytes from 0x80 up from turning negative where char is signed and
    // failing the test by accident.
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '\\')
            return false;
    return true;
}

std::optional<InboxCodeResponse> decodeCodeResponse(std::string_view body)
{
    return decodeObject<InboxCodeResponse>(body, [](Reader& read, InboxCodeResponse& r, const Json&) {
        return read.required("ok", r.ok) && read.optional("code", r.code) && read.optional("holder", r.holder) &&
               read.optional("holder_name", r.holderName) && read.optional("status", r.status);
    });
}

std::optional<InboxListResponse> decodeListResponse(std::string_view body)
{
    return decodeObject<InboxListResponse>(body, [](Reader& read, InboxListResponse& r, const Json& root) {
        if (!read.required("ok", r.ok) || !read.optional("other_mac", r.otherMac) ||
            !read.optional("stale", r.stale) || !read.optional("status", r.status))
            return false;
        // An absent or null list leaves r.items empty, while an empty array gives a list with no
        // entries, so the two stay distinguishable.
        const auto items = root.find("items");
        if (items == root.end() || items->is_null())
            return true;
        if (!items->is_array())
            return false;
        // Built aside and moved into the record after the last entry has passed.
        std::vector<InboxListItem> list;
        for (const Json& entry : *items) {
            if (!entry.is_object())
                return false;
            InboxListItem item;
            // A reader of its own, bound to the entry, since the outer one looks up members of the
            // root.
            Reader field(entry);
            if (!field.required("item", item.item) || !field.required("sender_key", item.senderKey) ||
                !field.required("salt", item.salt) || !field.required("meta", item.meta) ||
                !field.required("parts", item.parts) || !field.required("bytes", item.bytes) ||
                !field.optional("ready_at", item.readyAt) || !field.optional("from_quor", item.fromQuor))
                return false;
            list.push_back(std::move(item));
        }
        r.items = std::move(list);
        return true;
    });
}

std::optional<InboxReply> decodeReply(std::string_view body)
{
    return decodeObject<InboxReply>(body, [](Reader& read, InboxReply& r, const Json&) {
        if (!read.required("ok", r.ok) || !read.optional("url", r.url) || !read.optional("status", r.status))
            return false;
        // Runs after the type checks: an address of the wrong type has failed the reply already,
        // one that is merely unusable has not.
        dropUnusableUrl(r.url);
        return true;
    });
}

std::optional<InboxRecipientReply> decodeRecipientReply(std::string_view body)
{
    return decodeObject<InboxRecipientReply>(body, [](Reader& read, InboxRecipientReply& r, const Json&) {
        return read.required("ok", r.ok) && read.optional("public_key", r.publicKey) &&
               read.optional("storage", r.storage) && read.optional("max_bytes", r.maxBytes) &&
               read.optional("status", r.status);
    });
}

std::optional<InboxUploadReply> decodeUploadReply(std::string_view body)
{
    return decodeObject<InboxUploadReply>(body, [](Reader& read, InboxUploadReply& r, const Json&) {
        return read.required("ok", r.ok) && read.optional("item", r.item) && read.optional("token", r.token) &&
               read.optional("chunk_bytes", r.chunkBytes) && read.optional("max_parts", r.maxParts) &&
               read.optional("status", r.status);
    });
}

} // namespace quor::inbox
