// SPDX-License-Identifier: LicenseRef-Quor
// The sender against the local service: refusals, limits, retries, cancel, progress.
#include "InboxTestSupport.h"
#include "InboxWorkstation.h"
#include "inbox/Base64.h"
#include "inbox/InboxKeyPins.h"
#include "inbox/InboxOutbox.h"
#include "inbox/InboxPacker.h"
#include "inbox/InboxTally.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>

#include <atomic>
#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>
#include <random>
#include <set>
#include <thread>

namespace quor::inbox {
namespace {

using test::HttpAnswer;
using test::HttpExchange;
using Sender = InboxSender;

// Runs an inbox sender inside the test process against a local fake service and checks how each
// send ends. The workstation is built from the service and the folder, and the sender reference
// comes from the workstation, so these members must keep this order. A test sets a fault or a
// limit on the service, sends the two files made in SetUp, and waits until the shipment reaches a
// final phase. Notifications are collected in the fixture, so tests can count them.
class InboxSenderTest : public ::testing::Test {
protected:
    test::FakeInboxService service;
    quor::test::TempDir dir;
    quor::test::TempDir source;
    test::Workstation alice{service, "alice@clinic.ru", dir / "alice"};
    Sender& sender = alice.services->sender();
    std::vector<Sender::Shipment> notified;
    std::vector<InboxOutgoingFile> files;

