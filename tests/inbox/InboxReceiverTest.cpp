// SPDX-License-Identifier: LicenseRef-Quor
// The receiver against the local service: faults of the service, the disk and the user's decisions.
#include "InboxTestSupport.h"
#include "InboxWorkstation.h"
#include "inbox/Base64.h"
#include "inbox/InboxPacker.h"
#include "inbox/InboxReceivedParcels.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>

#include <random>

namespace quor::inbox {
namespace {

namespace fs = std::filesystem;
using test::HttpAnswer;
using test::HttpExchange;
using Receiver = InboxReceiver;

// The phase is a std::variant, so T must be one of its alternatives or the call does not compile.
template <typename T>
bool is(const Receiver::Phase& phase)
{
    return std::holds_alternative<T>(phase);
}

class InboxReceiverTest : public ::testing::Test {
protected:
    test::FakeInboxService service;
    quor::test::TempDir dir;
    quor::test::TempDir source;
    // Both workstations use the service and the folder above, so they are declared after them and
    // destroyed before them. Alice sends and bob receives.
    test::Workstation alice{service, "alice@clinic.ru", dir / "alice"};
    test::Workstation bob{service, "bob@clinic.ru", dir / "bob"};
    Receiver& receiver = bob.services->receiver();
    std::vector<std::string> notified;
    // The receiver's idea of the time. Tests move it forward by hand, so pauses of minutes or an
    // hour pass without waiting.
    std::chrono::steady_clock::time_point clock = std::chrono::steady_clock::now();

    void SetUp() override
    {
        receiver.now = [this] { return clock; };
        // Short enough for quick tests, but the test of growing pauses measures multiples of
        // exactly this value.
        receiver.server.retryPauseMs = 40;
        receiver.notify = [this](const Receiver::Delivery& d) { notified.push_back(d.item.item); };
        // Bob's account has to be loaded before a code is requested, and the model has to be ready
        // before a parcel can be sent to it. Alice needs her account before she can send.
        test::waitUntil([&] { return bob.services->account().has_value(); });
        bob.services->model().requestCode(false, false);
        ASSERT_TRUE(test::waitUntil([&] { return std::holds_alternative<InboxModel::Ready>(bob.services->model().state()); }));
        test::waitUntil([&] { return alice.services->account().has_value(); });
    }

