// SPDX-License-Identifier: LicenseRef-Quor
// Two workstations against an inbox service in another process that misbehaves the way real
// services and networks do: every study sent either arrives once and whole, or the user is
// told in Russian and a retry brings it.
#include "InboxTestSupport.h"
#include "MemoryValueStore.h"
#include "PeerInboxService.h"
#include "inbox/InboxPacker.h"
#include "inbox/InboxServices.h"
#include "inbox/InboxTally.h"
#include "inbox/OpenSslCrypto.h"
#include "inbox/QtInboxTransport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// Must stand at global scope: declared inside the namespaces below, it would name another variable
// instead of the C library's environment, which posix_spawn is given in the proxy test.
extern char** environ;

#include <fstream>
#include <random>
#include <set>

namespace quor::inbox {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// One workstation with the program's own models, transport and cryptography.
struct Station {
    // Fills the platform and the environment first and builds the services last, since they are
    // handed callbacks into this object. Two of the lambdas capture this, so a Station must stay
    // at one address for as long as its services live.
    Station(const test::PeerInboxService& service, const std::string& email, const fs::path& folder)
        : transport(service.certificate())
    {
        platform.crypto = &crypto;
        platform.transport = &transport;
        platform.keychain = &keychain;
        keychain.values[InboxServices::tokenKey] = "token-of-" + email;
        InboxEnvironment env;
        env.platform = [this] { return &platform; };
        env.enabled = [] { return true; };
        env.accountEmail = [email] { return email; };
        env.serviceURL = [base = service.base()] { return base; };
        // The unopened-parcel check in the fault test builds this same path by hand, so the two
        // must change together: item "x" of bob goes to bob/imports/inbox-x.
        env.deliveryFolder = [folder](const std::string& item) { return folder / "imports" / ("inbox-" + item); };
        // Answers 100 GiB (107374182400 bytes) whatever the disk of the machine holds. The int64_t
        // matters: 100 shifted by 30 does not fit a 32-bit int.
        env.freeSpace = [](const fs::path&) { return std::int64_t{100} << 30; };
        // This file and those below lie under the station's folder, so they outlive the object.
        // The restart tests rely on it: they build a second Station with the same folder and
        // expect it to know what the first one did.
        env.credentialFolder = folder / "QuorSub";
        env.pinsFile = folder / "pins.json";
        env.receivedFile = folder / "received.json";
        env.outboxFile = folder / "outbox.json";
        env.machineIDFile = folder / "machine-id";
        env.keepAwake = [](bool) {};
        services = std::make_unique<InboxServices>(std::move(env));
        // One hour, longer than the waits of these tests, so that listing happens when a test
        // calls poll() and not in the middle of its checks.
        services->receiver().pollIntervalMs = 3600000;
        // Short pauses between the program's own tries keep a test with several failures in a row
        // within its time limits.
        services->receiver().server.retryPauseMs = 50;
        services->sender().server.retryPauseMs = 50;
        // Stands in for the study library: notes the folder and reports success at once, within
        // the call. The files stay where they are, because expectArrivedOnce reads them later. The
        // list belongs to this object, so a rebuilt Station starts again from zero imports.
        services->receiver().importer = [this](const fs::path& delivered, InboxReceiver::ImportDone done) {
            imported.push_back(delivered);
            done(library::InboxImportOutcome{library::InboxImportOutcome::Imported{"series-1", std::nullopt}});
        };
    }

    // Returns the code once the model is Ready, or an empty string otherwise. The wait looks for
    // Ready alone, so a model that fails still takes the full 20 seconds before the empty string
    // comes back.
    std::string code()
    {
        // The result is not looked at here: without an account the model does not become Ready,
        // and the caller sees an empty code.
        test::waitUntil([&] { return services->account().has_value(); });
        services->model().requestCode(false, false);
        test::waitUntil([&] { return std::holds_alternative<InboxModel::Ready>(services->model().state()); }, 20000);
        const auto* ready = std::get_if<InboxModel::Ready>(&services->model().state());
        return ready ? ready->code : std::string();
    }

