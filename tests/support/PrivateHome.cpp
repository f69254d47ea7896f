// SPDX-License-Identifier: LicenseRef-Quor
// Gives every test process its own HOME and XDG folders, so no test reads or
// writes the user's real library, settings, caches or imports.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Made before main (and before any Qt object reads the paths); removed with
// everything in it when the process ends normally.
class PrivateHome {
public:
    PrivateHome()
    {
        // A child the process starts (a benchmark's program run) shares its parent's home,
        // so what a program keeps between its starts (the GL's compiled shaders) is there
        // on the next start, as in the user's own home.
        if (const char* inherited = std::getenv(inheritedHomeVariable); inherited && fs::is_directory(inherited))
            return;
        const char* temporary = std::getenv("TMPDIR");
        std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp") + "/quor-test-home-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort(); // a test run must never fall back to the real home
        m_root = pattern;
        set("HOME", m_root);
        set("XDG_CONFIG_HOME", m_root / ".config");
        set("XDG_DATA_HOME", m_root / ".local/share");
        set("XDG_CACHE_HOME", m_root / ".cache");
        set("XDG_STATE_HOME", m_root / ".local/state");
        set(inheritedHomeVariable, m_root);
    }
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;
    ~PrivateHome()
    {
        if (m_root.empty())
            return; // the parent's home, removed by the parent
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

private:
    static constexpr const char* inheritedHomeVariable = "QUOR_PRIVATE_HOME";

    static void set(const char* name, const fs::path& value) { ::setenv(name, value.c_str(), 1); }

    fs::path m_root;
};

const PrivateHome privateHome;

} // namespace