    // Sends a study of about `bytes` incompressible bytes in parts of `chunk` bytes.
    void send(std::size_t bytes, std::int64_t chunk)
    {
        std::mt19937 random(5);
        std::string body(bytes, '\0');
        for (char& c : body)
            c = static_cast<char>(random());
        // The number of parcels at the service names the folder, so a second send adds a new one.
        // The source is not cleared, so a later parcel also carries the files sent earlier in the
        // same test.
        source.write("s" + std::to_string(service.parcels.size()) + "/IM1.dcm", body);
        service.chunkBytes = chunk;
        InboxSender& sender = alice.services->sender();
        sender.send(*collectStudyFiles(source.path()), {"Иванов", "", "CT", ""}, "", "123459");
        // ASSERT in a helper leaves only the helper. The calling test goes on, so the first
        // message in the log is the one to look at.
        ASSERT_TRUE(test::waitUntil([&] { return !sender.hasSendingShipment(); }, 30000));
        ASSERT_TRUE(std::holds_alternative<InboxSender::Sent>(sender.shipments().front().phase));
    }
    void poll()
    {
        // poll only starts the request; its answer arrives through the event loop, which waitUntil
        // keeps running.
        receiver.poll();
        ASSERT_TRUE(test::waitUntil([&] { return !receiver.isPolling(); }));
    }
    // The list must not be empty. The delivery is looked up anew on each call, so a condition that
    // is being waited for sees the current phase.
    const Receiver::Delivery& delivery() { return receiver.deliveries().front(); }
    // True once nothing is under way for the first delivery. Waiting counts as settled as well as
    // Failed and Received, so a test checks the phase itself afterwards.
    bool settled()
    {
        return !receiver.deliveries().empty() &&
               !is<Receiver::Queued>(delivery().phase) && !is<Receiver::Receiving>(delivery().phase) &&
               !is<Receiver::Importing>(delivery().phase);
    }
    // Repeats the receiver's naming of the delivery folder, so the tests can look for it on disk.
    fs::path folderOf(const std::string& item) { return dir / "bob/imports" / ("inbox-" + item); }
};

TEST_F(InboxReceiverTest, OnePollOneDeliveryOneNotification)
{
    send(1000, 1 << 20);
    poll();
    // The parcel is still listed at the second poll; it must be recognised and must not produce a
    // second delivery or notice.
    poll();
    ASSERT_EQ(receiver.deliveries().size(), 1u);
    EXPECT_TRUE(is<Receiver::Waiting>(delivery().phase));
    EXPECT_EQ(notified.size(), 1u);
    EXPECT_EQ(receiver.otherMac(), 0);
    // Accepting something not waiting, retrying something not failed: nothing.
    receiver.retry(delivery().item.item);
    EXPECT_TRUE(is<Receiver::Waiting>(delivery().phase));
}

TEST_F(InboxReceiverTest, CountsBelowZeroOrBeyondReasonAreClamped)
{
    std::string counts;
    // An intercept that returns an answer replaces the service's own; nullopt lets the request
    // through. The text is captured by reference, so each case below changes what the next poll is
    // told.
    service.intercept = [&](const HttpExchange& e) -> std::optional<HttpAnswer> {
        if (e.path == "/inbox/list")
            return HttpAnswer{200, QByteArray::fromStdString(R"({"ok":true,"items":[],)" + counts + "}"), false};
        return std::nullopt;
    };
    // Negative counts become 0 and large ones stop at maxCount. The last row uses both ends of the
    // signed 64-bit range, where any arithmetic before the clamping could overflow.
    const struct {
        std::string counts;
        std::int64_t otherMac;
        std::int64_t stale;
    } cases[] = {
        {R"("other_mac":3,"stale":2)", 3, 2},
        {R"("other_mac":-5,"stale":1000000000000)", 0, Receiver::maxCount},
        {R"("other_mac":9223372036854775807,"stale":-9223372036854775808)", Receiver::maxCount, 0},
    };
    for (const auto& c : cases) {
        counts = c.counts;
        poll();
        EXPECT_EQ(receiver.otherMac(), c.otherMac) << c.counts;
        EXPECT_EQ(receiver.stale(), c.stale) << c.counts;
    }
}

TEST_F(InboxReceiverTest, ProgressRunsPartByPartThenImportAndDone)
{
    // 16,184 random bytes with a little overhead stay below 16,384, so they fill exactly four
    // parts and the progress moves in quarters.
    send(4 * 4096 - 200, 4096);
    poll();
    ASSERT_EQ(service.parcels[0].finishedParts, 4);
    std::vector<double> progress;
    // Connected before accept, so the first value, 0, is caught too.
    QObject::connect(&receiver, &Receiver::deliveriesChanged, &receiver, [&] {
        if (receiver.deliveries().empty())
            return;
        // The signal also fires for changes that leave the fraction alone, so a value is noted
        // only when it differs from the one before.
        if (const auto* r = std::get_if<Receiver::Receiving>(&delivery().phase);
            r && (progress.empty() || progress.back() != r->fraction))
            progress.push_back(r->fraction);
    });
    receiver.accept(delivery().item.item);
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }, 20000));
    EXPECT_EQ(progress, (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    EXPECT_EQ(delivery().phase, (Receiver::Phase{Receiver::Received{"series-1", std::nullopt}}));
    EXPECT_TRUE(fs::exists(folderOf(delivery().item.item))); // the folder stays after an import
    // One notice came when the parcel was listed, the second with the result.
    EXPECT_EQ(notified.size(), 2u);
    // The service hears "done" after the import, so this has to be waited for separately from the
    // phase.
    ASSERT_TRUE(test::waitUntil([&] { return service.parcels[0].done; }));
    receiver.dismiss(delivery().item.item);
    EXPECT_TRUE(receiver.deliveries().empty());
}

TEST_F(InboxReceiverTest, AParcelGoneHalfwayLeavesNothing)
{
    // Five parts, with indices 0 to 4; the parcel disappears at index 3, when three parts have
    // already been taken in.
    send(5 * 4096 - 200, 4096);
    poll();
    const std::string item = delivery().item.item;
    service.intercept = [](const HttpExchange& e) -> std::optional<HttpAnswer> {
        if (e.path == "/inbox/fetch" && e.body.contains("\"index\":3"))
            return HttpAnswer{200, R"({"ok":false,"status":"not_found"})", false};
        return std::nullopt;
    };
    receiver.accept(item);
    // A parcel the service no longer has leaves the list altogether. It does not stay behind as
    // failed, since there is nothing left to retry.
    ASSERT_TRUE(test::waitUntil([&] { return receiver.deliveries().empty(); }, 20000));
    // Gives late work a chance to show itself before the checks that something did not happen.
    test::spin(100);
    EXPECT_FALSE(fs::exists(folderOf(item)));
    EXPECT_TRUE(bob.imported.empty());
    EXPECT_FALSE(service.parcels[0].done);
    EXPECT_EQ(service.count("/inbox/done"), 0u);
}

TEST_F(InboxReceiverTest, LinkFailuresAreRetriedWithGrowingPausesThenGiveUp)
{
    send(1000, 1 << 20);
    poll();
    int failures = 2;
    std::vector<qint64> at;
    QElapsedTimer elapsed;
    elapsed.start();
    // With failures at 2, the first two requests get an undecodable page and the third goes
    // through to the service. The time is noted first, so failed attempts are measured too.
    service.intercept = [&](const HttpExchange& e) -> std::optional<HttpAnswer> {
        if (e.path != "/inbox/fetch")
            return std::nullopt;
        at.push_back(elapsed.elapsed());
        if (failures-- > 0)
            return HttpAnswer{200, "<html>", false}; // an undecodable reply counts as a failed attempt
        return std::nullopt;
    };
    receiver.accept(delivery().item.item);
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }, 20000));
    EXPECT_TRUE(is<Receiver::Received>(delivery().phase));
    ASSERT_EQ(at.size(), 3u);
    EXPECT_GE(at[1] - at[0], 40);  // retryPause x 1
    EXPECT_GE(at[2] - at[1], 80);  // retryPause x 2

    // Three failures of one part: offline, tried again by itself later.
    send(1000, 1 << 20);
    poll();
    // More than the receiver will try, so every attempt at this part fails.
    failures = 100;
    const std::string second = receiver.deliveries().back().item.item;
    receiver.accept(second);
    ASSERT_TRUE(test::waitUntil([&] { return is<Receiver::Failed>(receiver.deliveries().back().phase); }, 20000));
    EXPECT_EQ(receiver.deliveries().back().phase,
              (Receiver::Phase{Receiver::Failed{Receiver::offlineText, true}}));
    EXPECT_FALSE(fs::exists(folderOf(second)));
    // A poll a minute later queues it again, and it starts over from part 0.
    failures = 0;
    service.intercept = {};
    // The clock has not moved since the failure, so this poll must leave the delivery alone.
    poll();
    EXPECT_TRUE(is<Receiver::Failed>(receiver.deliveries().back().phase));
    clock += std::chrono::seconds(60);
    poll();
    ASSERT_TRUE(test::waitUntil([&] { return is<Receiver::Received>(receiver.deliveries().back().phase); }, 20000));
}

