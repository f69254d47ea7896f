// SPDX-License-Identifier: LicenseRef-Quor
#include "library/DefaultFileHandling.h"

#include "platform/Log.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quor::library {
namespace {

namespace fs = std::filesystem;

// Restores the named environment variables when the test ends.
class EnvironmentGuard {
public:
    // Takes the values at construction, so a guard has to be created before the first change to
    // the environment.
    explicit EnvironmentGuard(std::vector<std::string> names) : m_names(std::move(names))
    {
        for (const auto& name : m_names) {
            // `getenv` returns a pointer into the environment that a later `setenv` may
            // invalidate, so the value is copied into a string at once. A null pointer is kept as
            // `nullopt`, which tells an unset variable from an empty one.
            const char* value = std::getenv(name.c_str());
            m_values.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    // Runs on an early return from a failed `ASSERT` too. A variable that was unset before is
    // removed again, not set to an empty string.
    ~EnvironmentGuard()
    {
        for (std::size_t i = 0; i < m_names.size(); ++i) {
            if (m_values[i])
                ::setenv(m_names[i].c_str(), m_values[i]->c_str(), 1);
            else
                ::unsetenv(m_names[i].c_str());
        }
    }

private:
    std::vector<std::string> m_names;
    // Parallel to `m_names`: the value at index i belongs to the name at index i.
    std::vector<std::optional<std::string>> m_values;
};

// One command line that the code under test asked to run, as recorded by the fake runner.
struct Call {
    std::string program;
    std::vector<std::string> arguments;
};

class DefaultFileHandlingTest : public ::testing::Test {
protected:
    // Builds the object under test around a fake runner that records the call and gives the same
    // `answer` to whatever is asked. The runner holds `this`, so the result must not outlive the
    // fixture. Of the two folders, the first is where the desktop entry gets written.
    DefaultFileHandling handling(CommandResult answer)
    {
        DefaultFileHandling::Environment environment;
        environment.run = [this, answer](const std::string& program, const std::vector<std::string>& arguments) {
            calls.push_back({program, arguments});
            return answer;
        };
        environment.applicationFolders = {dir / "user", dir / "system"};
        // The space and the "$" make quoting necessary. In the written entry the "$" has two
        // backslashes before it: reading the entry's string value turns them into one, and that
        // one escapes the "$" inside the quoted argument.
        environment.executable = "/opt/Quor $1/bin/quor";
        return DefaultFileHandling(environment);
    }

    // The answer of a command that started and ended with code 0, with `text` as its output.
    static CommandResult output(std::string text)
    {
        return CommandResult{true, true, 0, std::move(text), {}};
    }

    quor::test::TempDir dir;
    // Grows over the whole test, across several `handling()` objects, so an expected size counts
    // the calls made since the test began.
    std::vector<Call> calls;
};

TEST_F(DefaultFileHandlingTest, KindsKeepOrderTitlesAndMimeTypes)
{
    ASSERT_EQ(allDefaultFileKinds.size(), 3u);
    EXPECT_EQ(rawValue(allDefaultFileKinds[0]), "dicom");
    EXPECT_EQ(title(DefaultFileKind::dicom), "Файлы DICOM (.dcm)");
    EXPECT_EQ(title(DefaultFileKind::rar), "Архивы RAR");
    EXPECT_EQ(title(DefaultFileKind::zip), "Архивы ZIP");
    EXPECT_EQ(mimeType(DefaultFileKind::rar), "application/vnd.rar");
    EXPECT_EQ(mimeType(DefaultFileKind::zip), "application/zip");
}

TEST_F(DefaultFileHandlingTest, CurrentHandlerReadsTheDesktopIdAndItsName)
{
    // The entry tests three rules at once: the Russian name wins over the plain one, "\s" in a
    // value stands for a space, and the `Name` of another group is ignored. The result is
    // "Менеджер архивов".
    dir.write("system/org.gnome.FileRoller.desktop",
              "[Desktop Entry]\nName=Archive Manager\nName[ru]=Менеджер\\sархивов\n[Desktop Action x]\nName=Other\n");
    struct Case {
        std::string answer;
        DefaultHandlerState expected;
    } cases[] = {
        {"", {false, std::nullopt}},
        {"\n", {false, std::nullopt}},
        {"org.gnome.FileRoller.desktop\n", {false, "Менеджер архивов"}},
        {"Quor.desktop\n", {true, "Quor"}}, // another copy of Quor: the id compared ignoring case
        {"ark.desktop\n", {false, "ark"}},  // no entry found: the id without ".desktop"
        {"weird\n", {false, "weird"}},
        {"../../etc/passwd\n", {false, "../../etc/passwd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // A new object for each case, so no answer can carry over from the case before. The last
        // case shows that an answer with a path in it comes back as plain text.
        EXPECT_EQ(handling(output(c.answer)).currentHandler(DefaultFileKind::zip), c.expected);
    }
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].program, "xdg-mime");
    EXPECT_EQ(calls[0].arguments, (std::vector<std::string>{"query", "default", "application/zip"}));
}

TEST_F(DefaultFileHandlingTest, ToolFailuresGiveNoHandlerAndGoToTheToolsLog)
{
    std::vector<platform::LogRecord> records;
    // The sink writes into the local `records` by reference, hence the empty sink set further
    // down.
    platform::setLogCaptureSink([&](const platform::LogRecord& r) { records.push_back(r); });
    // A default `CommandResult` stands for a program that did not start. `makeDefaultHandler`
    // below reports the same result as a missing xdg-mime.
    EXPECT_EQ(handling(CommandResult{}).currentHandler(DefaultFileKind::dicom), DefaultHandlerState{});
    // The output names a handler, but exit code 4 makes it void: the code is looked at before the
    // text.
    EXPECT_EQ(handling(CommandResult{true, true, 4, "quor.desktop", "boom"}).currentHandler(DefaultFileKind::dicom),
              DefaultHandlerState{});

    auto missing = handling(CommandResult{}).makeDefaultHandler(DefaultFileKind::rar);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(),
              "Не найдена программа xdg-mime. Установите пакет xdg-utils и повторите попытку.");
    auto failed = handling(CommandResult{true, true, 3, {}, "no"}).makeDefaultHandler(DefaultFileKind::rar);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(),
              "Не удалось назначить Quor программой по умолчанию: xdg-mime завершилась с кодом 3.");
    platform::setLogCaptureSink({});
    // Two failed queries and two failed assignments, one record each.
    ASSERT_EQ(records.size(), 4u);
    for (const auto& record : records)
        EXPECT_EQ(record.category, "tools");
}

TEST_F(DefaultFileHandlingTest, MakeDefaultWritesTheDesktopEntryAndSetsEveryMimeType)
{
    ASSERT_TRUE(handling(output("")).makeDefaultHandler(DefaultFileKind::rar));
    ASSERT_EQ(calls.size(), 1u);
    // Both RAR types go into a single xdg-mime call, after the name of the entry they are to open
    // with.
    EXPECT_EQ(calls[0].arguments,
              (std::vector<std::string>{"default", "quor.desktop", "application/vnd.rar", "application/x-rar"}));
    // Nothing in this test creates the "user" folder, so writing the entry has to create it.
    const std::string entry = quor::test::TempDir::read(dir / "user" / "quor.desktop");
    EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos);
    // The program path is quoted and its "$" escaped, so no launcher expands it.
    EXPECT_NE(entry.find("Exec=\"/opt/Quor \\\\$1/bin/quor\" %F\n"), std::string::npos) << entry;
    // The entry lists the types of all three kinds though only RAR was asked for. The kind limits
    // what xdg-mime is told to assign, not what the entry declares.
    EXPECT_NE(entry.find("MimeType=application/dicom;application/vnd.rar;application/x-rar;application/zip;\n"),
              std::string::npos);

