// SPDX-License-Identifier: LicenseRef-Quor
// The ten exchanges between a workstation and the inbox service.
#pragma once

#include "inbox/InboxRecords.h"
#include "inbox/InboxTransport.h"
#include "inbox/ServiceAPIClient.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

namespace quor::inbox {

/// The recipient lookup or a part transfer did not succeed.
struct InboxOffline {};

/// Why a part upload failed: the exchange did not succeed, or it was cancelled.
enum class InboxPutError { offline, cancelled };

/// The inbox's exchanges: seven JSON calls through `ServiceAPIClient`, the
/// recipient lookup (GET "inbox/to/<code>") and the PUT and GET of sealed parts at
/// pre-signed https addresses (120 s time-out; a part answer larger than our cap
/// fails). Holds only the transport and where to read the service address;
/// every call reads it anew. Main thread; answers come on the main thread.
class InboxAPI {
public:
    template <typename T>
    using Done = std::function<void(std::expected<T, ServiceAPIError>)>;

    InboxAPI(InboxTransport& transport, std::function<std::string()> serviceURL);

    std::uint64_t code(const InboxCodeRequest& request, Done<InboxCodeResponse> done);
    std::uint64_t list(const InboxMac& mac, const std::string& publicKey, Done<InboxListResponse> done);
    std::uint64_t fetch(const InboxMac& mac, const std::string& item, std::int64_t index, Done<InboxReply> done);
    std::uint64_t done(const InboxMac& mac, const std::string& item, Done<InboxReply> done);
    std::uint64_t upload(const InboxUploadRequest& request, Done<InboxUploadReply> done);
    std::uint64_t part(const std::string& item, const std::string& token, std::int64_t index, std::int64_t size,
                       Done<InboxReply> done);
    std::uint64_t finish(const std::string& item, const std::string& token, std::int64_t parts,
                         Done<InboxReply> done);

    /// GET of the recipient's public key by code (the status is not examined).
    std::uint64_t recipient(const std::string& code,
                            std::function<void(std::expected<InboxRecipientReply, InboxOffline>)> done);
    /// GET of one sealed part; only status 200 succeeds.
    std::uint64_t download(const std::string& url, std::function<void(std::expected<Bytes, InboxOffline>)> done);
    /// PUT of one sealed part with the fraction sent reported (from any thread);
    /// only status 200 succeeds.
    std::uint64_t put(const std::string& url, Bytes bytes, std::function<void(double)> report,
                      std::function<void(std::expected<void, InboxPutError>)> done);

    void cancel(std::uint64_t ticket) { m_transport.cancel(ticket); }

    static constexpr int transferTimeoutMs = 120000;

private:
    std::string base() const;

    InboxTransport& m_transport;
    std::function<std::string()> m_serviceURL;
};

} // namespace quor::inbox
