// SPDX-License-Identifier: LicenseRef-Quor
// The inbox's HTTPS client on Qt Network, with its own network thread.
#pragma once

#include "inbox/InboxTransport.h"

#include <QtNetwork/QSslCertificate>

#include <QtCore/QList>

#include <memory>

namespace quor::inbox {

/// `InboxTransport` on one QNetworkAccessManager that lives on a thread of its
/// own, so large parts never pass through the main thread's event loop while they
/// move. Only https addresses are used; redirects are not followed; answers over
/// the request's size limit are cut off and fail, and so do answers whose end only
/// the connection's close marks. The desktop's proxies are used. `extraRoots` are certificates
/// trusted by this transport alone, besides the system's (tests start a local
/// server with a certificate made at run time). Built into the inbox plugin and
/// the tests only. Construct and destroy on the main thread.
class QtInboxTransport final : public InboxTransport {
public:
    explicit QtInboxTransport(QList<QSslCertificate> extraRoots = {});
    ~QtInboxTransport() override;

    std::uint64_t send(HttpRequest request, Done done, Sent sent = {}) override;
    void cancel(std::uint64_t ticket) override;

private:
    struct Network;
    std::unique_ptr<Network> m_network;
};

} // namespace quor::inbox