    OpenSslCrypto crypto;
    QtInboxTransport transport;
    test::MemoryValueStore keychain;
    InboxPlatform platform;
    std::vector<fs::path> imported;
    // Kept as the last member so that it is destroyed first, while the cryptography, transport,
    // keychain and platform it was given pointers to still exist. A member moved below it would be
    // gone before the services end.
    std::unique_ptr<InboxServices> services;
};

// In UTF-8 the letters from U+0400 to U+047F begin with the byte D0 or D1; "И" is D0 98. One such
// letter is enough, so a Russian sentence with a Latin file name or a number in it passes, and a
// purely English one does not.
bool isRussian(const std::string& text) { return text.find("\xD0") != std::string::npos || text.find("\xD1") != std::string::npos; }

// One service and two workstations: alice sends and bob receives. The order of the members counts:
// both stations are destroyed before the service, and the folder they all keep files in goes last.
class InboxUnrulyServiceTest : public ::testing::Test {
protected:
    quor::test::TempDir dir;
    std::unique_ptr<test::PeerInboxService> service = std::make_unique<test::PeerInboxService>(dir / "service");
    std::unique_ptr<Station> alice;
    std::unique_ptr<Station> bob;
    std::string bobCode;
    quor::test::TempDir source;

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running. The stations come after this
        // check because their constructor takes the certificate and the address from the service.
        ASSERT_TRUE(service->running()) << "the service did not start";
        alice = std::make_unique<Station>(*service, "alice@clinic.ru", dir / "alice");
        bob = std::make_unique<Station>(*service, "bob@clinic.ru", dir / "bob");
        // Tests send to this code, so it has to be there before the first one does.
        bobCode = bob->code();
        ASSERT_EQ(bobCode.size(), 6u);
        test::waitUntil([&] { return alice->services->account().has_value(); });
    }

    // Writes a two-file study that depends on the seed alone: the standard fixes the output of
    // mt19937, so the same seed gives the same bytes on each machine. Different seeds let
    // expectArrivedOnce tell the studies apart.
    std::vector<InboxOutgoingFile> study(int seed)
    {
        std::mt19937 random(static_cast<unsigned>(seed));
        std::string slice(300000, '\0');
        for (char& c : slice)
            c = static_cast<char>(random() % 64);
        // The seed names the folder, and expectArrivedOnce finds the original there again by the
        // same number. The files must therefore stay untouched until the end of the test.
        const fs::path folder = source / std::to_string(seed);
        fs::create_directories(folder / "series");
        // The stream is a temporary, so it is flushed and closed at the end of the statement,
        // before collectStudyFiles looks at the folder.
        std::ofstream(folder / "series/IM0001.dcm", std::ios::binary) << slice;
        // The same bytes without the first 777: 299223 against 300000, so the two files differ in
        // both length and content.
        std::ofstream(folder / "series/IM0002.dcm", std::ios::binary) << slice.substr(777);
        return *collectStudyFiles(folder);
    }

    // Sends, retrying as the user would after a failure that offers it; the last phase.
    InboxSender::Phase send(Station& from, int seed, int retries = 3)
    {
        InboxSender& sender = from.services->sender();
        const core::Uuid id = sender.send(study(seed), {"Иванов " + std::to_string(seed), "", "CT", ""}, "", bobCode);
        // Looks the shipment up by its id at each call instead of keeping a reference into the
        // list. If it is not listed, the answer is a failure that offers no retry ("no shipment"),
        // which ends the wait and fails the checks below.
        const auto phase = [&] {
            for (const auto& s : sender.shipments())
                if (s.id == id)
                    return s.phase;
            return InboxSender::Phase{InboxSender::Failed{"нет отправки", false}};
        };
        // i counts the retries already made. With the default of 3 the study gets up to four runs;
        // a failure of the fourth is returned as it is, for the caller to judge.
        for (int i = 0;; ++i) {
            // When the time runs out the phase is still Sending. That is not Failed, so it is
            // returned below, and the caller's check for Sent fails.
            EXPECT_TRUE(test::waitUntil([&] { return !std::holds_alternative<InboxSender::Sending>(phase()); }, 60000));
            // A copy, because failed points into it and the lambda returns a new value at each
            // call.
            const InboxSender::Phase now = phase();
            const auto* failed = std::get_if<InboxSender::Failed>(&now);
            if (!failed || i == retries)
                return now;
            // These checks do not stop the loop: a wrong sentence is recorded, and the retry is
            // still tried.
            EXPECT_TRUE(isRussian(failed->message)) << failed->message;
            EXPECT_TRUE(failed->canRetry) << failed->message;
            sender.retry(id);
        }
    }

