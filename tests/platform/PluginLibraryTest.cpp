// SPDX-License-Identifier: LicenseRef-Quor
#include "platform/PluginLibrary.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace quor::platform {
namespace {

namespace fs = std::filesystem;
using Distrust = PluginError::Distrust;

/// A copy of the test plugin at `file` (folders made as needed).
fs::path placePlugin(const fs::path& file)
{
    // An existing folder is no error here, but copy_file throws if the file itself exists, so each
    // plugin needs its own path.
    fs::create_directories(file.parent_path());
    fs::copy_file(QUOR_TEST_PLUGIN, file);
    // Replaces the mode with 0755 whatever the built plugin had: only the owner may write. The
    // cases below start from this and loosen one thing at a time.
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    return file;
}

/// Whether files this process creates get the user's private group.
bool createsInPrivateGroup(const fs::path& file)
{
    struct stat status {};
    const passwd* user = ::getpwuid(::geteuid());
    const group* entry = ::getgrgid(::getegid());
    // Private means that the file's group is the user's primary group, bears the user's name and
    // lists no members. A failed lookup counts as not private.
    return ::stat(file.c_str(), &status) == 0 && user && entry && user->pw_gid == status.st_gid &&
           std::string(user->pw_name) == entry->gr_name && (!entry->gr_mem || !entry->gr_mem[0]);
}

// One way of placing a plugin and the result expected from loading it.
struct Case {
    const char* what;
    /// Makes the plugin's path; nothing skips the case (this machine cannot make it).
    std::function<std::optional<fs::path>(const quor::test::TempDir&)> make;
    std::optional<PluginError::Kind> refused; ///< nothing: it loads
    // Compared only when the refusal is untrusted; other cases leave the default.
    Distrust why = Distrust::writable;
};

TEST(PluginLibraryTest, OnlyPluginsNobodyElseCanChangeAreLoadedAndTheRefusalSaysWhy)
{
    const Case cases[] = {
        {"trusted", [](const auto& dir) { return placePlugin(dir / "ok" / "p.so"); }, std::nullopt},
        {"writable by others",
         [](const auto& dir) {
             const fs::path p = placePlugin(dir / "other" / "p.so");
             // The mode becomes 0757, while the folder stays as it was made.
             fs::permissions(p, fs::perms::others_write, fs::perm_options::add);
             return p;
         },
         PluginError::Kind::untrusted, Distrust::writable},
        {"writable by a shared group",
         [](const auto& dir) -> std::optional<fs::path> {
             const fs::path p = placePlugin(dir / "group" / "p.so");
             const group* shared = ::getgrnam("nogroup");
             // An owner of -1 leaves the owner unchanged; only the group is replaced.
             if (!shared || ::chown(p.c_str(), static_cast<uid_t>(-1), shared->gr_gid) != 0)
                 return std::nullopt; // only root may give a file to a group it is not in
             fs::permissions(p, fs::perms::group_write, fs::perm_options::add);
             return p;
         },
         PluginError::Kind::untrusted, Distrust::writable},
        {"writable by the owner's private group",
         [](const auto& dir) -> std::optional<fs::path> {
             const fs::path p = placePlugin(dir / "private" / "p.so");
             // The mode ends up as 0775, the same as in the shared group case. Only the group
             // differs, so a check of the mode bits alone could not pass both cases.
             if (!createsInPrivateGroup(p))
                 return std::nullopt;
             fs::permissions(p, fs::perms::group_write, fs::perm_options::add);
             return p;
         },
         std::nullopt},
        {"in a folder others may write",
         [](const auto& dir) {
             const fs::path p = placePlugin(dir / "open" / "p.so");
             // The file itself stays 0755, but whoever may write to its folder can put another
             // file in its place.
             fs::permissions(p.parent_path(), fs::perms::all);
             return p;
         },
         PluginError::Kind::untrusted, Distrust::folderWritable},
        {"a link from a trusted folder into a folder others may write",
         [](const auto& dir) {
             const fs::path target = placePlugin(dir / "drop" / "p.so");
             // The link's own folder is left alone, so the refusal has to come from the folder of
             // the file the link leads to.
             fs::permissions(target.parent_path(), fs::perms::all);
             fs::create_directories(dir / "linked");
             fs::create_symlink(target, dir / "linked" / "p.so");
             return dir / "linked" / "p.so";
         },
         PluginError::Kind::untrusted, Distrust::folderWritable},
        {"a named pipe",
         [](const auto& dir) {
             // The pipe made next has mode 0600, so its kind and not its permissions must be the
             // reason for refusal. Opening it for reading without care would also wait for a
             // writer.
             fs::create_directories(dir / "pipe");
             ::mkfifo((dir / "pipe" / "p.so").c_str(), 0600);
             return dir / "pipe" / "p.so";
         },
         PluginError::Kind::untrusted, Distrust::notRegularFile},
        {"missing", [](const auto& dir) { return dir / "missing" / "p.so"; }, PluginError::Kind::missing},
    };
    // Shared by all cases, which keep apart by using subfolders of their own.
    quor::test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto plugin = c.make(dir);
        if (!plugin)
            continue;
        // The entry comes back as a typed function pointer, so the call below shows that the right
        // function was found and runs.
        const auto entry = PluginLibrary::entry<int (*)()>(*plugin, "quor_test_plugin_answer");
        if (!c.refused) {
            ASSERT_TRUE(entry) << entry.error().message();
            EXPECT_EQ((*entry)(), 42);
            continue;
        }
        ASSERT_FALSE(entry);
        EXPECT_EQ(entry.error().kind, *c.refused);
        // The error carries the file name alone, without the folder.
        EXPECT_EQ(entry.error().plugin, "p.so");
        if (*c.refused == PluginError::Kind::untrusted) {
            EXPECT_EQ(entry.error().distrust, c.why);
        }
    }
    // Each reason in words.
    EXPECT_EQ((PluginError{PluginError::Kind::untrusted, "p.so", Distrust::folderWritable}.message()),
              "модуль p.so отклонён: его папка доступна для записи другим пользователям");
    // The text passed to message() goes between the word for module and the file name.
    EXPECT_EQ((PluginError{PluginError::Kind::untrusted, "p.so", Distrust::notRegularFile}.message("связи")),
              "модуль связи p.so отклонён: это не обычный файл");
}

