// SPDX-License-Identifier: LicenseRef-Quor
#include "platform/AppPaths.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

namespace quor::platform {
namespace {

// Sets environment variables for one test and restores them afterwards.
class ScopedEnvironment {
public:
    // Remembers the present value, then overwrites it. Each call adds its own entry, so a variable
    // may be changed several times in one test.
    void set(const char* name, const std::string& value)
    {
        const char* old = std::getenv(name);
        // The value is copied before the change below because setenv may invalidate the pointer
        // getenv returned. Nothing is stored for a variable that was unset, which keeps it apart
        // from one set to an empty string.
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }
    void unset(const char* name)
    {
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        // Newest first, so a variable changed twice ends at its first saved value. XDG_CACHE_HOME
        // below is unset and then set: going forwards would restore the session's value and then
        // unset it again.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first, it->second->c_str(), 1);
            else
                ::unsetenv(it->first);
        }
    }

private:
    // The names are kept as bare pointers, so they must outlive this object; the tests pass string
    // literals.
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

TEST(AppPathsTest, FoldersFollowTheXdgVariables)
{
    quor::test::TempDir home;
    // Declared after the folder, so it is destroyed first and HOME is restored before the folder
    // object goes.
    ScopedEnvironment env;
    env.set("HOME", home.path().string());
    // Values from the session running the tests would otherwise replace the defaults under HOME
    // that are expected here.
    env.unset("XDG_CONFIG_HOME");
    env.unset("XDG_DATA_HOME");
    env.unset("XDG_CACHE_HOME");
    EXPECT_EQ(AppPaths::studyLibraryFolder(), home.path() / "Documents" / "quorviewer");
    EXPECT_EQ(AppPaths::applicationSupportFolder(), home.path() / ".local/share/Marbelquist2");
    EXPECT_EQ(AppPaths::importsFolder(), home.path() / ".cache/Marbelquist2/imports");

    env.set("XDG_CACHE_HOME", (home.path() / "cache").string());
    // The XDG rules accept absolute paths only, so this counts as unset and the default under HOME
    // is expected again.
    env.set("XDG_DATA_HOME", "relative/is/ignored");
    EXPECT_EQ(AppPaths::importsFolder(), home.path() / "cache/Marbelquist2/imports");
    EXPECT_EQ(AppPaths::applicationSupportFolder(), home.path() / ".local/share/Marbelquist2");
}

TEST(AppPathsTest, DocumentsComeFromUserDirs)
{
    quor::test::TempDir home;
    ScopedEnvironment env;
    env.set("HOME", home.path().string());
    // With this unset the file is looked for under HOME in .config, where the next line writes it.
    env.unset("XDG_CONFIG_HOME");
    home.write(".config/user-dirs.dirs", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Рабочий стол\"\n"
                                         "XDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n");
    EXPECT_EQ(AppPaths::documentsFolder(), home.path() / "Документы");
    EXPECT_EQ(AppPaths::studyLibraryFolder(), home.path() / "Документы" / "quorviewer");

    // A pipe, or a link to an endless device, in the file's place is not read.
    std::filesystem::remove(home / ".config/user-dirs.dirs");
    // Reading this to its end would never finish. The folder expected is the default one, as if
    // there were no file.
    std::filesystem::create_symlink("/dev/zero", home / ".config/user-dirs.dirs");
    EXPECT_EQ(AppPaths::documentsFolder(), home.path() / "Documents");
    std::filesystem::remove(home / ".config/user-dirs.dirs");
    // A plain open for reading would wait here for a writer that never comes.
    ASSERT_EQ(::mkfifo((home / ".config/user-dirs.dirs").c_str(), 0600), 0);
    EXPECT_EQ(AppPaths::documentsFolder(), home.path() / "Documents");
}

TEST(AppPathsTest, UserDirsTextIsParsedLineByLine)
{
    const std::optional<std::filesystem::path> home = "/home/u";
    // The first line with a usable value wins: a relative path is passed over for a later line,
    // while a key after a space does not count. The explicit length 22 is 18 characters of key and
    // equals sign plus four of value, so the zero byte stays in the text instead of ending it.
    const struct {
        std::string text;
        std::optional<std::filesystem::path> expected;
    } cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"", "/home/u/Docs"},
        {"XDG_DOCUMENTS_DIR=/abs/Docs\nXDG_DOCUMENTS_DIR=/second", "/abs/Docs"},
        {"XDG_DOCUMENTS_DIR=\"relative\"\nXDG_DOCUMENTS_DIR=\"/later\"", "/later"},
        {" XDG_DOCUMENTS_DIR=/indented", std::nullopt},
        {"XDG_DOCUMENTS_DIR=\"", std::nullopt},
        {std::string("XDG_DOCUMENTS_DIR=/a\0b", 22), std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppPaths::documentsFromUserDirs(c.text, home), c.expected) << c.text;
    // Without a home folder $HOME cannot be replaced, so the line gives no path.
    EXPECT_EQ(AppPaths::documentsFromUserDirs("XDG_DOCUMENTS_DIR=$HOME/x", std::nullopt), std::nullopt);
}

} // namespace
} // namespace quor::platform