    fs::remove_all(dir / "user");
    // A plain file in the folder's place makes writing the entry fail even for root, whom missing
    // permissions would not stop.
    dir.write("user", "a file where the folder should be");
    auto blocked = handling(output("")).makeDefaultHandler(DefaultFileKind::zip);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().kind, DefaultHandlerError::Kind::desktopEntryFailed);
    // The one call is still that of the first, successful assignment.
    EXPECT_EQ(calls.size(), 1u); // xdg-mime is not asked without the entry
}

// The real xdg-mime in its generic mode, inside a private XDG home.
TEST_F(DefaultFileHandlingTest, RealXdgMimeRoundTrip)
{
    // Only whether the program started matters here, not its exit code. The skip comes before the
    // environment is touched.
    if (!runCommand("xdg-mime", {"--version"}).started)
        GTEST_SKIP() << "xdg-mime is not installed";
    const fs::path home = dir / "home";
    // Names each variable that is set or unset below. One added there has to be added here too, or
    // its change would leak into the tests that follow in this process.
    const EnvironmentGuard guard({"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP",
                                  "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"});
    fs::create_directories(home / ".config");
    fs::create_directories(home / ".local/share/applications");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (home / ".local/share").c_str(), 1);
    ::unsetenv("XDG_CURRENT_DESKTOP");
    ::unsetenv("DESKTOP_SESSION");
    ::unsetenv("KDE_FULL_SESSION"); // the generic mode: no desktop's own tool
    ::unsetenv("GNOME_DESKTOP_SESSION_ID");

    DefaultFileHandling::Environment environment;
    environment.run = [](const std::string& program, const std::vector<std::string>& arguments) {
        return runCommand(program, arguments);
    };
    environment.applicationFolders = {home / ".local/share/applications"};
    environment.executable = "/usr/bin/quor";
    DefaultFileHandling real(environment);
    // The private home is still empty, so a handler found here would mean that the user's real
    // settings were read.
    EXPECT_EQ(real.currentHandler(DefaultFileKind::dicom), DefaultHandlerState{});
    ASSERT_TRUE(real.makeDefaultHandler(DefaultFileKind::dicom));
    EXPECT_EQ(real.currentHandler(DefaultFileKind::dicom), (DefaultHandlerState{true, "Quor"}));
    // Looks into the file that xdg-mime itself wrote, so the check does not rest on
    // `currentHandler` alone.
    EXPECT_NE(quor::test::TempDir::read(home / ".config/mimeapps.list").find("application/dicom=quor.desktop"),
              std::string::npos);
}

} // namespace
} // namespace quor::library
