// SPDX-License-Identifier: LicenseRef-Quor
// Two workstations and the inbox service on 127.0.0.1: a study sent by one arrives at the other.
#include "InboxTestSupport.h"
#include "InboxWorkstation.h"
#include "inbox/Base64.h"
#include "inbox/FileValueStore.h"
#include "inbox/InboxPacker.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>

namespace quor::inbox {
namespace {

namespace fs = std::filesystem;

class InboxEndToEndTest : public ::testing::Test {
protected:
    test::FakeInboxService service;
    quor::test::TempDir dir;
    test::Workstation alice{service, "alice@clinic.ru", dir / "alice"};
    test::Workstation bob{service, "bob@clinic.ru", dir / "bob"};

    void SetUp() override
    {
        // Bob asks for his receive code: this makes his device key and registers it.
        test::waitUntil([&] { return bob.services->account().has_value(); });
        bob.services->model().requestCode(false, false);
        ASSERT_TRUE(test::waitUntil([&] { return std::holds_alternative<InboxModel::Ready>(bob.services->model().state()); }));
        ASSERT_TRUE(bob.keychain.values.contains(InboxKey::storageKey));
        test::waitUntil([&] { return alice.services->account().has_value(); });
    }

    std::vector<InboxOutgoingFile> study()
    {
        std::mt19937 random(11);
        std::string slice(700000, '\0');
        for (char& c : slice)
            c = static_cast<char>(random() % 32); // compressible, like CT noise
        quor::test::TempDir* folder = &source;
        folder->write("study.json", "{}");
        folder->write("series/IM0001.dcm", slice);
        folder->write("series/IM0002.dcm", slice.substr(1000));
        return *collectStudyFiles(folder->path());
    }
    quor::test::TempDir source;
};

TEST_F(InboxEndToEndTest, AStudySentToACodeIsReceivedWhole)
{
    service.chunkBytes = 65536; // several parts, two uploading at a time
    InboxSender& sender = alice.services->sender();
    sender.setSenderName("Др. Алиса");
    sender.send(study(), {"Иванов Иван", "05.03.2024", "CT", "Голова"}, "Посмотрите, пожалуйста",
                                      "123459");
    EXPECT_TRUE(sender.hasSendingShipment());
    EXPECT_TRUE(alice.awake);
    ASSERT_TRUE(test::waitUntil([&] { return !sender.hasSendingShipment(); }, 30000));
    ASSERT_TRUE(std::holds_alternative<InboxSender::Sent>(sender.shipments().front().phase))
        << std::get<InboxSender::Failed>(sender.shipments().front().phase).message;
    EXPECT_FALSE(alice.awake);
    EXPECT_EQ(sender.shipments().front().title, "Иванов Иван");
    ASSERT_EQ(service.parcels.size(), 1u);
    EXPECT_GT(service.parcels[0].finishedParts, 2);
    // The recipient's key is pinned for the code once sent to.
    EXPECT_TRUE(alice.services->pins().pinOf("123459"));

    InboxReceiver& receiver = bob.services->receiver();
    receiver.poll();
    ASSERT_TRUE(test::waitUntil([&] { return !receiver.deliveries().empty() && !receiver.isPolling(); }));
    const InboxReceiver::Delivery& delivery = receiver.deliveries().front();
    ASSERT_TRUE(std::holds_alternative<InboxReceiver::Waiting>(delivery.phase));
    EXPECT_EQ(delivery.meta->title(), "Иванов Иван");
    EXPECT_EQ(delivery.senderName(), "Др. Алиса");
    EXPECT_EQ(delivery.note(), "Посмотрите, пожалуйста");
    EXPECT_TRUE(bob.imported.empty()); // nothing is imported before the user accepts

    receiver.accept(delivery.item.item);
    ASSERT_TRUE(test::waitUntil([&] {
        return std::holds_alternative<InboxReceiver::Received>(receiver.deliveries().front().phase);
    }, 30000));
    ASSERT_EQ(bob.imported.size(), 1u);
    EXPECT_EQ(quor::test::TempDir::read(bob.imported[0] / "series/IM0001.dcm"),
              quor::test::TempDir::read(source / "series/IM0001.dcm"));
    EXPECT_FALSE(fs::exists(bob.imported[0] / "study.json"));
    ASSERT_TRUE(test::waitUntil([&] { return service.parcels[0].done; }));
    EXPECT_TRUE(receiver.unconfirmed().empty());
}

TEST_F(InboxEndToEndTest, ARecipientKeyThatChangedIsNotSentToUntilAccepted)
{
    InboxSender& sender = alice.services->sender();
    sender.send(study(), {"Иванов", "", "CT", ""}, "", "123459");
    ASSERT_TRUE(test::waitUntil([&] { return !sender.hasSendingShipment(); }, 30000));
    ASSERT_TRUE(std::holds_alternative<InboxSender::Sent>(sender.shipments().front().phase));

    // Bob's key changes (another machine took the code, or someone in between).
    OpenSslCrypto crypto;
    service.keysByCode["123459"] = base64Encode(*crypto.publicKey(*crypto.newPrivateKey()));
    const core::Uuid id = sender.send(study(), {"Петров", "", "CT", ""}, "", "123459");
    ASSERT_TRUE(test::waitUntil([&] { return !sender.hasSendingShipment(); }, 30000));
    const auto offered = [&]() -> std::optional<std::string> {
        const auto* failed = std::get_if<InboxSender::Failed>(&sender.shipments().front().phase);
        if (!failed || failed->failure != InboxSendFailure::keyChanged)
            return std::nullopt;
        return failed->offeredKey;
    };
    const std::string shown = service.keysByCode["123459"];
    EXPECT_EQ(offered(), shown); // the key whose fingerprint the user compares
    EXPECT_EQ(service.parcels.size(), 1u); // nothing was uploaded for the new key

    // The service names yet another key by the time the user accepts the one shown:
    // nothing goes to it, and only the key shown is pinned.
    service.keysByCode["123459"] = base64Encode(*crypto.publicKey(*crypto.newPrivateKey()));
    sender.acceptRecipientKey(id);
    ASSERT_TRUE(test::waitUntil([&] { return !sender.hasSendingShipment(); }, 30000));
    EXPECT_EQ(offered(), service.keysByCode["123459"]);
    EXPECT_EQ(service.parcels.size(), 1u);
    EXPECT_EQ(alice.services->pins().pinOf("123459"), keyFingerprintOfText(shown));

    sender.acceptRecipientKey(id);
    ASSERT_TRUE(test::waitUntil([&] { return !sender.hasSendingShipment(); }, 30000));
    EXPECT_TRUE(std::holds_alternative<InboxSender::Sent>(sender.shipments().front().phase));
    EXPECT_EQ(service.parcels.size(), 2u);
    EXPECT_EQ(alice.services->pins().pinOf("123459"), keyFingerprintOfText(service.keysByCode["123459"]));
}

// The workstation's objects go (the app quits, a test ends) while the service is
// still answering them: each answer is dropped instead of reaching freed memory
// (AddressSanitizer tells; without it the answers must at least do nothing).
TEST(InboxOwnersGone, AnswersThatArriveAfterTheirOwnerIsDestroyedAreDropped)
{
    struct Case {
        const char* path;
        std::function<void(test::Workstation&)> start;
    };
    const Case cases[] = {
        {"/inbox/code", [](test::Workstation& w) { w.services->model().requestCode(false, false); }},
        {"/inbox/list", [](test::Workstation& w) { w.services->receiver().poll(); }},
        {"/inbox/to/", [](test::Workstation& w) {
             w.services->sender().send({}, {"Иванов", "", "CT", ""}, "", "123459");
         }},
    };
    for (const Case& c : cases) {
        test::FakeInboxService service;
        quor::test::TempDir dir;
        test::Workstation station{service, "carol@clinic.ru", dir / "carol"};
        ASSERT_TRUE(test::waitUntil([&] { return station.services->account().has_value(); })) << c.path;
        station.services->model().requestCode(false, false); // the device key, for the poll
        ASSERT_TRUE(test::waitUntil(
            [&] { return std::holds_alternative<InboxModel::Ready>(station.services->model().state()); }));
        bool gone = false;
        service.intercept = [&](const test::HttpExchange& e) -> std::optional<test::HttpAnswer> {
            if (!gone && e.path.rfind(c.path, 0) == 0) {
                station.services.reset();
                gone = true;
            }
            return std::nullopt;
        };
        c.start(station);
        ASSERT_TRUE(test::waitUntil([&] { return gone; })) << c.path;
        test::spin(300); // the answer comes back to nobody
        EXPECT_GE(service.count(c.path), 1u) << c.path;
    }
}

// A desktop without a keychain service: the device token and the device key live in
// private files of the credential folder, so the receive code shows, and a restart
// finds the same key. A keychain that is there but refuses gets no secret written anywhere.
TEST(InboxWithoutKeychain, TheCodeShowsAndTheKeyIsKeptInAPrivateFile)
{
    test::FakeInboxService service;
    quor::test::TempDir dir;
    const fs::path folder = dir / "dana";
    FileValueStore files(folder / "QuorSub");
    bool written = false;
    files.write(InboxServices::tokenKey, "token-of-dana", [&](bool ok) { written = ok; }); // as signing in left it
    ASSERT_TRUE(written);
    const auto start = [&](std::optional<CredentialError> keychainError) {
        auto station = std::make_unique<test::Workstation>(service, "dana@clinic.ru", folder);
        station->keychain.values.clear();
        station->keychain.readError = keychainError;
        station->keychain.writesFail = true;
        return station;
    };
    const auto requestCode = [](test::Workstation& station) {
        EXPECT_TRUE(test::waitUntil([&] { return station.services->account().has_value(); }));
        const InboxModel& model = station.services->model();
        station.services->model().requestCode(false, false);
        EXPECT_TRUE(test::waitUntil([&] {
            return std::holds_alternative<InboxModel::Ready>(model.state()) ||
                   std::holds_alternative<InboxModel::Failed>(model.state());
        }));
        return model.state();
    };

    auto station = start(CredentialError::unavailable);
    EXPECT_EQ(requestCode(*station), InboxModel::State{InboxModel::Ready{"123459"}});
    const fs::path keyFile = files.fileOf(InboxKey::storageKey);
    struct stat info {};
    ASSERT_EQ(::stat(keyFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((folder / "QuorSub").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(station->keychain.values.empty());
    const std::string registered = service.keysByCode.at("123459");
    // The receiver opens its list with that key.
    station->services->receiver().poll();
    EXPECT_TRUE(test::waitUntil([&] { return service.count("/inbox/list") == 1; }));

    station.reset();
    station = start(CredentialError::unavailable);
    EXPECT_EQ(requestCode(*station), InboxModel::State{InboxModel::Ready{"123459"}});
    EXPECT_EQ(service.keysByCode.at("123459"), registered); // the same key after a restart

    // A locked keychain: the token in the file still signs in, but no new key is made.
    station.reset();
    fs::remove(keyFile);
    station = start(CredentialError::refused);
    EXPECT_EQ(requestCode(*station), InboxModel::State{InboxModel::Failed{InboxModel::keyNotStored}});
    EXPECT_FALSE(fs::exists(keyFile));
}

} // namespace
} // namespace quor::inbox
