// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/InboxAPI.h"

#include "inbox/InboxPackage.h"

#include <nlohmann/json.hpp>

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

namespace quor::inbox {

namespace {

using Json = nlohmann::json;

// The three keys that identify a workstation to the service, shared by the calls made on behalf of
// an account. Callers add their own fields to the returned object.
Json accountKeys(const InboxMac& mac)
{
    return Json{{"email", mac.email}, {"device_id", mac.deviceID}, {"device_token", mac.token}};
}

// Percent-encodes everything but unreserved characters, so a code cannot add path pieces.
std::string encodePathPiece(std::string_view text)
{
    std::string out;
    constexpr char hex[] = "0123456789ABCDEF";
    for (const char c : text) {
        // Where char is signed, bytes above 0x7F are negative and would index outside `hex`; the
        // unsigned copy keeps both halves within 0 to 15. A slash, 0x2F, becomes "%2F", and a
        // Cyrillic letter becomes two such groups, one for each UTF-8 byte.
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == '~';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

// Queues the answer on the application's event loop, so `done` runs after the calling method has
// returned, as it would for a real exchange. It needs a living QCoreApplication whose loop runs;
// otherwise the answer does not arrive.
template <typename T>
void later(std::function<void(T)> done, T value)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done = std::move(done), value = std::move(value)] { done(value); },
        Qt::QueuedConnection);
}

} // namespace

InboxAPI::InboxAPI(InboxTransport& transport, std::function<std::string()> serviceURL)
    : m_transport(transport), m_serviceURL(std::move(serviceURL))
{
}

std::string InboxAPI::base() const
{
    // A missing address function gives an empty base, the same as a function that returns no
    // address.
    return m_serviceURL ? m_serviceURL() : std::string();
}

// Like its siblings, returns the ticket that `cancel` takes, while the answer goes to `done` with
// either the decoded response or a ServiceAPIError.
std::uint64_t InboxAPI::code(const InboxCodeRequest& request, Done<InboxCodeResponse> done)
{
    // The braces build an InboxMac by position, so the order email, device id, token must match
    // its members: all three are text, and a swap would still compile.
    Json body = accountKeys({request.email, request.deviceID, request.token});
    body["public_key"] = request.publicKey;
    // Both flags are sent only when set; an ordinary request leaves the fields out instead of
    // sending false.
    if (request.rotate)
        body["rotate"] = true;
    if (request.takeOver)
        body["take_over"] = true;
    return ServiceAPIClient::post<InboxCodeResponse>(m_transport, "inbox/code", body, base(),
                                                     &decodeCodeResponse, std::move(done));
}

std::uint64_t InboxAPI::list(const InboxMac& mac, const std::string& publicKey, Done<InboxListResponse> done)
{
    Json body = accountKeys(mac);
    // Besides the account keys, the list call also sends this workstation's public key; `fetch`
    // and `done` do without it.
    body["public_key"] = publicKey;
    return ServiceAPIClient::post<InboxListResponse>(m_transport, "inbox/list", body, base(),
                                                     &decodeListResponse, std::move(done));
}

// Asks for one part of one item, so a parcel of several parts takes one call for each index.
std::uint64_t InboxAPI::fetch(const InboxMac& mac, const std::string& item, std::int64_t index, Done<InboxReply> done)
{
    Json body = accountKeys(mac);
    body["item"] = item;
    body["index"] = index;
    return ServiceAPIClient::post<InboxReply>(m_transport, "inbox/fetch", body, base(), &decodeReply,
                                              std::move(done));
}

// The parameter `done` hides the method's own name inside the body; what is moved into the post is
// the callback.
std::uint64_t InboxAPI::done(const InboxMac& mac, const std::string& item, Done<InboxReply> done)
{
    Json body = accountKeys(mac);
    body["item"] = item;
    return ServiceAPIClient::post<InboxReply>(m_transport, "inbox/done", body, base(), &decodeReply,
                                              std::move(done));
}

std::uint64_t InboxAPI::upload(const InboxUploadRequest& request, Done<InboxUploadReply> done)
{
    // The sender's account is optional. Without it the body starts as an empty object and carries
    // none of the account keys, not even as empty fields.
    Json body = request.mac ? accountKeys(*request.mac) : Json::object();
    body["code"] = request.code;
    body["sender_key"] = request.senderKey;
    body["salt"] = request.salt;
    body["meta"] = request.meta;
    return ServiceAPIClient::post<InboxUploadReply>(m_transport, "inbox/upload", body, base(),
                                                    &decodeUploadReply, std::move(done));
}

