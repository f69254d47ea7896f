// SPDX-License-Identifier: LicenseRef-Quor
// The receive-code model, the colleague code check, the device key and the credential store.
#include "InboxTestSupport.h"
#include "MemoryValueStore.h"
#include "inbox/Base64.h"
#include "inbox/DeviceIdentity.h"
#include "inbox/FileValueStore.h"
#include "inbox/InboxKey.h"
#include "inbox/InboxKeyPins.h"
#include "inbox/InboxModel.h"
#include "inbox/InboxSendForm.h"
#include "inbox/OpenSslCrypto.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace quor::inbox {
namespace {

using Model = InboxModel;

// Stands in for everything the model asks of the outside. The account and key hooks read mac and
// key at the time of the call, so a test can change them between requests. The fetch hook answers
// nothing by itself: it records the request and keeps the callback, which leaves the model loading
// until the test calls answer(). requests keeps the full history, while pending holds what is
// still unanswered.
class InboxModelTest : public ::testing::Test {
protected:
    Model model;
    std::optional<InboxMac> mac = InboxMac{"a@b.ru", "DEV", "TOK"};
    std::optional<std::string> key = "PUBKEY";
    std::vector<InboxCodeRequest> requests;
    std::vector<Model::CodeDone> pending;

    void SetUp() override
    {
        model.account = [this] { return mac; };
        model.publicKey = [this](std::function<void(std::optional<std::string>)> done) { done(key); };
        model.fetch = [this](const InboxCodeRequest& r, Model::CodeDone done) {
            requests.push_back(r);
            pending.push_back(std::move(done));
        };
    }
    // Answers the oldest open request. One must be open, as front() on an empty vector is
    // undefined. The callback is taken out of the list before it runs, so that a request started
    // from inside it can append to pending.
    void answer(std::expected<InboxCodeResponse, ServiceAPIError> reply)
    {
        auto done = std::move(pending.front());
        pending.erase(pending.begin());
        done(std::move(reply));
    }
};

TEST_F(InboxModelTest, OneRequestAtATimeAndTheCodeShown)
{
    model.requestCode(false, false);
    // Comes while the first request is open and is dropped, not queued: the one recorded request
    // carries the first call's false, not this true.
    model.requestCode(true, false);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], (InboxCodeRequest{"a@b.ru", "DEV", "TOK", "PUBKEY", false, false}));
    EXPECT_TRUE(model.busy());
    EXPECT_EQ(model.state(), Model::State{Model::Loading{}});
    answer(InboxCodeResponse{true, "123459", std::nullopt, std::nullopt, std::nullopt});
    EXPECT_EQ(model.state(), Model::State{Model::Ready{"123459"}});
    EXPECT_FALSE(model.busy());

    // A failure while a code shows keeps it and adds a note; the next success clears the note.
    model.requestCode(true, false);
    // Loading shows only when there is no code to show; a refresh leaves the present one in place.
    EXPECT_EQ(model.state(), Model::State{Model::Ready{"123459"}});
    answer(std::unexpected(ServiceAPIError::network));
    EXPECT_EQ(model.state(), Model::State{Model::Ready{"123459"}});
    EXPECT_EQ(model.note(), std::string(Model::offline));
    // The second argument arrives in the request as takeOver.
    model.requestCode(false, true);
    EXPECT_TRUE(requests.back().takeOver);
    answer(InboxCodeResponse{true, "555555", "other", std::nullopt, std::nullopt});
    // The reply's "other" makes this OtherMac instead of Ready, and the code still comes with it.
    EXPECT_EQ(model.state(), (Model::State{Model::OtherMac{"555555", ""}}));
    EXPECT_FALSE(model.note());
}