TEST_F(InboxReceiverTest, AnswersThatEndADeliveryWithTheirSentences)
{
    // A fault of the service and the exact sentence and retry flag the user must get for it.
    struct Case {
        const char* name;
        std::function<std::optional<HttpAnswer>(const HttpExchange&)> fault;
        Receiver::Failed expected;
    };
    // The faults fall into two kinds. A refusal or a broken transfer may pass, so it can be
    // retried; a part that arrives but does not open would be the same next time, so it cannot.
    const Case cases[] = {
        {"refused link", [](const HttpExchange& e) -> std::optional<HttpAnswer> {
             if (e.path == "/inbox/fetch")
                 return HttpAnswer{200, R"({"ok":false,"status":"busy"})", false};
             return std::nullopt;
         }, {Receiver::refusedText, true}},
        {"tampered part", [](const HttpExchange& e) -> std::optional<HttpAnswer> {
             // Sealed parts are fetched from paths that begin with /store/; rfind with position 0
             // tests for the beginning only.
             if (e.method == "GET" && e.path.rfind("/store/", 0) == 0)
                 return HttpAnswer{200, QByteArray(200, 'x'), false};
             return std::nullopt;
         }, {Receiver::cannotOpenText, false}},
        {"short part", [](const HttpExchange& e) -> std::optional<HttpAnswer> {
             if (e.method == "GET" && e.path.rfind("/store/", 0) == 0)
                 return HttpAnswer{200, QByteArray(15, 'x'), false};
             return std::nullopt;
         }, {Receiver::cannotOpenText, false}},
        {"partial content", [](const HttpExchange& e) -> std::optional<HttpAnswer> {
             // The body is the same 15 bytes as in the case before, but status 206 makes it an
             // incomplete transfer. The status is judged before the content, so the result is
             // offline and not a part that cannot be opened.
             if (e.method == "GET" && e.path.rfind("/store/", 0) == 0)
                 return HttpAnswer{206, QByteArray(15, 'x'), false};
             return std::nullopt;
         }, {Receiver::offlineText, true}},
    };
    for (const Case& c : cases) {
        send(1000, 1 << 20);
        poll();
        const std::string item = receiver.deliveries().back().item.item;
        // Earlier cases and their sends may already have counted here, so only the difference is
        // compared later.
        const std::size_t gets = service.count("/store/");
        service.intercept = c.fault;
        receiver.accept(item);
        ASSERT_TRUE(test::waitUntil([&] { return is<Receiver::Failed>(receiver.deliveries().back().phase); }, 20000))
            << c.name;
        EXPECT_EQ(receiver.deliveries().back().phase, Receiver::Phase{c.expected}) << c.name;
        EXPECT_FALSE(fs::exists(folderOf(item))) << c.name;
        if (!c.expected.canRetry) { // a part that does not open is not fetched again
            EXPECT_EQ(service.count("/store/") - gets, 1u) << c.name;
        }
        service.intercept = {};
        // Declining clears the failed delivery, so each case starts with an empty list.
        receiver.decline(item);
        ASSERT_TRUE(test::waitUntil([&] { return receiver.deliveries().empty(); })) << c.name;
    }
    EXPECT_TRUE(bob.imported.empty());
}