    void SetUp() override
    {
        // A real key pair is made and only its public half is kept. The sender therefore gets a
        // usable key, but these tests cannot open the parcel afterwards.
        service.keysByCode["123459"] = base64Encode(*alice.crypto.publicKey(*alice.crypto.newPrivateKey()));
        // Short pauses keep the failing cases quick. The doubling test counts on exactly 20 ms as
        // its first pause.
        sender.server.retryPauseMs = 20;
        sender.notify = [this](const Sender::Shipment& s) { notified.push_back(s); };
        // The fixed seed gives the same bytes on every run, and random bytes leave a compressor
        // little to gain.
        std::mt19937 random(9);
        std::string body(50000, '\0');
        for (char& c : body)
            c = static_cast<char>(random());
        source.write("a.dcm", body);
        // Dropping the first 7 bytes makes the second file differ from the first in content and
        // size: 50000 and 49993 bytes, 99993 together.
        source.write("b.dcm", body.substr(7));
        files = *collectStudyFiles(source.path());
        // The account turns up some time after the workstation is built. A send before that would
        // end as notSignedIn instead of reaching the service.
        test::waitUntil([&] { return alice.services->account().has_value(); });
    }
    // Sends the fixture files and returns the phase of the front shipment, which is the newest
    // one. The reference points into the sender's own list, so a test that sends again while still
    // needing the result must copy it first.
    const Sender::Phase& run(std::string code = "123459")
    {
        sender.send(files, {"Иванов", "01.02.2024", "CT", ""}, "", std::move(code));
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(test::waitUntil([&] { return !sender.hasSendingShipment(); }, 30000));
        return sender.shipments().front().phase;
    }
    // Builds the whole expected phase from the failure code, so one comparison covers the message,
    // the retry flag and the code.
    static Sender::Phase failed(InboxSendFailure f)
    {
        return Sender::Failed{inboxSendFailureMessage(f), inboxSendFailureCanRetry(f), f};
    }
};

TEST_F(InboxSenderTest, TitleDetailsAndAWakeMachineWhileSending)
{
    sender.send(files, {"Иванов", "01.02.2024", "CT", ""}, "", "123459");
    EXPECT_EQ(sender.shipments().front().title, "Иванов");
    // The modality CT is shown as КТ, and 99993 bytes fall under the smallest size shown as a
    // number.
    EXPECT_EQ(sender.shipments().front().details, "КТ · 01.02.2024 · меньше 1 МБ");
    // Checked before any waiting: the machine must be held awake by the time send returns.
    EXPECT_TRUE(alice.awake);
    ASSERT_TRUE(test::waitUntil([&] { return !sender.hasSendingShipment(); }, 30000));
    EXPECT_EQ(sender.shipments().front().phase, Sender::Phase{Sender::Sent{}});
    EXPECT_FALSE(alice.awake);
    ASSERT_EQ(notified.size(), 1u);
    // A sent shipment cannot be retried: its order is gone.
    sender.retry(sender.shipments().front().id);
    EXPECT_EQ(sender.shipments().front().phase, Sender::Phase{Sender::Sent{}});
}

TEST_F(InboxSenderTest, ServiceAnswersBecomeFailures)
{
    struct Case {
        const char* name;
        std::function<std::optional<HttpAnswer>(const HttpExchange&)> fault;
        InboxSendFailure failure;
    };
    // Answers paths that begin with the prefix and returns nullopt for the rest, which leaves them
    // to the service's normal handling. Each case thus breaks one step while the steps before it
    // succeed.
    const auto on = [](std::string path, QByteArray body) {
        return [path, body](const HttpExchange& e) -> std::optional<HttpAnswer> {
            if (e.path.rfind(path, 0) == 0)
                return HttpAnswer{200, body, false};
            return std::nullopt;
        };
    };
    // The same status means different things at different steps: "denied" at the lookup stays
    // denied, but at the upload it becomes notSignedIn. An answer that is not JSON, or one that
    // lacks a needed field such as the token, counts as offline.
    const Case cases[] = {
        {"unknown code", on("/inbox/to/", R"({"ok":false})"), InboxSendFailure::notFound},
        {"no key", on("/inbox/to/", R"({"ok":true})"), InboxSendFailure::notFound},
        {"bad key", on("/inbox/to/", R"({"ok":true,"public_key":"BAAA"})"), InboxSendFailure::notFound},
        {"lookup denied", on("/inbox/to/", R"({"ok":false,"status":"denied"})"), InboxSendFailure::denied},
        {"storage off", on("/inbox/to/", QByteArray::fromStdString(R"({"ok":true,"storage":false,"public_key":")" +
                                                                   service.keysByCode["123459"] + "\"}")),
         InboxSendFailure::storageOff},
        {"lookup page", on("/inbox/to/", "<html>"), InboxSendFailure::offline},
        {"upload denied", on("/inbox/upload", R"({"ok":false,"status":"denied"})"), InboxSendFailure::notSignedIn},
        {"inbox full", on("/inbox/upload", R"({"ok":false,"status":"inbox_full"})"), InboxSendFailure::inboxFull},
        {"no token", on("/inbox/upload", R"({"ok":true,"item":"x"})"), InboxSendFailure::offline},
        {"part not found", on("/inbox/part", R"({"ok":false,"status":"not_found"})"), InboxSendFailure::notFound},
        {"part bad_parts", on("/inbox/part", R"({"ok":false,"status":"bad_parts"})"), InboxSendFailure::denied},
        {"finish incomplete", on("/inbox/finish", R"({"ok":false,"status":"incomplete"})"),
         InboxSendFailure::denied},
    };
    for (const Case& c : cases) {
        service.intercept = c.fault;
        // Cleared for each case, so the count of one below belongs to this send alone.
        notified.clear();
        const Sender::Phase& phase = run();
        const auto* got = std::get_if<Sender::Failed>(&phase);
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(got->failure, c.failure) << c.name << ": " << got->message;
        EXPECT_EQ(phase, failed(c.failure)) << c.name;
        ASSERT_EQ(notified.size(), 1u) << c.name;
    }
}

// The limit is compared with the sum of the file sizes: with 99993 bytes of files, a limit of
// 99992 is refused and 99993 is accepted.
TEST_F(InboxSenderTest, TheRecipientsLimitIsKeptToTheByte)
{
    std::int64_t total = 0;
    for (const auto& f : files)
        total += f.size;
    for (const auto& [limit, failure] : {std::pair{total - 1, std::optional(InboxSendFailure::tooBig)},
                                         std::pair{total, std::optional<InboxSendFailure>()}}) {
        const std::string key = service.keysByCode["123459"];
        service.intercept = [key, limit](const HttpExchange& e) -> std::optional<HttpAnswer> {
            if (e.path.rfind("/inbox/to/", 0) == 0)
                return HttpAnswer{200, QByteArray::fromStdString(R"({"ok":true,"public_key":")" + key +
                                                                 R"(","max_bytes":)" + std::to_string(limit) + "}"),
                                  false};
            return std::nullopt;
        };
        // Counted before the run, because the counter keeps growing over the whole test.
        const std::size_t uploads = service.count("/inbox/upload");
        if (failure) {
            EXPECT_EQ(run(), failed(*failure));
            EXPECT_EQ(service.count("/inbox/upload"), uploads); // stopped before the upload
        } else {
            EXPECT_EQ(run(), Sender::Phase{Sender::Sent{}});
        }
    }
}