TEST_F(InboxModelTest, RepliesWithoutACode)
{
    model.requestCode(false, false);
    // Success without a code counts as a failure, so Ready has a code to show.
    answer(InboxCodeResponse{true, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    EXPECT_EQ(model.state(), Model::State{Model::Failed{Model::noCode}});
    model.requestCode(false, false);
    answer(InboxCodeResponse{true, "123459", std::nullopt, std::nullopt, std::nullopt});
    model.requestCode(false, false);
    // Unlike a network failure, which keeps the code and adds a note, a refusal replaces the
    // state.
    answer(InboxCodeResponse{false, std::nullopt, std::nullopt, std::nullopt, "denied"});
    EXPECT_EQ(model.state(), Model::State{Model::Failed{Model::denied}}); // the code goes
}

TEST_F(InboxModelTest, NoAccountOrNoKeyMeansNoRequest)
{
    model.requestCode(false, false);
    answer(InboxCodeResponse{true, "123459", std::nullopt, std::nullopt, std::nullopt});
    // Losing the account also takes away a code that is already showing, and no request is sent to
    // find that out.
    mac.reset();
    model.requestCode(false, false);
    EXPECT_EQ(model.state(), Model::State{Model::Unavailable{}});

    mac = InboxMac{"a@b.ru", "DEV", "TOK"};
    key.reset();
    // The key hook answers at once with nothing, so the model must not turn busy and back; even a
    // short change would be counted here.
    int busyChanges = 0;
    QObject::connect(&model, &Model::busyChanged, &model, [&] { ++busyChanges; });
    model.requestCode(false, false);
    EXPECT_EQ(model.state(), Model::State{Model::Failed{Model::keyNotStored}});
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(busyChanges, 0);
}

TEST(InboxSendForm, VerdictsWhileTyping)
{
    struct Case {
        const char* text;
        InboxSendForm::Check check;
    };
    // Separators alone count as empty, and fewer than six digits may still become a code. Six
    // digits are not enough by themselves: 123458 is invalid, while the tests below use 123459 as
    // a good one. A Latin letter marks the old form even beside a Cyrillic one, as in "б12a"; a
    // Cyrillic letter with digits alone is invalid.
    const Case cases[] = {
        {"", InboxSendForm::Check::empty},          {" - ", InboxSendForm::Check::empty},
        {"12", InboxSendForm::Check::incomplete},   {"12345", InboxSendForm::Check::incomplete},
        {"123458", InboxSendForm::Check::invalid},  {"1234567", InboxSendForm::Check::invalid},
        {"12a", InboxSendForm::Check::old},         {"12б", InboxSendForm::Check::invalid},
        {"б12a", InboxSendForm::Check::old},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InboxSendForm::rejectionCheck(c.text), c.check) << c.text;
}

TEST(InboxSendForm, LookupsAndStaleAnswers)
{
    OpenSslCrypto crypto;
    // A real public key, because the form's fingerprint is compared with one computed from this
    // text.
    const std::string key = base64Encode(*crypto.publicKey(*crypto.newPrivateKey()));
    quor::test::TempDir dir;
    InboxKeyPins pins(dir / "pins.json");
    InboxSendForm form(&pins);
    std::vector<std::pair<std::string, InboxSendForm::LookupDone>> asked;
    // Keeps the callbacks instead of answering, so the test can reply in any order.
    form.lookup = [&](const std::string& code, InboxSendForm::LookupDone done) { asked.emplace_back(code, done); };

    // The space is dropped before the lookup, which gets 123459; from the link below the form
    // takes what follows the #.
    form.checkText("123 459");
    EXPECT_EQ(form.check(), InboxSendForm::Check::checking);
    form.checkText("https://x/#555555"); // a newer valid code
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].first, "123459");
    asked[1].second(InboxRecipientReply{true, key, std::nullopt, std::nullopt, std::nullopt});
    // This answer belongs to 123459, but the form has moved on to 555555. If it were taken, the
    // accepted state would turn to offline.
    asked[0].second(std::unexpected(InboxOffline{})); // late: dropped
    EXPECT_EQ(form.check(), InboxSendForm::Check::accepted);
    EXPECT_EQ(form.code(), "555555");
    // The reply named no limit, so the default holds; a reply with 1000 replaces it further down.
    EXPECT_EQ(form.maxBytes(), InboxSendForm::defaultMaxBytes);
    EXPECT_EQ(form.fingerprint(), keyFingerprintOfText(key));
    EXPECT_FALSE(form.keyChanged());

    // A pinned code whose key differs is flagged.
    ASSERT_TRUE(pins.pin("555555", *keyFingerprintOfText(base64Encode(*crypto.publicKey(*crypto.newPrivateKey())))));
    form.checkText("555555");
    asked.back().second(InboxRecipientReply{true, key, true, 1000, std::nullopt});
    EXPECT_TRUE(form.keyChanged());
    EXPECT_EQ(form.maxBytes(), 1000);

    struct Case {
        std::expected<InboxRecipientReply, InboxOffline> reply;
        InboxSendForm::Check check;
    };
    // A positive reply without a key is notFound, since there is nothing to seal to, and so is a
    // negative reply that does carry a key. The third field set to false means storageOff; left
    // out, as in the first lookup, it does not stand in the way.
    const Case cases[] = {
        {InboxRecipientReply{true, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
         InboxSendForm::Check::notFound},
        {InboxRecipientReply{false, key, std::nullopt, std::nullopt, "not_found"}, InboxSendForm::Check::notFound},
        {InboxRecipientReply{true, key, false, std::nullopt, std::nullopt}, InboxSendForm::Check::storageOff},
        {std::unexpected(InboxOffline{}), InboxSendForm::Check::offline},
    };
    for (const Case& c : cases) {
        // The same text is checked in every round and must start a new lookup, or back() would
        // still be the callback of the round before.
        form.checkText("123459");
        asked.back().second(c.reply);
        EXPECT_EQ(form.check(), c.check);
        // The form gives out a code only once it is accepted, so a rejected one cannot be picked
        // up for sending.
        EXPECT_FALSE(form.code());
    }
}

// A key store over an in-memory keychain, with real files below a temporary folder. Later members
// are built from earlier ones, so their order matters: store needs keychain and files, and key
// needs store and crypto. Tests change keychain directly to make reads or writes fail. The QuorSub
// folder is not created here, so its existence shows that a file was written.
class InboxKeyTest : public ::testing::Test {
protected:
    OpenSslCrypto crypto;
    test::MemoryValueStore keychain;
    quor::test::TempDir dir;
    FileValueStore files{dir / "QuorSub"};
    CredentialStore store{[this] { return &keychain; }, files};
    InboxKey key{store, [this] { return &crypto; }};

    std::optional<std::string> publicKey()
    {
        // The outer optional says that the callback ran, the inner one whether there is a key. A
        // timeout fails the expectation and then returns nullopt, like a missing key.
        std::optional<std::optional<std::string>> got;
        key.publicKey([&](std::optional<std::string> k) { got = k; });
        EXPECT_TRUE(test::waitUntil([&] { return got.has_value(); }));
        return got.value_or(std::nullopt);
    }
    std::optional<Bytes> privateKey()
    {
        std::optional<std::optional<Bytes>> got;
        key.privateKey([&](std::optional<Bytes> k) { got = k; });
        EXPECT_TRUE(test::waitUntil([&] { return got.has_value(); }));
        return got.value_or(std::nullopt);
    }
};

TEST_F(InboxKeyTest, MadeOnceKeptInTheKeychainOnly)
{
    EXPECT_FALSE(privateKey()); // never made by a read
    EXPECT_TRUE(keychain.values.empty());
    // Two first calls at once make one key.
    std::vector<std::optional<std::string>> answers;
    // Neither call is waited for before the next, so the second can arrive while the first is
    // still making the key. Two keys would mean two writes and, worse, a caller holding a public
    // key whose private half was overwritten.
    key.publicKey([&](std::optional<std::string> k) { answers.push_back(k); });
    key.publicKey([&](std::optional<std::string> k) { answers.push_back(k); });
    ASSERT_TRUE(test::waitUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(keychain.writes, 1);
    ASSERT_TRUE(answers[0]);
    // 65 bytes in base64: 22 groups of 4 characters make 88. The stored private key has 32 bytes,
    // so 11 groups make 44.
    EXPECT_EQ(answers[0]->size(), 88u);
    EXPECT_EQ(answers[0], answers[1]);
    EXPECT_EQ(keychain.values.at(InboxKey::storageKey).size(), 44u);
    EXPECT_EQ(publicKey(), answers[0]);
    EXPECT_TRUE(privateKey());
    EXPECT_FALSE(std::filesystem::exists(dir / "QuorSub")); // no file, ever

    // A value that does not decode can never open anything, so it is replaced by a new key instead
    // of blocking the device for good.
    keychain.values[InboxKey::storageKey] = "not base64!";
    const auto replaced = publicKey();
    ASSERT_TRUE(replaced);
    EXPECT_NE(replaced, answers[0]);
    EXPECT_NE(keychain.values.at(InboxKey::storageKey), "not base64!");
}

TEST_F(InboxKeyTest, NoNewKeyWhenTheKeychainRefusesOrCannotStore)
{
    ASSERT_TRUE(publicKey());
    const std::string stored = keychain.values.at(InboxKey::storageKey);
    // A refusal says nothing about whether a key is stored. Making a new one here would overwrite
    // the good key once the keychain opens, so the call gives no key and the write count stays at
    // 1.
    keychain.readError = CredentialError::refused; // locked
    EXPECT_FALSE(publicKey());
    EXPECT_EQ(keychain.values.at(InboxKey::storageKey), stored);
    EXPECT_EQ(keychain.writes, 1);

    keychain.readError.reset();
    keychain.values.clear();
    // Here the keychain answers and is empty but cannot store. A key that would be gone after this
    // run must not be handed out.
    keychain.writesFail = true;
    EXPECT_FALSE(publicKey());
    EXPECT_TRUE(keychain.values.empty());
}

TEST_F(InboxKeyTest, WithoutAKeychainTheKeyIsAPrivateFileThatMovesIntoAKeychainLater)
{
    // Unavailable, unlike refused above, allows the private file.
    keychain.readError = CredentialError::unavailable; // no keychain service answers
    keychain.writesFail = true;
    const auto made = publicKey();
    ASSERT_TRUE(made);
    EXPECT_TRUE(keychain.values.empty());
    struct stat info {};
    ASSERT_EQ(::stat(files.fileOf(InboxKey::storageKey).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(publicKey(), made);

    // A keychain appears: the key moves into it, and the file goes once it is there.
    keychain.readError.reset();
    keychain.writesFail = false;
    EXPECT_EQ(publicKey(), made);
    // The key may be handed out before the file is deleted, so the removal is waited for
    // separately.
    ASSERT_TRUE(test::waitUntil([&] { return !std::filesystem::exists(files.fileOf(InboxKey::storageKey)); }));
    EXPECT_EQ(keychain.values.count(InboxKey::storageKey), 1u);
    EXPECT_EQ(publicKey(), made);

    // A folder put in place as a link is neither written nor read.
    std::filesystem::create_directories(dir / "elsewhere");
    std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "linked");
    FileValueStore linked(dir / "linked");
    std::optional<bool> stored;
    linked.write("quor.inbox.deviceToken", "token", [&](bool ok) { stored = ok; });
    // There is no wait, so the callback must already have run; an empty optional would not equal
    // false either.
    EXPECT_EQ(stored, false);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere"));
    dir.write("elsewhere/quor.inbox.deviceToken.dat", "planted");
    std::optional<std::optional<std::string>> read;
    // An error and a missing value both become nullopt, as either is a right answer here. The
    // outer optional still proves that the callback ran.
    linked.read("quor.inbox.deviceToken", [&](auto value) { read = value ? *value : std::nullopt; });
    ASSERT_TRUE(read);
    EXPECT_FALSE(*read);
}

TEST_F(InboxKeyTest, TheDeviceIdFallsBackToAPrivateFileAndMovesIntoTheKeychain)
{
    const auto fromMachine = DeviceIdentity::fromMachineID("0123456789abcdef0123456789abcdef\n");
    ASSERT_TRUE(fromMachine);
    // The length of a UUID in text form: 32 hex digits and 4 hyphens. The newline at the end of a
    // machine-id file must not change the result, and a blank file gives no id.
    EXPECT_EQ(fromMachine->size(), 36u);
    EXPECT_EQ(fromMachine, DeviceIdentity::fromMachineID("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(fromMachine->find("0123456789"), std::string::npos); // the machine id does not show
    EXPECT_FALSE(DeviceIdentity::fromMachineID(" \n"));

    // No machine id and no keychain: a generated id in a 0600 file of a 0700 folder.
    CredentialStore noKeychain([] { return nullptr; }, files);
    std::optional<std::string> first;
    DeviceIdentity::current(noKeychain, dir / "missing-machine-id", [&](std::string id) { first = id; });
    ASSERT_TRUE(test::waitUntil([&] { return first.has_value(); }));
    struct stat info {};
    ASSERT_EQ(::stat(files.fileOf(DeviceIdentity::fallbackKey).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((dir / "QuorSub").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    std::optional<std::string> again;
    // The same id again shows that it was read back from the file and not generated anew.
    DeviceIdentity::current(noKeychain, dir / "missing-machine-id", [&](std::string id) { again = id; });
    ASSERT_TRUE(test::waitUntil([&] { return again.has_value(); }));
    EXPECT_EQ(again, first);

    // With a keychain that has none, the file's value moves into it and the file goes.
    std::optional<std::string> moved;
    DeviceIdentity::current(store, dir / "missing-machine-id", [&](std::string id) { moved = id; });
    ASSERT_TRUE(test::waitUntil([&] { return moved.has_value(); }));
    EXPECT_EQ(moved, first);
    EXPECT_EQ(keychain.values.at(DeviceIdentity::fallbackKey), *first);
    EXPECT_FALSE(std::filesystem::exists(files.fileOf(DeviceIdentity::fallbackKey)));
}

TEST(InboxKeyPins, OnlyWellFormedPinsAreRead)
{
    // Bad entries are dropped one by one and the good one stays: 12345 is a digit short, the third
    // fingerprint is in lower case and the last is no string.
    const auto pins = InboxKeyPins::decode(nlohmann::json::parse(R"({"version":1,"pins":{
        "123459":"AB12 CD34 EF56 7890 AB12 CD34 EF56 7890",
        "12345":"AB12 CD34 EF56 7890 AB12 CD34 EF56 7890",
        "555555":"ab12 cd34 ef56 7890 ab12 cd34 ef56 7890",
        "777773":5}})"));
    EXPECT_EQ(pins.size(), 1u);
    EXPECT_TRUE(pins.contains("123459"));
    // A root that is not an object gives no pins and no exception.
    EXPECT_TRUE(InboxKeyPins::decode(nlohmann::json::array()).empty());
    // Eight groups of 4 characters and 7 spaces between them: 32 + 7 = 39.
    EXPECT_EQ(keyFingerprint(Bytes(65, 4)).size(), 39u);
}

TEST(InboxKeyPins, APinThatCouldNotBeWrittenHoldsAndGoesOutWithTheNextWrite)
{
    quor::test::TempDir dir;
    const std::filesystem::path folder = dir / "support";
    // A plain file under the folder's name makes creating the folder, and so the write, fail.
    dir.write("support", "a file where the folder should be");
    InboxKeyPins pins(folder / "pins.json");
    const std::string first = keyFingerprint(Bytes(65, 1));
    const std::string second = keyFingerprint(Bytes(65, 2));
    // False tells that the file was not written, not that the pin was refused: it holds in memory.
    EXPECT_FALSE(pins.pin("123459", first));
    EXPECT_EQ(pins.pinOf("123459"), first); // this run still keeps to it

    std::filesystem::remove(folder);
    // Writes the whole set, so the pin that failed before reaches the disk together with this one.
    EXPECT_TRUE(pins.pinIfAbsent("555555", second));
    // True here does not mean that the second fingerprint was taken; the existing pin wins.
    EXPECT_TRUE(pins.pinIfAbsent("123459", second));
    EXPECT_EQ(pins.pinOf("123459"), first); // a pin there stays
    // A new object has nothing but the file to read from, so it shows what was really written.
    const InboxKeyPins restarted(folder / "pins.json");
    EXPECT_EQ(restarted.pinOf("123459"), first);
    EXPECT_EQ(restarted.pinOf("555555"), second);
}

} // namespace
} // namespace quor::inbox