std::uint64_t InboxAPI::part(const std::string& item, const std::string& token, std::int64_t index,
                             std::int64_t size, Done<InboxReply> done)
{
    // Authorised by the item and its token instead of the account keys, so a sender without an
    // account can use it too. A brace list of name and value pairs becomes a JSON object here.
    const Json body{{"item", item}, {"token", token}, {"index", index}, {"size", size}};
    return ServiceAPIClient::post<InboxReply>(m_transport, "inbox/part", body, base(), &decodeReply,
                                              std::move(done));
}

std::uint64_t InboxAPI::finish(const std::string& item, const std::string& token, std::int64_t parts,
                               Done<InboxReply> done)
{
    // Uses the same item and token as `part`, but sends the number of parts in place of an index
    // and a size.
    const Json body{{"item", item}, {"token", token}, {"parts", parts}};
    return ServiceAPIClient::post<InboxReply>(m_transport, "inbox/finish", body, base(), &decodeReply,
                                              std::move(done));
}

std::uint64_t InboxAPI::recipient(const std::string& code,
                                  std::function<void(std::expected<InboxRecipientReply, InboxOffline>)> done)
{
    using Result = std::expected<InboxRecipientReply, InboxOffline>;
    // This call bypasses the shared JSON post because the code travels in the path. Encoding keeps
    // it one piece: "12/3" is sent as "12%2F3".
    const std::optional<std::string> url = ServiceAPIClient::urlOf(base(), "inbox/to/" + encodePathPiece(code));
    if (!url) {
        // No request exists at this point, so the failure is queued and the ticket is 0. Calling
        // `done` directly would run it before the caller has its ticket.
        later<Result>(std::move(done), std::unexpected(InboxOffline{}));
        return 0;
    }
    HttpRequest request;
    request.url = *url;
    request.timeoutMs = ServiceAPIClient::timeoutMs;
    request.maxResponseBytes = ServiceAPIClient::maxReplyBytes;
    return m_transport.send(std::move(request), [done = std::move(done)](std::expected<HttpResponse, TransportError> r) {
        // The status plays no part: a body that decodes is a reply, whatever the status. A
        // transport error and a body that doesn't decode both end as InboxOffline.
        std::optional<InboxRecipientReply> reply =
            r ? decodeRecipientReply(std::string_view(reinterpret_cast<const char*>(r->body.data()), r->body.size()))
              : std::nullopt;
        if (!reply)
            return done(std::unexpected(InboxOffline{}));
        done(std::move(*reply));
    });
}

std::uint64_t InboxAPI::download(const std::string& url, std::function<void(std::expected<Bytes, InboxOffline>)> done)
{
    HttpRequest request;
    request.url = url;
    request.timeoutMs = transferTimeoutMs;
    // A sealed part is longer than its plain bytes by the authentication tag, so the cap must
    // include it or a part of full size would be turned away.
    request.maxResponseBytes = InboxPackage::maxPartBytes + static_cast<std::int64_t>(InboxPackage::tagBytes);
    return m_transport.send(std::move(request), [done = std::move(done)](std::expected<HttpResponse, TransportError> r) {
        // The status must be checked here, because the body is raw bytes and an error page would
        // otherwise be handed on as a sealed part.
        if (!r || r->status != 200)
            return done(std::unexpected(InboxOffline{}));
        done(std::move(r->body));
    });
}

std::uint64_t InboxAPI::put(const std::string& url, Bytes bytes, std::function<void(double)> report,
                            std::function<void(std::expected<void, InboxPutError>)> done)
{
    HttpRequest request;
    request.method = "PUT";
    request.url = url;
    request.headers = {{"Content-Type", "application/octet-stream"}};
    // The bytes are moved, not copied, since a part can be large; `bytes` must not be used after
    // this.
    request.body = std::move(bytes);
    request.timeoutMs = transferTimeoutMs;
    request.maxResponseBytes = ServiceAPIClient::maxReplyBytes;
    // The total is checked first to avoid dividing by zero when it is unknown or the body is
    // empty; then nothing is reported. With 512 of 2048 bytes sent, the report is 0.25.
    auto sent = [report = std::move(report)](std::int64_t bytesSent, std::int64_t total) {
        if (total > 0 && report)
            report(static_cast<double>(bytesSent) / static_cast<double>(total));
    };
    return m_transport.send(
        std::move(request),
        [done = std::move(done)](std::expected<HttpResponse, TransportError> r) {
            // A cancelled transfer is kept apart so the caller can tell a deliberate stop from a
            // failure. Other transport errors and any status but 200 count as offline.
            if (!r)
                return done(std::unexpected(r.error() == TransportError::cancelled ? InboxPutError::cancelled
                                                                                   : InboxPutError::offline));
            if (r->status != 200)
                return done(std::unexpected(InboxPutError::offline));
            done({});
        },
        std::move(sent));
}

} // namespace quor::inbox