    // Polls and accepts everything listed, retrying as the user would; true when every
    // delivery was received.
    bool receiveAll(int retries = 3)
    {
        // Works on whichever station bob holds now, so after a restart it is the new one.
        InboxReceiver& receiver = bob->services->receiver();
        receiver.poll();
        EXPECT_TRUE(test::waitUntil([&] { return !receiver.isPolling(); }, 30000));
        // Deliveries that failed earlier are not accepted here; the loop below brings them in
        // through retry().
        for (const auto& d : receiver.deliveries())
            if (std::holds_alternative<InboxReceiver::Waiting>(d.phase))
                receiver.accept(d.item.item);
        for (int i = 0;; ++i) {
            // Holds for an empty list too, so the result is true when nothing was listed. Callers
            // therefore follow up with expectArrivedOnce, which compares the number of imports
            // with the number of studies.
            const auto settled = [&] {
                return std::ranges::all_of(receiver.deliveries(), [](const InboxReceiver::Delivery& d) {
                    return std::holds_alternative<InboxReceiver::Received>(d.phase) ||
                           std::holds_alternative<InboxReceiver::Failed>(d.phase);
                });
            };
            EXPECT_TRUE(test::waitUntil(settled, 60000));
            bool failures = false;
            for (const auto& d : receiver.deliveries())
                if (const auto* failed = std::get_if<InboxReceiver::Failed>(&d.phase)) {
                    // With retries at 0, the first failure is already recorded as a test failure;
                    // with 3, a delivery gets up to three retries before that.
                    failures = true;
                    EXPECT_TRUE(isRussian(failed->message)) << failed->message;
                    if (i < retries && failed->canRetry)
                        receiver.retry(d.item.item);
                    else
                        ADD_FAILURE() << "not received: " << failed->message;
                }
            // After a pass with retries the loop waits again, since the retried deliveries have
            // left the Failed phase only for a time.
            if (!failures || i == retries)
                return !failures;
        }
    }

    // Each study sent arrived once, byte for byte.
    void expectArrivedOnce(const std::vector<int>& seeds)
    {
        // bob's list grows through the whole test, so seeds must name each study received so far
        // and not just the latest. A study imported twice already shows in this count.
        ASSERT_EQ(bob->imported.size(), seeds.size());
        // Multisets, because the order of arrival need not be the order of sending, while repeats
        // must still count: studies A and B sent and A received twice give equal sizes but unequal
        // sets.
        std::multiset<std::string> sent;
        std::multiset<std::string> got;
        for (int seed : seeds)
            sent.insert(quor::test::TempDir::read(source / std::to_string(seed) / "series/IM0002.dcm"));
        for (const fs::path& folder : bob->imported) {
            got.insert(quor::test::TempDir::read(folder / "series/IM0002.dcm"));
            // For the first file the length is enough: the second holds the same bytes from offset
            // 777 on, and it is compared in full.
            EXPECT_EQ(quor::test::TempDir::read(folder / "series/IM0001.dcm").size(), 300000u);
        }
        // Compared by hand and not with EXPECT_EQ, which would print files of almost 300000 bytes
        // when they differ.
        EXPECT_TRUE(sent == got);
    }
};

// One row of the table below: the rules handed to the service before a study is sent, and what
// should come of it. The name appears in the trace of a failed check.
struct Fault {
    const char* name;
    Json rules;
    /// False: the part that arrives is not the one stored, so it cannot be opened; the user
    /// reads why and nothing is left in the delivery folder.
    bool arrives = true;
};