TEST(PluginLibraryTest, APluginOpenedAfterAnotherIsNeverMistakenForIt)
{
    quor::test::TempDir dir;
    const fs::path first = placePlugin(dir / "a" / "first.so");
    // The first plugin is opened before the second file exists, so its descriptor name may already
    // have been used when the second is opened.
    ASSERT_TRUE(PluginLibrary::entryPoint(first, "quor_test_plugin_answer"));
    // The loader knows plugins by the name of their opened descriptor: a later file
    // must not be taken for the earlier one under a reused name.
    const fs::path garbage = dir.write("b/second.so", "not a shared library");
    // Owner-only permissions get the file past the trust checks, so the refusal must come from the
    // loader. If the file were mistaken for the first plugin, the symbol would be found and the
    // lookup would succeed.
    fs::permissions(garbage, fs::perms::owner_all, fs::perm_options::replace);
    const auto second = PluginLibrary::entryPoint(garbage, "quor_test_plugin_answer");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, PluginError::Kind::notLoadable);
    // Another symbol of a loaded plugin is looked up in that plugin.
    const auto none = PluginLibrary::entryPoint(first, "no_such_entry");
    ASSERT_FALSE(none);
    // The plugin did load; only the name is unknown, which is reported differently from a file
    // that cannot be loaded.
    EXPECT_EQ(none.error().kind, PluginError::Kind::noEntryPoint);
    // A failed lookup must not spoil the plugin for later ones.
    EXPECT_TRUE(PluginLibrary::entryPoint(first, "quor_test_plugin_answer"));
}

} // namespace
} // namespace quor::platform