TEST_F(InboxReceiverTest, FreeSpaceMustKeepAGibibyteBeyondTheParcel)
{
    send(1000, 1 << 20);
    poll();
    const std::int64_t bytes = *delivery().meta->bytes;
    // One byte short of the parcel plus a GiB must fail. Exactly that amount, set further down,
    // must be enough.
    bob.freeBytes = bytes + (std::int64_t{1} << 30) - 1;
    receiver.accept(delivery().item.item);
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    EXPECT_EQ(delivery().phase, (Receiver::Phase{Receiver::Failed{Receiver::diskFullText, true}}));
    EXPECT_EQ(service.count("/inbox/fetch"), 0u); // never started, never showed progress
    bob.freeBytes = bytes + (std::int64_t{1} << 30);
    receiver.retry(delivery().item.item);
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    EXPECT_TRUE(is<Receiver::Received>(delivery().phase));
}

TEST_F(InboxReceiverTest, AutomaticRetriesBackOffFromAMinuteToAnHour)
{
    send(1000, 1 << 20);
    poll();
    bob.freeBytes = 0; // every attempt fails at once with diskFull, which retries by itself
    receiver.accept(delivery().item.item);
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    int queued = 0;
    // A queued delivery fails again almost at once, so looking at the phase after a poll could
    // miss it. Counting in the signal catches each time it is queued. The first attempt is already
    // over and is not counted.
    QObject::connect(&receiver, &Receiver::deliveriesChanged, &receiver, [&] {
        if (!receiver.deliveries().empty() && is<Receiver::Queued>(delivery().phase))
            ++queued;
    });
    std::vector<int> pauses;
    for (int failure = 0; failure < 8; ++failure) {
        const int before = queued;
        int waited = 0;
        // Each round moves the clock by half a minute and polls, until the receiver queues the
        // delivery by itself. The limit of 7200 seconds ends the loop if that never happens.
        while (queued == before && waited <= 7200) {
            clock += std::chrono::seconds(30);
            waited += 30;
            poll();
        }
        pauses.push_back(waited);
        ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    }
    // The pause doubles with each failure, 60 x 2^n seconds, up to 1920; the next would be 3840
    // and is held at 3600.
    EXPECT_EQ(pauses, (std::vector<int>{60, 120, 240, 480, 960, 1920, 3600, 3600}));
    // The user's retry does not wait.
    receiver.retry(delivery().item.item);
    EXPECT_FALSE(is<Receiver::Failed>(delivery().phase));
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    bob.freeBytes = std::int64_t{100} << 30;
    receiver.retry(delivery().item.item);
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    EXPECT_TRUE(is<Receiver::Received>(delivery().phase));
}

