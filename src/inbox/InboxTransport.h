// SPDX-License-Identifier: LicenseRef-Quor
// HTTPS exchanges of the inbox: one request, one answer, reported asynchronously.
#pragma once

#include "inbox/InboxCrypto.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quor::inbox {

struct HttpRequest {
    std::string method = "GET"; ///< "GET", "POST" or "PUT"
    std::string url;            ///< must be https; anything else fails without a connection
    std::vector<std::pair<std::string, std::string>> headers;
    Bytes body;
    int timeoutMs = 15000;                  ///< without any data moving
    std::int64_t maxResponseBytes = 1 << 20; ///< a longer answer fails
};

struct HttpResponse {
    int status = 0;
    Bytes body;
};

/// Why an exchange did not complete: the transport failed (no connection, TLS,
/// time-out, an answer over the size limit, a non-https address) or it was cancelled.
enum class TransportError { failed, cancelled };

/// The inbox's HTTP client. Requests run concurrently, never follow redirects, use
/// no cache and carry no cookies. `done` is called once, on the main thread, unless
/// the request was cancelled first; `sent` (uploads) may be called from any
/// thread with the bytes sent and the bytes to send.
class InboxTransport {
public:
    using Done = std::function<void(std::expected<HttpResponse, TransportError>)>;
    using Sent = std::function<void(std::int64_t sent, std::int64_t total)>;

    virtual ~InboxTransport() = default;
    /// Starts `request`; returns its ticket for `cancel`.
    virtual std::uint64_t send(HttpRequest request, Done done, Sent sent = {}) = 0;
    /// Stops a running request; its `done` is then called with `cancelled` (on the
    /// main thread, later). Unknown or finished tickets are ignored.
    virtual void cancel(std::uint64_t ticket) = 0;
};

} // namespace quor::inbox
