// SPDX-License-Identifier: LicenseRef-Quor
// The program starts the inbox's receiver with the store and asks before quitting during an upload.
#include "app/AppScreens.h"
#include "app/InboxWiring.h"
#include "inbox/InboxServices.h"
#include "inbox/OpenSslCrypto.h"
#include "shell/ModeScreens.h"
#include "shell/QuitGuard.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using namespace quor;

// A service that never answers: a shipment stays sending until it is cancelled.
class SilentTransport final : public inbox::InboxTransport {
public:
    // Tickets count up from 1. Both callbacks are dropped unused, so no request ever completes or
    // fails by itself.
    std::uint64_t send(inbox::HttpRequest, Done, Sent) override { return ++sent; }
    void cancel(std::uint64_t ticket) override { cancelled.push_back(ticket); }
    std::uint64_t sent = 0;
    std::vector<std::uint64_t> cancelled;
};

// Walks one guard through three states in order: idle, sending with the answer "stay", sending
// with the answer "quit". Each step relies on the state the one before left behind.
TEST(InboxQuit, QuittingDuringAnUploadAsksAndCancelsIt)
{
    quor::test::TempDir dir;
    SilentTransport transport;
    inbox::OpenSslCrypto crypto;
    inbox::InboxPlatform platform;
    platform.transport = &transport;
    platform.crypto = &crypto;
    inbox::InboxEnvironment env;
    // The environment keeps only pointers to these locals, so they are declared before the
    // services and destroyed after them.
    env.platform = [&platform] { return &platform; };
    env.serviceURL = [] { return std::string("https://inbox.invalid"); };
    env.credentialFolder = dir / "QuorSub";
    env.pinsFile = dir / "pins.json";
    env.receivedFile = dir / "received.json";
    inbox::InboxServices services(std::move(env));
    inbox::InboxSender& sender = services.sender();
    sender.credentials = [] { return std::optional<inbox::InboxMac>({"a@b.ru", "D", "T"}); };

    shell::ModeScreens screens;
    // Hands over the same services object whose sender is used below, so the quit hooks see the
    // shipment this test sends.
    app::installInbox(screens, [&services]() -> inbox::InboxServices& { return services; });
    ASSERT_TRUE(screens.storeReady);
    std::vector<shell::QuitQuestion> asked;
    // Captured by reference: changing it later changes what the same guard hears. 0 stays, 1
    // quits.
    int answer = 0;
    shell::QuitGuard guard(screens.quit, [&](shell::QuitQuestion question, const QString&) {
        asked.push_back(question);
        return answer;
    });
    EXPECT_TRUE(guard.mayQuit()); // nothing sending: no question
    EXPECT_TRUE(asked.empty());

    // a.dcm is never written to the folder; the shipment gets no further than its first request.
    sender.send({{dir / "a.dcm", "a.dcm", 10}}, {"Иванов", "", "CT", ""}, "", "123459");
    ASSERT_TRUE(sender.hasSendingShipment());
    EXPECT_FALSE(guard.mayQuit()); // "Не выходить"
    // Exactly one entry also shows that the idle check above added none.
    EXPECT_EQ(asked, std::vector{shell::QuitQuestion::uploadsRunning});
    EXPECT_TRUE(sender.hasSendingShipment());

    answer = 1; // "Выйти"
    EXPECT_TRUE(guard.mayQuit());
    EXPECT_FALSE(sender.hasSendingShipment());
    // A cancelled shipment leaves the list altogether instead of staying there as failed.
    EXPECT_TRUE(sender.shipments().empty());
    EXPECT_EQ(transport.cancelled.size(), 1u); // the recipient lookup in flight
}

TEST(InboxQuit, TheProgramWiresTheInbox)
{
    shell::ModeScreens screens;
    app::registerScreens(screens);
    EXPECT_TRUE(screens.storeReady);
    // Checks only that the hooks are set; neither is called here.
    EXPECT_TRUE(screens.quit.hasRunningUploads);
    EXPECT_TRUE(screens.quit.cancelUploads);
}

} // namespace
