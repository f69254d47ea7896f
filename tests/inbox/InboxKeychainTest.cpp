// SPDX-License-Identifier: LicenseRef-Quor
// The keychain store on a real Secret Service: gnome-keyring in a private D-Bus session.
#include "InboxTestSupport.h"
#include "inbox/KeychainValueStore.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace quor::inbox {
namespace {

constexpr char childVariable[] = "QUOR_INBOX_KEYCHAIN_CHILD";

std::optional<std::string> readValue(KeychainValueStore& store, const std::string& key, bool* failed = nullptr)
{
    std::optional<std::expected<std::optional<std::string>, CredentialError>> got;
    store.read(key, [&](auto r) { got = r; });
    EXPECT_TRUE(test::waitUntil([&] { return got.has_value(); }, 20000));
    if (failed)
        *failed = got && !*got;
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
    EXPECT_FALSE(readValue(store, "quor.inbox.deviceToken"));
    bool removed = false;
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
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string script = runtime.write("run.sh", "set -e\n"
        "export XDG_RUNTIME_DIR=\"$1\"\n"
        "echo -n quor | gnome-keyring-daemon --unlock --components=secrets >/dev/null\n"
        "exec \"$2\" --gtest_filter=InboxKeychain.StoresReadsUpdatesAndRemovesOnSecretService\n").string();
    const std::string command = std::string(childVariable) + "=1 dbus-run-session -- sh " + script + " " +
                                runtime.path().string() + " " + self + " > " + (runtime / "log").string() + " 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << quor::test::TempDir::read(runtime / "log");
}

} // namespace
} // namespace quor::inbox
