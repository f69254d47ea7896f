// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/ServiceAPIClient.h"

#include "inbox/InboxRecords.h"

#include <nlohmann/json.hpp>

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

namespace quor::inbox {

// Builds the address of a JSON call and sends it as a POST through the given transport, handing
// back the raw body for the caller's decoder. An unusable address and every transport error become
// the same network error, and the callback is not run before the call returns for a bad address.
std::optional<std::string> ServiceAPIClient::urlOf(const std::string& base, std::string_view path)
{
    std::string root = base;
    // Any number of trailing slashes is dropped, so the join below adds exactly one. The search
    // for a path then starts behind the scheme, whose own slashes would match.
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    // Scheme and host only: a path, query or fragment in the setting is refused.
    if (!isHttpsUrl(root) || root.find_first_of("/?#", std::string_view("https://").size()) != std::string::npos)
        return std::nullopt;
    return root + "/" + std::string(path);
}

std::uint64_t ServiceAPIClient::postRaw(InboxTransport& transport, std::string_view path, const nlohmann::json& body,
                                        const std::string& base,
                                        std::function<void(std::expected<std::string, ServiceAPIError>)> done)
{
    const std::optional<std::string> url = urlOf(base, path);
    if (!url) {
        // Answered later, as a request would be: the caller is never re-entered.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done = std::move(done)] { done(std::unexpected(ServiceAPIError::network)); },
            Qt::QueuedConnection);
        // No ticket, as nothing was sent.
        return 0;
    }
    HttpRequest request;
    request.method = "POST";
    request.url = *url;
    request.headers = {{"Content-Type", "application/json"}};
    // Compact output. Invalid UTF-8 in a string becomes the replacement character; the default
    // handler would throw.
    const std::string json = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    request.body.assign(json.begin(), json.end());
    request.timeoutMs = timeoutMs;
    request.maxResponseBytes = maxReplyBytes;
    return transport.send(std::move(request), [done = std::move(done)](std::expected<HttpResponse, TransportError> r) {
        if (!r)
            return done(std::unexpected(ServiceAPIError::network));
        done(std::string(r->body.begin(), r->body.end()));
    });
}

} // namespace quor::inbox
