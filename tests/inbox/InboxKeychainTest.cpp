// SPDX-License-Identifier: LicenseRef-Quor
// The keychain store on a real Secret Service: gnome-keyring in a private D-Bus session.
#include "InboxTestSupport.h"
#include "inbox/CredentialStore.h"
#include "inbox/FileValueStore.h"
#include "inbox/KeychainValueStore.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace quor::inbox {
namespace {

// Runs the keychain store in child processes that get a D-Bus session of their own, or none. A
// test that does not find its variable in the environment starts this same binary again through a
// shell, filtered to the same test and with the variable set. The child finds the variable, makes
// the store calls and returns. Its exit status is the parent's result, and its output goes to a
// log that the parent prints on failure. The variable has to be looked at first, or children would
// start children without end.
constexpr char childVariable[] = "QUOR_INBOX_KEYCHAIN_CHILD";
constexpr char noKeychainVariable[] = "QUOR_INBOX_NO_KEYCHAIN_CHILD";

std::optional<std::string> readValue(KeychainValueStore& store, const std::string& key, bool* failed = nullptr)
{
    // Three layers: the outer optional says that the callback ran, the expected says whether the
    // read failed, and the inner optional says whether a value is stored.
    std::optional<std::expected<std::optional<std::string>, CredentialError>> got;
    store.read(key, [&](auto r) { got = r; });
    EXPECT_TRUE(test::waitUntil([&] { return got.has_value(); }, 20000));
    // A timeout is not reported here, since got is still empty then; the expectation above has
    // already failed the test.
    if (failed)
        *failed = got && !*got;
    // Nothing stored, an error and a timeout all come back as nullopt, so a caller that must tell
    // an error apart passes failed.
    return got && *got ? **got : std::nullopt;
}

bool writeValue(KeychainValueStore& store, const std::string& key, const std::string& value)
{
    std::optional<bool> stored;
    store.write(key, value, [&](bool ok) { stored = ok; });
    EXPECT_TRUE(test::waitUntil([&] { return stored.has_value(); }, 20000));
    return stored.value_or(false);
}

// Runs in the private session that the parent test starts.
void exerciseKeychain()
{
    KeychainValueStore store("com.tessavondor.Marbelquist2.test");
    bool failed = false;
    EXPECT_FALSE(readValue(store, "quor.inbox.key.v1", &failed));
    EXPECT_FALSE(failed); // not stored is no error
    ASSERT_TRUE(writeValue(store, "quor.inbox.key.v1", "first"));
    EXPECT_EQ(readValue(store, "quor.inbox.key.v1"), "first");
    ASSERT_TRUE(writeValue(store, "quor.inbox.key.v1", "второй")); // an update replaces the data
    EXPECT_EQ(readValue(store, "quor.inbox.key.v1"), "второй");
    // Another key under the same service name stays empty, so a value is found by its key and not
    // by the service alone.
    EXPECT_FALSE(readValue(store, "quor.inbox.deviceToken"));
    bool removed = false;
    // The callback carries no result, so the read after it is what proves that the value is gone.
    store.remove("quor.inbox.key.v1", [&] { removed = true; });
    ASSERT_TRUE(test::waitUntil([&] { return removed; }, 20000));
    EXPECT_FALSE(readValue(store, "quor.inbox.key.v1", &failed));
    EXPECT_FALSE(failed);
}

TEST(InboxKeychain, StoresReadsUpdatesAndRemovesOnSecretService)
{
    if (std::getenv(childVariable)) {
        exerciseKeychain();
        return;
    }
    if (std::system("command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null") != 0)
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon missing (scripts/bootstrap installs them)";
    quor::test::TempDir runtime;
    // Resolved here, in the test process: inside the shell the same link would name the shell.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The daemon must be unlocked before the test binary starts, and set -e ends the script if
    // that fails. exec then makes the test's exit status the script's own. $1 is the private
    // runtime folder and $2 the test binary.
    const std::string script = runtime.write("run.sh", "set -e\n"
        "export XDG_RUNTIME_DIR=\"$1\"\n"
        "echo -n quor | gnome-keyring-daemon --unlock --components=secrets >/dev/null\n"
        "exec \"$2\" --gtest_filter=InboxKeychain.StoresReadsUpdatesAndRemovesOnSecretService\n").string();
    const std::string command = std::string(childVariable) + "=1 dbus-run-session -- sh " + script + " " +
                                runtime.path().string() + " " + self + " > " + (runtime / "log").string() + " 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << quor::test::TempDir::read(runtime / "log");
}

// Runs where no keychain service answers; the secret goes to the private file.
void exerciseNoKeychain(const std::filesystem::path& folder)
{
    KeychainValueStore keychain("com.tessavondor.Marbelquist2.test");
    std::optional<std::expected<std::optional<std::string>, CredentialError>> got;
    // With nothing to answer, the read must still call back, and with an error: an empty value
    // would look like a key that was never stored.
    keychain.read("quor.inbox.key.v1", [&](auto r) { got = r; });
    ASSERT_TRUE(test::waitUntil([&] { return got.has_value(); }, 20000));
    ASSERT_FALSE(*got);
    EXPECT_EQ(got->error(), CredentialError::unavailable);

    FileValueStore files(folder);
    // The lambda hands out a pointer to the local keychain, which is declared first and so
    // outlives the store.
    CredentialStore store([&keychain] { return &keychain; }, files);
    std::optional<bool> stored;
    store.writeSecret("quor.inbox.key.v1", "secret", [&](bool ok) { stored = ok; });
    ASSERT_TRUE(test::waitUntil([&] { return stored.has_value(); }, 20000));
    EXPECT_TRUE(*stored);
    EXPECT_EQ(quor::test::TempDir::read(files.fileOf("quor.inbox.key.v1")), "secret");
    // Without the reset the wait below would end at once on the keychain's earlier error.
    got.reset();
    store.readSecret("quor.inbox.key.v1", [&](auto r) { got = r; });
    ASSERT_TRUE(test::waitUntil([&] { return got.has_value(); }, 20000));
    ASSERT_TRUE(*got);
    EXPECT_EQ(**got, std::optional<std::string>("secret"));
}

// Without a session bus, and on a bus that has no keychain service: QtKeychain names
// no error of its own there, and the store must still tell that no keychain answers.
TEST(InboxKeychain, NoKeychainServiceIsUnavailableAndSecretsGoToThePrivateFile)
{
    // The variable's value is used too: it is the folder for the private file.
    if (const char* folder = std::getenv(noKeychainVariable)) {
        exerciseNoKeychain(folder);
        return;
    }
    if (std::system("command -v dbus-run-session >/dev/null") != 0)
        GTEST_SKIP() << "dbus-run-session missing (scripts/bootstrap installs it)";
    quor::test::TempDir runtime;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // A session bus that can start nothing: no service folders.
    const std::string config = runtime.write("bus.conf",
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
        "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:tmpdir=" + runtime.path().string() + "</listen>"
        "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n").string();
    // Nothing of the desktop's own session reaches the child: no display to start a bus for.
    const auto child = [&](const std::string& unset, const std::string& folder) {
        // XDG_RUNTIME_DIR points to the temporary folder because a D-Bus client may look for a bus
        // socket there when no address is set. The second case leaves the address alone, as
        // dbus-run-session sets it for the child.
        return "env -u DISPLAY -u WAYLAND_DISPLAY " + unset + " XDG_RUNTIME_DIR=" + runtime.path().string() + " " +
               noKeychainVariable + "=" + (runtime / folder).string() + " " + self +
               " --gtest_filter=InboxKeychain.NoKeychainServiceIsUnavailableAndSecretsGoToThePrivateFile";
    };
    // Each case has its own folder, a or b, so the second cannot pass by reading the file that the
    // first wrote.
    const struct {
        const char* name;
        std::string command;
    } cases[] = {
        {"no session bus", child("-u DBUS_SESSION_BUS_ADDRESS", "a")},
        {"no keychain on the bus", "dbus-run-session --config-file=" + config + " -- " + child("", "b")},
    };
    for (const auto& c : cases) {
        // Each run overwrites the log, so a failure prints the output of its own case.
        const int status = std::system((c.command + " > " + (runtime / "log").string() + " 2>&1").c_str());
        EXPECT_EQ(status, 0) << c.name << "\n" << quor::test::TempDir::read(runtime / "log");
    }
}

} // namespace
} // namespace quor::inbox