// Faults in the answers of one kind of exchange, once or a few times: each study still
// arrives once and whole (the program's own retries, or the user's).
TEST_F(InboxUnrulyServiceTest, AStudyArrivesOnceAndWholeThroughFaultyAnswers)
{
    // In nlohmann::json, a braced list of pairs that start with a string becomes an object. That
    // is wanted here; where a list of rules is meant, Json::array is written out so that it stays
    // a list.
    const Json busy = {{"ok", false}, {"status", "busy"}};
    // The rows run one after another against the same service and the same two stations, so what
    // one leaves behind is still there for the next. The row with the overlong download is the one
    // that sets arrives to false.
    const std::vector<Fault> faults = {
        {"slow JSON answers", Json::array({{{"path", "^/inbox/"}, {"delay", 1.5}, {"times", 4}}})},
        {"slow part download", Json::array({{{"path", "^/blob/"}, {"method", "GET"}, {"delay", 3}, {"times", 2}}})},
        {"upload dropped mid-body", Json::array({{{"path", "^/blob/"}, {"method", "PUT"}, {"action", "drop_request"}, {"times", 2}}})},
        {"download dropped mid-body", Json::array({{{"path", "^/blob/"}, {"method", "GET"}, {"action", "drop_mid_body"}, {"times", 2}}})},
        {"download shorter than announced", Json::array({{{"path", "^/blob/"}, {"method", "GET"}, {"action", "short_body"}, {"times", 2}}})},
        {"download cut short without a length", Json::array({{{"path", "^/blob/"}, {"method", "GET"}, {"action", "unframed_short"}, {"times", 2}}})},
        {"download longer than announced", Json::array({{{"path", "^/blob/"}, {"method", "GET"}, {"action", "long_body"}, {"times", 1}}}), false},
        {"chunked and gzip answers", Json::array({{{"path", "^/inbox/"}, {"chunked", true}, {"gzip", true}},
                                                  {{"path", "^/blob/"}, {"method", "GET"}, {"chunked", true}}})},
        {"gzip part download", Json::array({{{"path", "^/blob/"}, {"method", "GET"}, {"gzip", true}}})},
        {"redirected part download", Json::array({{{"path", "^/blob/"}, {"method", "GET"}, {"action", "status"}, {"status", 302},
                                                   {"headers", {{"Location", "https://127.0.0.1:1/elsewhere"}}}, {"times", 1}}})},
        {"statuses on part links", Json::array({
             {{"path", "^/inbox/part"}, {"action", "status"}, {"status", 503}, {"headers", {{"Retry-After", "1"}}}, {"body", busy}, {"times", 1}},
             {{"path", "^/inbox/part"}, {"action", "status"}, {"status", 429}, {"body", busy}, {"skip", 1}, {"times", 1}},
             {{"path", "^/inbox/part"}, {"action", "status"}, {"status", 500}, {"content_type", "text/html"}, {"body", "<html>oops</html>"}, {"skip", 2}, {"times", 1}}})},
        {"statuses on stored parts", Json::array({
             {{"path", "^/blob/"}, {"method", "PUT"}, {"action", "status"}, {"status", 503}, {"body", ""}, {"times", 1}},
             {{"path", "^/blob/"}, {"method", "PUT"}, {"action", "status"}, {"status", 413}, {"body", ""}, {"skip", 1}, {"times", 1}},
             {{"path", "^/blob/"}, {"method", "GET"}, {"action", "status"}, {"status", 404}, {"body", ""}, {"times", 1}},
             {{"path", "^/blob/"}, {"method", "GET"}, {"action", "status"}, {"status", 500}, {"body", ""}, {"skip", 1}, {"times", 1}}})},
        {"401 and 403 on fetch and list", Json::array({
             {{"path", "^/inbox/fetch"}, {"action", "status"}, {"status", 401}, {"body", {{"ok", false}, {"status", "denied"}}}, {"times", 1}},
             {{"path", "^/inbox/fetch"}, {"action", "status"}, {"status", 403}, {"content_type", "text/html"}, {"body", "forbidden"}, {"skip", 1}, {"times", 1}}})},
        {"409 on finish", Json::array({{{"path", "^/inbox/finish"}, {"action", "status"}, {"status", 409}, {"body", {{"ok", false}, {"status", "conflict"}}}, {"times", 1}}})},
        {"answers in another shape", Json::array({
             {{"path", "^/inbox/(part|fetch|upload|finish|done|list)"}, {"json_extra", {{"extra", {{"nested", Json::array({1, 2})}}}, {"trace_id", nullptr}, {"huge", 1e300}, {"big", 184467440737095516}}}}})},
        {"connection closed without an answer", Json::array({
             {{"path", "^/inbox/part"}, {"action", "close"}, {"times", 1}},
             {{"path", "^/inbox/fetch"}, {"action", "close"}, {"times", 1}},
             {{"path", "^/inbox/list"}, {"action", "close"}, {"times", 1}}})},
    };
    int seed = 20100;
    // Holds the studies that should have arrived. The first row sends 20101; the seventh, the
    // overlong download, sends 20107, which is never added, so after the eighth row the list goes
    // from 20106 to 20108.
    std::vector<int> seeds;
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        // Set once for the whole round trip: rules for PUT meet alice's upload, and those for GET
        // on the same path meet bob's download.
        service->setRules(fault.rules);
        const auto phase = send(*alice, ++seed);
        ASSERT_TRUE(std::holds_alternative<InboxSender::Sent>(phase))
            << std::get<InboxSender::Failed>(phase).message;
        // Done by hand, since receiveAll would retry the delivery and record its failure as an
        // error, while here the failure is the expected end.
        if (!fault.arrives) {
            InboxReceiver& receiver = bob->services->receiver();
            receiver.poll();
            ASSERT_TRUE(test::waitUntil([&] { return !receiver.isPolling(); }, 30000));
            const auto waiting = std::ranges::find_if(receiver.deliveries(), [](const InboxReceiver::Delivery& d) {
                return std::holds_alternative<InboxReceiver::Waiting>(d.phase);
            });
            ASSERT_NE(waiting, receiver.deliveries().end());
            // Copied before accept(), because the iterator points into a list that the receiver
            // goes on changing while the event loop runs.
            const std::string item = waiting->item.item;
            const auto phaseOf = [&] {
                for (const auto& d : receiver.deliveries())
                    if (d.item.item == item)
                        return d.phase;
                return InboxReceiver::Phase{};
            };
            receiver.accept(item);
            ASSERT_TRUE(test::waitUntil([&] { return std::holds_alternative<InboxReceiver::Failed>(phaseOf()); }, 60000));
            EXPECT_EQ(std::get<InboxReceiver::Failed>(phaseOf()).message, InboxReceiver::cannotOpenText);
            EXPECT_FALSE(fs::exists(dir / "bob" / "imports" / ("inbox-" + item)));
            // Clears the delivery away for the rows that follow: receiveAll goes through the whole
            // list, and one left in the Failed phase would count against the next study.
            receiver.decline(item);
            // The list does not contain this study, so the check shows that nothing of it reached
            // the importer.
            expectArrivedOnce(seeds);
            continue;
        }
        seeds.push_back(seed);
        EXPECT_TRUE(receiveAll());
        expectArrivedOnce(seeds);
    }
}