TEST_F(InboxReceiverTest, AFailedImportDeletesTheFolderAndDoneIsRepeatedUntilAcknowledged)
{
    send(1000, 1 << 20);
    poll();
    bob.outcome = {library::InboxImportOutcome::Failed{"В посылке нет файлов КТ."}};
    const std::string item = delivery().item.item;
    receiver.accept(item);
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    // The import's own sentence is passed on to the user. The false flag does not rule out a retry
    // asked for by hand, as the one below shows.
    EXPECT_EQ(delivery().phase, (Receiver::Phase{Receiver::Failed{"В посылке нет файлов КТ.", false}}));
    EXPECT_FALSE(fs::exists(folderOf(item)));

    // Imported, but the service does not take "done": the next poll repeats it and nothing else.
    bob.outcome = {library::InboxImportOutcome::Imported{"s", "заметка"}};
    // Only the first "done" is refused; the counter then lets the rest through.
    int refusals = 1;
    service.intercept = [&](const HttpExchange& e) -> std::optional<HttpAnswer> {
        if (e.path == "/inbox/done" && refusals-- > 0)
            return HttpAnswer{200, R"({"ok":false})", false};
        return std::nullopt;
    };
    receiver.retry(item);
    // The parcel counts as received even though the service has not taken note, and the open
    // confirmation is kept separately.
    ASSERT_TRUE(test::waitUntil([&] { return is<Receiver::Received>(delivery().phase) && !receiver.unconfirmed().empty(); }));
    const std::size_t fetches = service.count("/inbox/fetch");
    // Dismissing removes the delivery from the list but must not forget the confirmation that is
    // still owed.
    receiver.dismiss(item);
    poll();
    EXPECT_TRUE(receiver.unconfirmed().empty());
    EXPECT_TRUE(receiver.deliveries().empty());
    EXPECT_EQ(service.count("/inbox/fetch"), fetches);
    EXPECT_TRUE(service.parcels[0].done);
}

TEST_F(InboxReceiverTest, DecliningWhileReceivingStopsAndImportsNothing)
{
    // Six full parts of noise plus the record's header spill into a seventh, so the parcel is far
    // from complete after the first part.
    send(6 * 4096, 4096);
    poll();
    const std::string item = delivery().item.item;
    // The service answers the second part only after a while, so the decline lands mid-way.
    service.intercept = [](const HttpExchange& e) -> std::optional<HttpAnswer> {
        if (e.method == "GET" && e.path.find("/1") != std::string::npos)
            return HttpAnswer{200, {}, true};
        return std::nullopt;
    };
    receiver.accept(item);
    // A fraction above 0 shows that the first part is in, so the decline really interrupts a
    // running transfer.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto* r = std::get_if<Receiver::Receiving>(&delivery().phase);
        return r && r->fraction > 0;
    }));
    receiver.decline(item);
    receiver.decline(item); // a second click sends nothing more
    ASSERT_TRUE(test::waitUntil([&] { return receiver.deliveries().empty(); }));
    test::spin(200);
    // Declining tells the service "done" too, so that it stops offering the parcel.
    EXPECT_EQ(service.count("/inbox/done"), 1u);
    EXPECT_TRUE(bob.imported.empty());
    EXPECT_FALSE(fs::exists(folderOf(item)));
}