TEST_F(InboxSenderTest, PartsBeyondTheLimitAreTooBig)
{
    service.chunkBytes = 8192;
    // Three parts of 8192 bytes hold 24576 bytes, far less than the two files need. With 64 parts
    // the room is 524288 bytes and the same files go through.
    service.maxParts = 3;
    EXPECT_EQ(run(), failed(InboxSendFailure::tooBig));
    // A parcel already exists here, so this limit is met after the upload was opened, unlike the
    // recipient's byte limit, which stops the send earlier.
    EXPECT_EQ(service.parcels.back().finishedParts, -1); // never finished
    service.maxParts = 64;
    EXPECT_EQ(run(), Sender::Phase{Sender::Sent{}});
}

TEST_F(InboxSenderTest, PartSizesAndLimitsBelowOneAreMalformedAndHugeOnesAreCut)
{
    // An empty optional leaves that setting out, so each row tries one bad or huge value. The cast
    // on the huge ones is needed: shifting a plain int by 40 bits is undefined.
    const struct {
        std::optional<std::int64_t> chunkBytes;
        std::optional<std::int64_t> maxParts;
        std::optional<InboxSendFailure> failure;
    } cases[] = {
        {-7, std::nullopt, InboxSendFailure::offline},
        {0, std::nullopt, InboxSendFailure::offline},
        {std::nullopt, -1, InboxSendFailure::offline},
        {std::nullopt, 0, InboxSendFailure::offline},
        {std::int64_t{1} << 40, std::nullopt, std::nullopt},
        {8192, std::int64_t{1} << 40, std::nullopt},
    };
    for (const auto& c : cases) {
        service.chunkBytes = c.chunkBytes;
        service.maxParts = c.maxParts;
        const std::size_t parts = service.count("/inbox/part");
        // Copied, not held by reference, so the value stays put whatever later happens to the
        // sender's list.
        const Sender::Phase phase = run();
        if (c.failure) {
            EXPECT_EQ(phase, failed(*c.failure)) << c.chunkBytes.value_or(0) << " " << c.maxParts.value_or(0);
            EXPECT_EQ(service.count("/inbox/part"), parts); // nothing was uploaded
        } else {
            EXPECT_EQ(phase, Sender::Phase{Sender::Sent{}}) << c.chunkBytes.value_or(0);
        }
    }
}

