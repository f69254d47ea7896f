// SPDX-License-Identifier: LicenseRef-Quor
// What every annotation file held before its first write of this run, and putting it back.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quor::planning {

/// Copies `file` to its name with ".backup" appended before it is overwritten. The copy
/// goes to a temporary file of its own first (unique, flushed) and is renamed over the
/// old backup only when complete, so a failed copy leaves the older backup whole and two
/// writers never meet in one temporary. No file: nothing happens. Returns the reason
/// on failure.
std::optional<std::string> backupBeforeOverwrite(const std::filesystem::path& file);

/// For each series whose annotation file was written in this run: the bytes the file
/// had before that first write, none when there was no file, or "unrestorable" when the
/// file existed but could not be read (its changes cannot be taken back and the quit
/// question says so). At quit the user keeps the changes or has every file put back
/// (the file as it stood goes to its ".discarded" copy). Main thread only.
class SessionSnapshot {
public:
    using FileLocator = std::function<std::optional<std::filesystem::path>(const std::string& seriesUID)>;

    struct Entry {
        enum class State { bytes, none, unrestorable };
        State state = State::none;
        std::string bytes;
    };

    explicit SessionSnapshot(FileLocator fileURL) : m_fileURL(std::move(fileURL)) {}
    /// The instance the annotation store of the application uses.
    static SessionSnapshot& shared();

    /// Records the series' file before its first write of the run (once per series).
    void captureIfNeeded(const std::string& seriesUID);
    /// Puts every recorded file back and empties the record. Returns one sentence per
    /// series that could not be put back, to be shown before the program quits.
    std::vector<std::string> discardChanges();
    /// The quit choice "Сохранить": the files stay as written.
    void keepChanges() { m_snapshots.clear(); }
    /// The series' files were removed: a later discard must not bring them back.
    void forget(const std::string& seriesUID) { m_snapshots.erase(seriesUID); }

    const std::map<std::string, Entry>& snapshots() const { return m_snapshots; }
    std::size_t unrestorableCount() const;
    /// How many of the recorded series hold other markup now than before their first
    /// write of the run: a change taken back by undo leaves a file rewritten but its
    /// markup as it was, and quitting then has nothing to keep or put back. The save's
    /// stamp and the volume's fingerprint are no markup; a file that cannot be read or
    /// understood, on either side, counts as changed.
    std::size_t changedCount() const;

    /// The informative text of "Сохранить изменения?" for `count` written series, of
    /// which `unrestorable` cannot be put back.
    static std::string quitPrompt(long long count, long long unrestorable = 0);

private:
    FileLocator m_fileURL;
    std::map<std::string, Entry> m_snapshots;
};

} // namespace quor::planning
