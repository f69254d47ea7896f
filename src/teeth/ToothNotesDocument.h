// SPDX-License-Identifier: LicenseRef-Quor
// The notes of one series: one shared document per notes file, saved on every change.
#pragma once

#include "teeth/ToothLabel.h"
#include "teeth/ToothNote.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quor::teeth {

class FindingsStore;

/// Why the notes of a series could not be opened or removed; `detail` is for the log.
struct ToothNotesError {
    enum class Kind {
        noLocation,   ///< the series has no findings folder or no usable key
        readFailed,   ///< the file exists but cannot be read
        decodeFailed, ///< the file is not a valid notes file (it is left untouched)
        removeFailed, ///< the file could not be removed
    };
    Kind kind = Kind::readFailed;
    std::string detail;

    std::string message() const;
};

/// The notes of one series, shared by every view of it: `shared` gives the one live
/// document of a notes file ("<series key>.notes.json" beside the findings file), the
/// table holding documents only weakly, so a document lives while someone holds it
/// and the next opening after that reads the file anew. Each change is written whole
/// at once (atomically, no backup), merged into the notes another running copy stored
/// meanwhile (`ToothNotesFile::write`); a failed write keeps the notes in memory and posts
/// "Не удалось сохранить заметки к зубам. Проверьте доступ к диску." once until a
/// write succeeds. A file that cannot be read or decoded opens no document and is never
/// overwritten. Main thread only.
class ToothNotesDocument : public std::enable_shared_from_this<ToothNotesDocument> {
public:
    using Observer = std::function<void()>;
    /// Writes the file's bytes on the calling thread; false on failure.
    using Writer = std::function<bool(const std::filesystem::path&, const std::string&)>;
    /// Called on the main thread with the outcome of a write.
    using Written = std::function<void(bool written)>;
    /// Writes the file's bytes now or later (a background writer, `ToothNotesWriter`)
    /// and answers through `written`. Until the answer the document keeps its save state.
    using BackgroundWriter = std::function<void(const std::filesystem::path&, std::string, Written)>;

    static constexpr const char* saveFailedMessage = "Не удалось сохранить заметки к зубам. Проверьте доступ к диску.";

    /// The series' document, opened from its file (no file: no notes) unless a live
    /// one exists.
    static std::expected<std::shared_ptr<ToothNotesDocument>, ToothNotesError> shared(const std::string& seriesUID,
                                                                                       FindingsStore& store);
    /// Reads a notes file into a new document that no table knows.
    static std::expected<std::shared_ptr<ToothNotesDocument>, ToothNotesError> load(std::filesystem::path url);
    /// Removes the series' notes file (a missing file is no failure) and retires a live
    /// document of it: it loses its notes and never writes again.
    static std::expected<void, ToothNotesError> remove(const std::string& seriesUID, FindingsStore& store);
    /// The notes file of a series' findings file.
    static std::filesystem::path notesURL(const std::filesystem::path& findingsURL);

    const std::filesystem::path& url() const { return m_url; }
    bool isRemoved() const { return m_removed; }
    const std::vector<ToothNote>& notes() const { return m_notes; }
    bool saveError() const { return m_saveError; }

    /// The first note linked to the label `labelID`.
    const ToothNote* note(const core::Uuid& labelID) const;
    /// Writes every note; see the class comment for failures.
    void save();

    /// Sets the text of `label`'s note: a new note for a non-empty text (taking over the
    /// id, and with an unchanged centroid the pinned view, of `cleared` when that was this
    /// tooth's note and its id is free), the text replaced, or the note removed for an
    /// empty text.
    void upsert(const std::string& text, const ToothLabel& label, const std::optional<ToothNote>& cleared);
    /// Pins `slice` to the note `noteID` (none unpins); writes even when unchanged.
    void setSlice(const std::optional<ToothNoteSlice>& slice, const core::Uuid& noteID);
    /// Gives the orphan `noteID` to `label` when the tooth has no note; the pinned view
    /// goes when the tooth's number or centre differs from the note's.
    void attach(const core::Uuid& noteID, const ToothLabel& label);
    /// Re-links every note to `labels`: by label id first, else by FDI number and exact
    /// centre when exactly one label and one note match; the rest become orphans.
    void reconcile(const std::vector<ToothLabel>& labels);

    /// Called after every change of `notes` or `saveError`.
    int addObserver(Observer observer);
    void removeObserver(int token);
    /// Replaces how the file is written (the default writes at once on the main thread).
    void setWriter(Writer writer);
    void setWriter(BackgroundWriter writer) { m_writer = std::move(writer); }

private:
    explicit ToothNotesDocument(std::filesystem::path url) : m_url(std::move(url)) {}
    void setNotes(std::vector<ToothNote> notes);
    void setSaveError(bool failed);
    void notify();
    void writeFinished(bool written);
    ToothNote* findByID(const core::Uuid& id);

    std::filesystem::path m_url;
    bool m_removed = false;
    std::vector<ToothNote> m_notes;
    bool m_saveError = false;
    std::vector<std::pair<int, Observer>> m_observers;
    int m_nextToken = 1;
    BackgroundWriter m_writer;
};

} // namespace quor::teeth