// Status 204 is a success in HTTP, yet the sender accepts only 200 for a stored part.
TEST_F(InboxSenderTest, APutAnsweredWithoutStatus200IsRetriedWithDoublingPauses)
{
    std::vector<qint64> at;
    QElapsedTimer clock;
    clock.start();
    int failures = 4;
    service.intercept = [&](const HttpExchange& e) -> std::optional<HttpAnswer> {
        if (e.method != "PUT")
            return std::nullopt;
        at.push_back(clock.elapsed());
        // The counter drops on each PUT: 4, 3, 2 and 1 give a 204, and the fifth PUT finds 0 and
        // passes through to the service.
        if (failures-- > 0)
            return HttpAnswer{204, {}, false};
        return std::nullopt;
    };
    EXPECT_EQ(run(), Sender::Phase{Sender::Sent{}}); // the fifth attempt succeeds
    // Four refusals and one success make five PUTs, which also shows that the parcel fits in a
    // single part here.
    ASSERT_EQ(at.size(), 5u);
    // The gaps must be at least 20, 40, 80 and 160 ms. Only the lower bound is checked, since a
    // timer may fire late but not early.
    for (std::size_t i = 1; i < at.size(); ++i)
        EXPECT_GE(at[i] - at[i - 1], 20 << (i - 1)) << i; // 1, 2, 4, 8 pauses

    // More refusals than the sender has attempts, so it gives up and reports offline.
    failures = 100;
    EXPECT_EQ(run(), failed(InboxSendFailure::offline));
}

TEST_F(InboxSenderTest, NotSignedInCancelAndRemove)
{
    const std::string email = "alice@clinic.ru";
    alice.keychain.values.erase(InboxServices::tokenKey);
    alice.services->reloadAccount();
    // The condition never holds, so this simply runs events for 100 ms while the reload without a
    // token settles.
    test::waitUntil([&] { return false; }, 100);
    // Fails at once, with no wait before the check below, but the shipment stays listed and its id
    // can be retried after signing in.
    const core::Uuid id = sender.send(files, {"Иванов", "", "CT", ""}, "", "123459");
    EXPECT_EQ(sender.shipments().front().phase, failed(InboxSendFailure::notSignedIn));
    EXPECT_FALSE(alice.awake);

    alice.keychain.values[InboxServices::tokenKey] = "token";
    alice.services->reloadAccount();
    ASSERT_TRUE(test::waitUntil([&] { return alice.services->account().has_value(); }));
    service.intercept = [](const HttpExchange& e) -> std::optional<HttpAnswer> {
        if (e.method == "PUT")
            return HttpAnswer{200, {}, true}; // the upload hangs
        return std::nullopt;
    };
    sender.retry(id);
    // Cancelling must hit a request in flight, so the test first waits until the PUT has reached
    // the store.
    ASSERT_TRUE(test::waitUntil([&] { return service.count("/store/") > 0; }));
    sender.remove(id); // a sending shipment is not removed
    EXPECT_EQ(sender.shipments().size(), 1u);
    notified.clear();
    sender.cancelShipment(id);
    EXPECT_TRUE(sender.shipments().empty());
    EXPECT_FALSE(alice.awake);
    // Gives late callbacks of the cancelled upload time to arrive. None may notify or go on to the
    // finish call.
    test::spin(100);
    EXPECT_TRUE(notified.empty());
    EXPECT_EQ(service.count("/inbox/finish"), 0u);
}

TEST(InboxTally, ReportsOnlyGrowthInStepsAndNeverFinishes)
{
    std::vector<double> reports;
    // Each span is weighted by its bytes: the first holds 600 of 1000, the second 400.
    InboxTally tally(1000, [&](double f) { reports.push_back(f); });
    tally.span(0, 600);
    tally.span(1, 400);
    tally.update(0, 0.5);   // 0.3
    // Not reported, but still remembered: the next report is 0.3024 + 0.4 = 0.7024, not 0.7.
    tally.update(0, 0.504); // 0.3024: below the step
    tally.update(1, 1.5);   // clamped: 0.7
    tally.update(0, std::nan("")); // a restart counts as 0: lower, not reported
    tally.finish(0);        // 1.0 -> 0.99
    // The total is already complete and the report is capped at 0.99, so this adds no fourth
    // report.
    tally.finish(1);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_NEAR(reports[0], 0.3, 1e-12);
    EXPECT_NEAR(reports[1], 0.7024, 1e-12);
    EXPECT_NEAR(reports[2], 0.99, 1e-12);

    std::vector<double> none;
    // A total of zero must not lead to a division: nothing is reported at all.
    InboxTally empty(0, [&](double f) { none.push_back(f); });
    empty.span(0, 0);
    empty.update(0, 1);
    empty.finish(0);
    EXPECT_TRUE(none.empty());
}