// The network goes in the middle of an upload and of a download and comes back later:
// the user is told, and a retry finishes the same study.
TEST_F(InboxUnrulyServiceTest, TheNetworkGoneMidTransferEndsInASentenceAndARetryDeliversOnce)
{
    // The pattern matches each path that starts with a slash, which makes the whole service
    // unreachable and not just the stored parts.
    const Json everythingFails = Json::array({{{"path", "^/"}, {"action", "close"}}});
    InboxSender& sender = alice->services->sender();
    service->setRules(Json::array({{{"path", "^/blob/"}, {"method", "PUT"}, {"skip", 2}, {"action", "close"}}}));
    const core::Uuid id = sender.send(study(20201), {"Иванов", "", "CT", ""}, "", bobCode);
    // Goes with the skip of 2 above: two uploads pass, and by the third the transfer is under way.
    // Cutting the network earlier would test a failed start instead of a broken middle.
    ASSERT_TRUE(test::waitUntil([&] { return service->count("PUT", "/blob/") >= 3; }, 30000));
    service->setRules(everythingFails);
    ASSERT_TRUE(test::waitUntil([&] { return !sender.hasSendingShipment(); }, 90000));
    // Points into the shipment itself, so it is read before retry() below changes the phase.
    const auto* failed = std::get_if<InboxSender::Failed>(&sender.shipments().front().phase);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(isRussian(failed->message)) << failed->message;
    EXPECT_TRUE(failed->canRetry);
    service->setRules(Json::array());
    sender.retry(id);
    ASSERT_TRUE(test::waitUntil([&] { return !sender.hasSendingShipment(); }, 60000));
    ASSERT_TRUE(std::holds_alternative<InboxSender::Sent>(sender.shipments().front().phase));

    InboxReceiver& receiver = bob->services->receiver();
    receiver.poll();
    // The list must have something in it before front() is used below.
    ASSERT_TRUE(test::waitUntil([&] { return !receiver.isPolling() && !receiver.deliveries().empty(); }, 30000));
    service->setRules(Json::array({{{"path", "^/blob/"}, {"method", "GET"}, {"skip", 1}, {"action", "close"}}}));
    receiver.accept(receiver.deliveries().front().item.item);
    ASSERT_TRUE(test::waitUntil([&] {
        return std::holds_alternative<InboxReceiver::Failed>(receiver.deliveries().front().phase);
    }, 90000));
    const auto& down = std::get<InboxReceiver::Failed>(receiver.deliveries().front().phase);
    EXPECT_TRUE(isRussian(down.message)) << down.message;
    EXPECT_TRUE(down.canRetry);
    // Part of the study had been let through, yet a half-finished delivery must not be handed to
    // the importer.
    EXPECT_TRUE(bob->imported.empty());
    service->setRules(Json::array());
    // The delivery is Failed and no longer Waiting, so receiveAll does not accept it anew but
    // retries it on its first pass.
    EXPECT_TRUE(receiveAll());
    expectArrivedOnce({20201});
}

