// SPDX-License-Identifier: LicenseRef-Quor
// The one client of the JSON calls on the inbox service.
#pragma once

#include "inbox/InboxTransport.h"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quor::inbox {

/// Why a JSON call gave no reply record: the request did not complete (no
/// connection, TLS, time-out, cancellation, no usable service address) or the
/// body did not decode as the expected reply.
enum class ServiceAPIError { network, decoding };

/// Posts a JSON object to "<base>/<path>" (compact, "Content-Type:
/// application/json", 15 s time-out, no cache, replies over 1 MiB refused) and
/// decodes whatever body comes back, with any HTTP status, with `decode`. Holds no
/// state; never retries; logs nothing. Main thread.
class ServiceAPIClient {
public:
    static constexpr int timeoutMs = 15000;
    static constexpr std::int64_t maxReplyBytes = 1 << 20;

    template <typename Reply>
    using Decoder = std::optional<Reply> (*)(std::string_view);
    template <typename Reply>
    using Done = std::function<void(std::expected<Reply, ServiceAPIError>)>;

    /// `base` is the service address, https with a host and no path; anything
    /// else fails as `network` without a connection.
    template <typename Reply>
    static std::uint64_t post(InboxTransport& transport, std::string_view path, const nlohmann::json& body,
                              const std::string& base, Decoder<Reply> decode, Done<Reply> done)
    {
        return postRaw(transport, path, body, base,
                       [decode, done = std::move(done)](std::expected<std::string, ServiceAPIError> raw) {
                           if (!raw)
                               return done(std::unexpected(raw.error()));
                           std::optional<Reply> reply = decode(*raw);
                           if (!reply)
                               return done(std::unexpected(ServiceAPIError::decoding));
                           done(std::move(*reply));
                       });
    }

    /// The URL of `path` under `base`; nothing when `base` is no usable service address.
    static std::optional<std::string> urlOf(const std::string& base, std::string_view path);

private:
    static std::uint64_t postRaw(InboxTransport& transport, std::string_view path, const nlohmann::json& body,
                                 const std::string& base,
                                 std::function<void(std::expected<std::string, ServiceAPIError>)> done);
};

} // namespace quor::inbox