// Two running copies of the program on one account pin into one file: each keeps
// the other's pins, so a pin made by one still guards the sends of the other.
TEST(InboxKeyPinsShared, TwoRunningCopiesKeepEachOthersPins)
{
    test::FakeInboxService service;
    quor::test::TempDir dir;
    quor::test::TempDir source;
    source.write("a.dcm", std::string(5000, 'x'));
    const std::vector<InboxOutgoingFile> files = *collectStudyFiles(source.path());
    OpenSslCrypto crypto;
    const auto newKey = [&] { return base64Encode(*crypto.publicKey(*crypto.newPrivateKey())); };
    service.keysByCode = {{"123459", newKey()}, {"555555", newKey()}, {"777777", newKey()}};
    test::Workstation first{service, "alice@clinic.ru", dir / "alice"};
    // Same account and same folder as the first, so both copies work on one pins file.
    test::Workstation second{service, "alice@clinic.ru", dir / "alice"};
    for (test::Workstation* w : {&first, &second})
        ASSERT_TRUE(test::waitUntil([&] { return w->services->account().has_value(); }));
    const auto send = [&](test::Workstation& w, const std::string& code) {
        Sender& sender = w.services->sender();
        sender.send(files, {"Иванов", "", "CT", ""}, "", code);
        EXPECT_TRUE(test::waitUntil([&] { return !sender.hasSendingShipment(); }, 30000));
        return sender.shipments().front().phase;
    };
    // The order matters. The second copy writes a pin, the first adds its own, then the second
    // writes again. If it wrote back only what it had in memory, the pin for 123459 would be lost.
    EXPECT_EQ(send(second, "555555"), Sender::Phase{Sender::Sent{}});
    EXPECT_EQ(send(first, "123459"), Sender::Phase{Sender::Sent{}});
    EXPECT_EQ(send(second, "777777"), Sender::Phase{Sender::Sent{}}); // the second copy had read the pins before

    // A new reader sees only what is in the file, not what either copy holds in memory.
    const InboxKeyPins restarted(dir / "alice" / "pins.json");
    for (const char* code : {"123459", "555555", "777777"})
        EXPECT_EQ(restarted.pinOf(code), keyFingerprintOfText(service.keysByCode[code])) << code;
    // The first copy's pin guards the second copy's send when the key changes.
    service.keysByCode["123459"] = newKey();
    // The second copy has never sent to this code itself, so keyChanged can only come from the pin
    // the first copy wrote.
    const Sender::Phase changed = send(second, "123459");
    const auto* failed = std::get_if<Sender::Failed>(&changed);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->failure, InboxSendFailure::keyChanged);
}