// The service makes the parcel ready but its answer to the finish is lost (a gateway's
// page): the finish is asked again, by the program and then by the user's retry, and the
// colleague gets the study once, not once per try.
TEST_F(InboxUnrulyServiceTest, AFinishWhoseAnswerIsLostIsAskedAgainAndTheStudyArrivesOnce)
{
    struct Case {
        const char* name;
        int lost;      ///< how many finishes in a row are answered by the gateway
        int userTries; ///< how many times the user must press retry
        std::size_t finishes; ///< finishes asked in all
    };
    int seed = 20250;
    std::vector<int> seeds;
    // finishes is lost plus one, for the answer that gets through. In the first case the program
    // asks 1 + 1 = 2 times by itself. In the second, one run uses up its five tries, the user
    // presses retry once, and the sixth finish succeeds.
    for (const Case& c : {Case{"lost once", 1, 0, 2}, Case{"lost on every try of the run", 5, 1, 6}}) {
        SCOPED_TRACE(c.name);
        service->setRules(Json::array({{{"path", "^/inbox/finish"}, {"action", "lost_answer"}, {"status", 502},
                                        {"times", c.lost}}}));
        // The service counts over its whole life, so the checks below compare differences; the
        // second case would otherwise include the requests of the first.
        const std::size_t uploadsBefore = service->count("POST", "/inbox/upload");
        const std::size_t finishesBefore = service->count("POST", "/inbox/finish");
        InboxSender& sender = alice->services->sender();
        const core::Uuid id = sender.send(study(++seed), {"Иванов", "", "CT", ""}, "", bobCode);
        for (int tries = 0;; ++tries) {
            ASSERT_TRUE(test::waitUntil([&] { return !sender.hasSendingShipment(); }, 60000));
            const auto* failed = std::get_if<InboxSender::Failed>(&sender.shipments().front().phase);
            if (!failed)
                break;
            // tries is the number of retries the user has made. In the second case the first
            // failure passes (0 < 1) and a second would not (1 < 1); in the first case no failure
            // is allowed (0 < 0).
            ASSERT_LT(tries, c.userTries) << failed->message;
            EXPECT_EQ(failed->message, inboxSendFailureMessage(InboxSendFailure::offline));
            EXPECT_TRUE(failed->canRetry);
            // No wait stands between this and the checks below, so they see the progress the retry
            // starts from, before the event loop can move it.
            sender.retry(id);
            // Every part is up: the retry shows that only the finish is left.
            const auto* sending = std::get_if<InboxSender::Sending>(&sender.shipments().front().phase);
            ASSERT_TRUE(sending);
            EXPECT_DOUBLE_EQ(sending->progress, InboxTally::ceiling);
        }
        ASSERT_TRUE(std::holds_alternative<InboxSender::Sent>(sender.shipments().front().phase));
        // One upload: the retry asked only for the finish, it did not send the study again.
        EXPECT_EQ(service->count("POST", "/inbox/upload") - uploadsBefore, 1u);
        EXPECT_EQ(service->count("POST", "/inbox/finish") - finishesBefore, c.finishes);
        service->setRules(Json::array());
        seeds.push_back(seed);
        // The rules are cleared by now, so bob has no excuse for a failure and gets no retry.
        EXPECT_TRUE(receiveAll(0));
        expectArrivedOnce(seeds);
    }
}

// The program is killed while it sends: at the next start the shipment is listed again,
// failed with a sentence that says why, and a retry delivers it once. What was sent or
// cancelled is not listed again.
TEST_F(InboxUnrulyServiceTest, AShipmentCutShortByTheProgramsEndIsListedAgainAndARetryDeliversIt)
{
    // The service never answers the finish, so the run cannot end before the program does.
    service->setRules(Json::array({{{"path", "^/inbox/finish"}, {"action", "hang"}, {"seconds", 20}}}));
    const core::Uuid id = alice->services->sender().send(study(20260), {"Иванов", "", "CT", ""}, "Посмотрите 36",
                                                         bobCode);
    // A copy, because the original goes with the station when alice is reset; it is compared with
    // what the next start lists.
    const InboxSender::Shipment sending = alice->services->sender().shipments().front();
    ASSERT_TRUE(test::waitUntil([&] { return service->count("PUT", "/blob/") >= 1; }, 30000));
    alice.reset(); // killed: nothing of the run is finished or cancelled
    service->setRules(Json::array());

    alice = std::make_unique<Station>(*service, "alice@clinic.ru", dir / "alice");
    InboxSender& sender = alice->services->sender();
    // Checked straight after construction, without running the event loop: the interrupted
    // shipment must be listed from the start, not after some exchange with the service.
    ASSERT_EQ(sender.shipments().size(), 1u);
    const InboxSender::Shipment& listed = sender.shipments().front();
    EXPECT_EQ(listed.id, id);
    EXPECT_EQ(listed.title, sending.title);
    EXPECT_EQ(listed.details, sending.details);
    EXPECT_EQ(listed.code, bobCode);
    const auto* failed = std::get_if<InboxSender::Failed>(&listed.phase);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message, InboxSender::interruptedText);
    EXPECT_TRUE(failed->canRetry);
    // The new station has just begun, so its account is awaited before the retry needs it.
    test::waitUntil([&] { return alice->services->account().has_value(); });
    sender.retry(id);
    ASSERT_TRUE(test::waitUntil([&] { return !sender.hasSendingShipment(); }, 60000));
    ASSERT_TRUE(std::holds_alternative<InboxSender::Sent>(sender.shipments().front().phase));
    EXPECT_TRUE(receiveAll(0));
    expectArrivedOnce({20260});
    EXPECT_EQ(bob->services->receiver().deliveries().front().note(), "Посмотрите 36");

    // Sent, and another cancelled on its way: neither comes back.
    service->setRules(Json::array({{{"path", "^/blob/"}, {"method", "PUT"}, {"action", "hang"}, {"seconds", 20}}}));
    // The first study of this test has been uploaded already, so the wait below looks for a count
    // above this one.
    const std::size_t uploads = service->count("POST", "/inbox/upload");
    const core::Uuid cancelled = sender.send(study(20261), {"Петров", "", "CT", ""}, "", bobCode);
    ASSERT_TRUE(test::waitUntil([&] { return service->count("POST", "/inbox/upload") > uploads; }, 30000));
    // The station ends right after this call with no event loop in between, so the cancellation
    // has to hold across the restart without waiting for an answer from the service.
    sender.cancelShipment(cancelled);
    alice.reset();
    service->setRules(Json::array());
    alice = std::make_unique<Station>(*service, "alice@clinic.ru", dir / "alice");
    EXPECT_TRUE(alice->services->sender().shipments().empty());
}