TEST_F(InboxReceiverTest, ItemIdsThatCouldNameAPathAreNeverOpened)
{
    send(1000, 1 << 20);
    // The id becomes part of a folder name on the receiver's disk. It is changed at the service
    // before the first poll, so the receiver never sees a valid one.
    service.parcels[0].item = "../../evil";
    poll();
    ASSERT_EQ(receiver.deliveries().size(), 1u);
    // The delivery is shown as failed from the start, without ever waiting for a decision, so no
    // notice is given either.
    EXPECT_EQ(delivery().phase, (Receiver::Phase{Receiver::Failed{Receiver::cannotOpenText, false}}));
    EXPECT_TRUE(notified.empty());
    // A retry checks the id again and ends in the same failure before anything is fetched.
    receiver.retry("../../evil");
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    EXPECT_EQ(delivery().phase, (Receiver::Phase{Receiver::Failed{Receiver::cannotOpenText, false}}));
    EXPECT_FALSE(fs::exists(dir / "evil"));
    EXPECT_EQ(service.count("/inbox/fetch"), 0u);
}

TEST_F(InboxReceiverTest, NoAccountOrSwitchedOffMeansNoServiceCall)
{
    send(1000, 1 << 20);
    // The later checks compare with this number, so list calls made before it do not matter.
    const std::size_t lists = service.count("/inbox/list");
    bob.enabled = false;
    poll();
    EXPECT_EQ(service.count("/inbox/list"), lists);
    bob.enabled = true;
    bob.keychain.values.erase(InboxKey::storageKey); // no device key: nothing to open parcels with
    poll();
    EXPECT_EQ(service.count("/inbox/list"), lists);
    EXPECT_TRUE(receiver.deliveries().empty());
}

TEST_F(InboxReceiverTest, AParcelListedAgainOrUnderAnotherIdIsNotImportedAgain)
{
    send(1000, 1 << 20);
    // The service lists the same parcel twice, under two ids: one delivery.
    test::FakeInboxService::Parcel twin = service.parcels[0];
    // Everything but the id stays the same, including what the parcel was sealed with, so the
    // receiver has something other than the id to recognise it by.
    twin.item = "twin-of-parcel1";
    service.parcels.push_back(twin);
    poll();
    ASSERT_EQ(receiver.deliveries().size(), 1u);
    EXPECT_EQ(notified.size(), 1u);
    receiver.accept(delivery().item.item);
    ASSERT_TRUE(test::waitUntil([&] { return settled(); }));
    ASSERT_TRUE(is<Receiver::Received>(delivery().phase));
    ASSERT_TRUE(test::waitUntil([&] { return service.parcels[0].done; }));
    receiver.dismiss(delivery().item.item);

    // The other id, and the parcel again after "done": only "done" goes out for them, once.
    service.parcels[0].done = false;
    const std::size_t dones = service.count("/inbox/done");
    poll();
    poll();
    EXPECT_TRUE(receiver.deliveries().empty());
    EXPECT_EQ(bob.imported.size(), 1u);
    // One "done" for each of the two ids at the first poll; the second poll adds none.
    EXPECT_EQ(service.count("/inbox/done"), dones + 2);
    EXPECT_TRUE(service.parcels[1].done);
    EXPECT_EQ(service.count("/inbox/fetch"), 1u);
}