// The unfinished shipments of a copy of the program that still runs stay its own; those
// of a copy that died (reaped or not) or of a process id another program now holds are
// taken over once, and an entry that could not be sent again is dropped.
TEST(InboxOutboxShared, OnlyTheShipmentsOfCopiesThatAreGoneAreTakenOver)
{
    quor::test::TempDir dir;
    // The child only sleeps, standing in for another running copy of this program. It leaves
    // through _exit so that it never runs the parent's exit handlers or the remaining tests.
    const pid_t copy = ::fork();
    ASSERT_GE(copy, 0);
    if (copy == 0) {
        ::pause();
        ::_exit(0);
    }
    // Builds one stored shipment. Without files there is nothing to send again, and such an entry
    // is dropped.
    const auto entry = [](std::int64_t owner, bool withFiles) {
        nlohmann::json files = nlohmann::json::array();
        if (withFiles)
            files.push_back({{"file", "/lib/a.dcm"}, {"path", "a.dcm"}, {"size", 5}});
        return nlohmann::json{{"owner", owner}, {"title", "Иванов"}, {"details", "КТ · 5 МБ"}, {"code", "123459"},
                              {"note", "Посмотрите 36"},
                              {"study", {{"patient", "Иванов"}, {"date", ""}, {"modality", "CT"}, {"description", ""}}},
                              {"files", files}};
    };
    const std::string running = "11111111-1111-4111-8111-111111111111";
    const std::string otherProgram = "22222222-2222-4222-8222-222222222222";
    const std::string broken = "33333333-3333-4333-8333-333333333333";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the outbox reads the file.
    std::ofstream(dir / "outbox.json") << nlohmann::json{
        {"shipments", {{running, entry(copy, true)}, {otherProgram, entry(1, true)}, {broken, entry(12345678, false)}}}};

    InboxOutbox outbox(dir / "outbox.json");
    std::vector<InboxOutboxEntry> taken = outbox.takeOver();
    // One of three: the child still runs and keeps its shipment, process 1 is a different program,
    // and the third entry has no files.
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].id.toString(), otherProgram);
    EXPECT_EQ(taken[0].note, "Посмотрите 36");
    EXPECT_EQ(taken[0].study.patient, "Иванов");
    ASSERT_EQ(taken[0].files.size(), 1u);
    EXPECT_EQ(taken[0].files[0], (InboxOutgoingFile{"/lib/a.dcm", "a.dcm", 5}));

    ::kill(copy, SIGKILL);
    // WNOWAIT leaves the dead child as a zombie. Its process id still exists then, so a check that
    // only asks whether the id exists would take it for running.
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(copy), &info, WEXITED | WNOWAIT); // dead, not reaped
    taken = outbox.takeOver();
    // The earlier shipment comes back too: it has not been dropped, and this outbox took it over
    // itself.
    ASSERT_EQ(taken.size(), 2u);
    // Compared as a set, because the order of the returned entries is not part of the check.
    std::set<std::string> ids;
    for (const InboxOutboxEntry& e : taken)
        ids.insert(e.id.toString());
    EXPECT_EQ(ids, (std::set<std::string>{running, otherProgram}));
    ::waitpid(copy, nullptr, 0);

    // Dropping is what finally takes an entry out, so the last takeOver finds nothing.
    outbox.drop(taken[0].id);
    outbox.drop(taken[1].id);
    EXPECT_TRUE(outbox.takeOver().empty());
}

// Copies writing at the same moment wait for each other: every pin lands, and
// none reports a write failure that did not happen.
TEST(InboxKeyPinsShared, PinsWrittenAtTheSameMomentAllLand)
{
    quor::test::TempDir dir;
    const auto code = [](int i) { return std::to_string(100000 + i); };
    // The numbers stay below 140 and fit in one byte, so every code gets a fingerprint of its own.
    const auto fingerprint = [](int i) { return keyFingerprint(Bytes(65, static_cast<std::uint8_t>(i))); };
    // Both threads add to it, hence atomic.
    std::atomic<int> failures = 0;
    const auto writer = [&](int from) {
        // Each thread opens its own object on the shared file, as two separate copies would. The
        // ranges 0–39 and 100–139 do not overlap, so neither thread overwrites a code of the
        // other.
        InboxKeyPins pins(dir / "pins.json");
        for (int i = from; i < from + 40; ++i)
            if (!pins.pin(code(i), fingerprint(i)))
                ++failures;
    };
    std::thread a(writer, 0);
    std::thread b(writer, 100);
    a.join();
    b.join();
    EXPECT_EQ(failures, 0);
    const InboxKeyPins restarted(dir / "pins.json");
    int found = 0;
    for (int from : {0, 100})
        for (int i = from; i < from + 40; ++i)
            found += restarted.pinOf(code(i)) == fingerprint(i) ? 1 : 0;
    // Two writers with 40 pins each. A write based on a stale read of the file would erase a
    // neighbour's pin and lower the count.
    EXPECT_EQ(found, 80);
}

} // namespace
} // namespace quor::inbox