// The service lists a parcel twice in one answer, and again after its "done" was lost:
// it is imported once.
TEST_F(InboxUnrulyServiceTest, AParcelListedTwiceOrAgainIsImportedOnce)
{
    ASSERT_TRUE(std::holds_alternative<InboxSender::Sent>(send(*alice, 20301)));
    service->setRules(Json::array({{{"path", "^/inbox/list"}, {"duplicate_items", true}},
                                   {{"path", "^/inbox/done"}, {"action", "close"}, {"times", 6}}}));
    EXPECT_TRUE(receiveAll());
    expectArrivedOnce({20301});
    // The lost "done" can leave the parcel on the service's list, so it may be offered again at
    // these polls. waitUntil covers only the listing; the spin gives an unwanted import time to
    // show itself.
    for (int i = 0; i < 2; ++i) {
        bob->services->receiver().poll();
        ASSERT_TRUE(test::waitUntil([&] { return !bob->services->receiver().isPolling(); }, 30000));
        test::spin(300);
    }
    expectArrivedOnce({20301});
    // A restart of the receiving workstation does not import it again either.
    bob = std::make_unique<Station>(*service, "bob@clinic.ru", dir / "bob");
    // Besides comparing the code, this waits for the new station's account, so the poll below does
    // not come too early.
    EXPECT_EQ(bob->code(), bobCode);
    bob->services->receiver().poll();
    ASSERT_TRUE(test::waitUntil([&] { return !bob->services->receiver().isPolling(); }, 30000));
    test::spin(500);
    for (const auto& d : bob->services->receiver().deliveries())
        EXPECT_FALSE(std::holds_alternative<InboxReceiver::Waiting>(d.phase)) << d.item.item;
    // This station has its own empty list, so empty means that nothing was imported since the
    // restart; the import before it was counted by the old one.
    EXPECT_TRUE(bob->imported.empty());
}

// Two workstations send to one code at the same time, through slow answers: both arrive.
TEST_F(InboxUnrulyServiceTest, TwoWorkstationsSendingAtOnceBothArrive)
{
    Station carol(*service, "carol@clinic.ru", dir / "carol");
    test::waitUntil([&] { return carol.services->account().has_value(); });
    // The delay stretches both uploads so that they overlap, though both stations run on the one
    // event loop of this test.
    service->setRules(Json::array({{{"path", "^/blob/"}, {"method", "PUT"}, {"delay", 0.3}}}));
    InboxSender& a = alice->services->sender();
    InboxSender& c = carol.services->sender();
    a.send(study(20401), {"Иванов", "", "CT", ""}, "", bobCode);
    c.send(study(20402), {"Петров", "", "CT", ""}, "", bobCode);
    // Waits for both at once: waiting for one and then the other would work too, but would give
    // the second a limit of its own.
    ASSERT_TRUE(test::waitUntil([&] { return !a.hasSendingShipment() && !c.hasSendingShipment(); }, 90000));
    EXPECT_TRUE(std::holds_alternative<InboxSender::Sent>(a.shipments().front().phase));
    EXPECT_TRUE(std::holds_alternative<InboxSender::Sent>(c.shipments().front().phase));
    EXPECT_TRUE(receiveAll());
    expectArrivedOnce({20401, 20402});
}