TEST_F(InboxReceiverTest, AReceivedParcelStaysReceivedAfterARestartAndForAnotherRunningCopy)
{
    send(1000, 1 << 20);
    // A second copy of the program on the same account and folder.
    test::Workstation copy{service, "bob@clinic.ru", dir / "bob"};
    // The copy needs bob's device key, or it could not open parcels and would not ask for any.
    copy.keychain.values = bob.keychain.values;
    ASSERT_TRUE(test::waitUntil([&] { return copy.services->account().has_value(); }));
    Receiver& other = copy.services->receiver();
    poll();
    // Both copies must list the parcel before either accepts it, so that the second decides on an
    // outdated view.
    other.poll();
    ASSERT_TRUE(test::waitUntil([&] { return !other.isPolling() && other.deliveries().size() == 1; }));

    receiver.accept(delivery().item.item);
    ASSERT_TRUE(test::waitUntil([&] { return settled() && is<Receiver::Received>(delivery().phase); }));
    // The other copy still shows it waiting; accepting it there imports nothing.
    other.accept(other.deliveries().front().item.item);
    ASSERT_TRUE(test::waitUntil(
        [&] { return is<Receiver::Received>(other.deliveries().front().phase); }));
    EXPECT_TRUE(copy.imported.empty());
    EXPECT_EQ(service.count("/inbox/fetch"), 1u);

    // After a restart, a service that lists the parcel again gets "done" and nothing more.
    service.parcels[0].done = false;
    // A new workstation on the same folder starts with nothing in memory, so what it knows about
    // the parcel comes from the disk.
    test::Workstation restarted{service, "bob@clinic.ru", dir / "bob"};
    restarted.keychain.values = bob.keychain.values;
    ASSERT_TRUE(test::waitUntil([&] { return restarted.services->account().has_value(); }));
    Receiver& again = restarted.services->receiver();
    again.notify = [this](const Receiver::Delivery& d) { notified.push_back(d.item.item); };
    // The new receiver reports into the same list as the first, so an unchanged size means it gave
    // no notice.
    const std::size_t notices = notified.size();
    again.poll();
    ASSERT_TRUE(test::waitUntil([&] { return !again.isPolling(); }));
    EXPECT_TRUE(again.deliveries().empty());
    EXPECT_EQ(notified.size(), notices);
    ASSERT_TRUE(test::waitUntil([&] { return service.parcels[0].done; }));
    EXPECT_TRUE(restarted.imported.empty());
}

TEST(InboxReceivedParcels, TheNewestAreKeptAndRunningCopiesMerge)
{
    quor::test::TempDir dir;
    // All envelopes share one sender key and differ in the salt alone, so telling them apart
    // depends on the salt.
    const auto envelope = [](int i) {
        const std::string salt = base64Encode(Bytes(16, static_cast<std::uint8_t>(i)));
        return *InboxReceivedParcels::envelopeOf(base64Encode(Bytes(65, 4)), salt);
    };
    const core::SystemTime start = std::chrono::system_clock::now();
    // Two objects stand for two running copies that share one file, each keeping at most three
    // entries.
    InboxReceivedParcels first(dir / "received.json", 3);
    InboxReceivedParcels second(dir / "received.json", 3);
    // The first gets 0, 2 and 4, the second 1 and 3. Each add has to take in what the other wrote
    // meanwhile; if it saved only its own view, the other's entries would be lost.
    for (int i = 0; i < 5; ++i) // the two copies take turns
        EXPECT_TRUE((i % 2 ? second : first).add(envelope(i), start + std::chrono::hours(i)));
    EXPECT_FALSE(first.add("not an envelope", start));
    const InboxReceivedParcels restarted(dir / "received.json", 3);
    // With room for three, the entries of hours 2, 3 and 4 remain and the two oldest are gone, no
    // matter which copy added them.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(restarted.contains(envelope(i)), i >= 2) << i;
    EXPECT_FALSE(InboxReceivedParcels::envelopeOf("not base64", base64Encode(Bytes(16, 0))));
    EXPECT_NE(envelope(0), envelope(1));
}

} // namespace
} // namespace quor::inbox