// A service whose certificate changed (someone in between) or expired is not talked to:
// the user reads that there is no connection, and nothing reaches it.
TEST(InboxUntrustedService, AChangedOrExpiredCertificateIsRefused)
{
    quor::test::TempDir dir;
    // Trusted at first; then another certificate answers on the same port.
    auto trusted = std::make_unique<test::PeerInboxService>(dir / "a");
    ASSERT_TRUE(trusted->running());
    // Takes over the certificate the service has at this moment; the one that answers later on the
    // same port is a different one.
    Station station(*trusted, "erin@clinic.ru", dir / "erin");
    // Shows that the station and the service do work together, so the failure below comes from the
    // change and not from the setup.
    ASSERT_EQ(station.code().size(), 6u);
    test::PeerInboxService::Options other;
    // Read while the first service still runs; the same port makes the station's unchanged address
    // lead to the second one. The first must stop before the second starts, or the port would be
    // taken.
    other.port = trusted->port();
    other.certName = "other";
    trusted->stop();
    test::PeerInboxService impostor(dir / "a", other);
    ASSERT_TRUE(impostor.running());
    InboxSender& sender = station.services->sender();
    sender.send({}, {"Иванов", "", "CT", ""}, "", "123459");
    ASSERT_TRUE(test::waitUntil([&] { return !sender.hasSendingShipment(); }, 30000));
    const auto* failed = std::get_if<InboxSender::Failed>(&sender.shipments().front().phase);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(isRussian(failed->message)) << failed->message;
    EXPECT_EQ(impostor.count("GET", "/"), 0u);

    // A certificate trusted as such but past its date.
    test::PeerInboxService::Options old;
    old.expired = true;
    test::PeerInboxService expired(dir / "b", old);
    ASSERT_TRUE(expired.running());
    // The station is given this very certificate, so its date is the one reason left to refuse it.
    Station late(expired, "fred@clinic.ru", dir / "fred");
    EXPECT_EQ(late.code(), "");
    const auto* refused = std::get_if<InboxModel::Failed>(&late.services->model().state());
    ASSERT_TRUE(refused);
    EXPECT_TRUE(isRussian(refused->message)) << refused->message;
    EXPECT_EQ(expired.count("POST", "/"), 0u);
}

// A clinic whose machines reach the net only through an HTTP proxy named in the
// environment: the inbox goes through it, except for the hosts no_proxy names.
TEST(InboxBehindAProxy, TheProxyOfTheEnvironmentCarriesTheExchangesAndNoProxyIsHonoured)
{
    quor::test::TempDir dir;
    test::PeerInboxService service(dir / "service");
    ASSERT_TRUE(service.running());
    fs::create_directories(dir / "proxy");
    std::string script = (test::PeerInboxService::script().parent_path() / "connect_proxy.py").string();
    // Named, non-const strings, because posix_spawn takes an array of char* and data() gives a
    // writable pointer only for these. They must live until the call returns.
    std::string python = "/usr/bin/python3", flag = "--dir", folder = (dir / "proxy").string();
    char* argv[] = {python.data(), script.data(), flag.data(), folder.data(), nullptr};
    pid_t proxy = -1;
    // posix_spawn returns the error number itself, with 0 for success. The proxy inherits the
    // environment as it is now, before the variables below are set.
    ASSERT_EQ(::posix_spawn(&proxy, argv[0], nullptr, nullptr, argv, environ), 0);
    int port = 0;
    // Waits up to 200 × 25 ms = 5 s for the proxy to write its port. While the file is missing or
    // empty the read fails and port stays 0, which keeps the loop going.
    for (int i = 0; i < 200 && port == 0; ++i) {
        std::ifstream in(dir / "proxy" / "port");
        if (!(in >> port)) {
            port = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    ASSERT_GT(port, 0);
    // Counts the tunnels opened to this service's port alone, one per matching line; a file that
    // does not exist yet counts as 0.
    const auto tunnels = [&] {
        std::ifstream in(dir / "proxy" / "tunnels");
        std::size_t n = 0;
        for (std::string line; std::getline(in, line);)
            n += line == "CONNECT 127.0.0.1:" + std::to_string(service.port());
        return n;
    };
    const std::string address = "http://127.0.0.1:" + std::to_string(port);
    ::setenv("https_proxy", address.c_str(), 1);
    ::setenv("HTTPS_PROXY", address.c_str(), 1);
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    {
        // The block ends this station before no_proxy is set, so that none of its exchanges fall
        // into the second half.
        Station station(service, "gina@clinic.ru", dir / "gina");
        EXPECT_EQ(station.code().size(), 6u);
        // At least one and not an exact number, since how many tunnels are opened depends on how
        // connections are reused.
        EXPECT_GE(tunnels(), 1u);
    }
    const std::size_t before = tunnels();
    ::setenv("no_proxy", "127.0.0.1", 1);
    {
        Station station(service, "hugo@clinic.ru", dir / "hugo");
        EXPECT_EQ(station.code().size(), 6u);
        // The code arrived and the count stood still, so the exchanges went to the service
        // directly although https_proxy is still set.
        EXPECT_EQ(tunnels(), before);
    }
    // The environment belongs to the whole process, so variables left set would send later tests
    // to a proxy that is about to be killed.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "no_proxy"})
        ::unsetenv(name);
    ::kill(proxy, SIGKILL);
    ::waitpid(proxy, nullptr, 0);
}

} // namespace
} // namespace quor::inbox
