// SPDX-License-Identifier: LicenseRef-Quor
#include "teeth/ToothNotesDocument.h"

#include "core/JsonStore.h"
#include "planning/PersistenceNotices.h"
#include "teeth/SeriesFindings.h"
#include "teeth/ToothNotesFile.h"
#include "teeth/ToothNotesWriter.h"

#include <algorithm>
#include <map>
#include <system_error>

namespace quor::teeth {

namespace fs = std::filesystem;

namespace {

/// The open documents by file, held weakly: an entry never keeps a document alive.
std::map<fs::path, std::weak_ptr<ToothNotesDocument>>& openDocuments()
{
    // Lives as long as the process. The entry of a document that has gone stays behind, expired,
    // until shared() replaces it or remove() erases it.
    static std::map<fs::path, std::weak_ptr<ToothNotesDocument>> table;
    return table;
}

// The result is reported before this returns, so a save() through this writer has updated the
// error state by the time it comes back.
void writeFile(const fs::path& path, const std::string& bytes, const ToothNotesDocument::Written& written)
{
    written(ToothNotesFile::write(path, bytes));
}

std::expected<fs::path, ToothNotesError> notesFileOf(const std::string& seriesUID, FindingsStore& store)
{
    const auto findings = store.fileURL(seriesUID);
    if (!findings)
        return std::unexpected(ToothNotesError{ToothNotesError::Kind::noLocation, "no findings location"});
    return ToothNotesDocument::notesURL(*findings);
}

// Exact, with no tolerance. Notes copy their centre from a label, so an unmoved tooth compares
// equal, while 12.5 against 12.5001 counts as another place.
bool sameCentre(const std::vector<double>& a, const std::vector<double>& b)
{
    return a == b;
}

} // namespace

std::string ToothNotesError::message() const
{
    switch (kind) {
    case Kind::noLocation:
        return "Не удалось найти папку заметок к зубам.";
    case Kind::readFailed:
    case Kind::decodeFailed:
        return "Не удалось прочитать заметки к зубам. Файл не изменён.";
    case Kind::removeFailed:
        return "Не удалось удалить заметки к зубам.";
    }
    return "Не удалось прочитать заметки к зубам. Файл не изменён.";
}

fs::path ToothNotesDocument::notesURL(const fs::path& findingsURL)
{
    fs::path url = findingsURL;
    // Only the last extension goes: "a.b.json" becomes "a.b.notes.json". The += below appends to
    // the file name, where /= would start a new path component.
    url.replace_extension();
    url += ".notes.json";
    return url;
}

// Callers that ask for the same file get one document for as long as somebody holds it, so their
// edits and observers meet there. A failed load is not entered in the table, and the next call
// reads the file again.
std::expected<std::shared_ptr<ToothNotesDocument>, ToothNotesError>
ToothNotesDocument::shared(const std::string& seriesUID, FindingsStore& store)
{
    const auto url = notesFileOf(seriesUID, store);
    if (!url)
        return std::unexpected(url.error());
    auto& table = openDocuments();
    if (const auto found = table.find(*url); found != table.end())
        if (auto live = found->second.lock())
            return live;
    // The last document of this file may have left writes behind: read what they wrote.
    ToothNotesWriter::shared().flush();
    auto document = load(*url);
    if (document)
        table[*url] = *document;
    return document;
}

std::expected<std::shared_ptr<ToothNotesDocument>, ToothNotesError> ToothNotesDocument::load(fs::path url)
{
    const auto bytes = core::JsonStore::readFile(url);
    if (!bytes)
        return std::unexpected(ToothNotesError{ToothNotesError::Kind::readFailed, bytes.error().detail});
    // Has to be held by a shared_ptr from the start, since save() calls weak_from_this() and the
    // result would otherwise be empty.
    std::shared_ptr<ToothNotesDocument> document(new ToothNotesDocument(std::move(url)));
    document->m_writer = writeFile;
    // A successful read without content leaves the list empty and is no error. Content that does
    // not decode returns before the notes are remembered as a base for merging.
    if (*bytes) {
        auto notes = decodeToothNotes(**bytes);
        if (!notes)
            return std::unexpected(ToothNotesError{ToothNotesError::Kind::decodeFailed, notes.error()});
        document->m_notes = std::move(*notes);
    }
    // Another running copy may add notes to the file: the writes merge into them.
    ToothNotesFile::remember(document->m_url, document->m_notes);
    return document;
}

std::expected<void, ToothNotesError> ToothNotesDocument::remove(const std::string& seriesUID, FindingsStore& store)
{
    const auto url = notesFileOf(seriesUID, store);
    if (!url)
        return std::unexpected(url.error());
    auto& table = openDocuments();
    if (const auto found = table.find(*url); found != table.end()) {
        if (auto live = found->second.lock()) {
            // Set before the list is emptied, because setNotes calls the observers: an upsert or
            // save one of them makes must already find the document closed, or the file would be
            // written again.
            live->m_removed = true;
            live->setNotes({});
            live->setSaveError(false);
        }
        table.erase(found);
    }
    // A write still queued or under way would bring the file back.
    ToothNotesWriter::shared().discard(*url);
    ToothNotesFile::forget(*url);
    std::error_code error;
    fs::remove(*url, error);
    // A file that was never written counts as removed. On a real failure the live document is
    // already empty and out of the table.
    if (error && error != std::errc::no_such_file_or_directory)
        return std::unexpected(ToothNotesError{ToothNotesError::Kind::removeFailed, error.message()});
    return {};
}

// An orphan has no link and so never matches. The pointer goes into the current list and is
// invalid after the next change, since setNotes replaces the whole vector.
const ToothNote* ToothNotesDocument::note(const core::Uuid& labelID) const
{
    const auto found = std::ranges::find_if(m_notes, [&](const ToothNote& each) { return each.labelID == labelID; });
    return found == m_notes.end() ? nullptr : &*found;
}

ToothNote* ToothNotesDocument::findByID(const core::Uuid& id)
{
    const auto found = std::ranges::find_if(m_notes, [&](const ToothNote& each) { return each.id == id; });
    return found == m_notes.end() ? nullptr : &*found;
}

void ToothNotesDocument::save()
{
    if (m_removed)
        return;
    const auto bytes = encodeToothNotes(m_notes);
    // Notes that cannot be encoded, or a missing writer, count as a failed write; the edit stays
    // in memory and the file is not touched.
    if (!bytes || !m_writer) {
        writeFinished(false);
        return;
    }
    // The callback holds the document weakly: a write that ends later neither keeps it alive nor
    // reaches one that has gone.
    m_writer(m_url, *bytes, [weak = weak_from_this()](bool written) {
        if (const auto self = weak.lock())
            self->writeFinished(written);
    });
}

void ToothNotesDocument::setWriter(Writer writer)
{
    // An empty function must not be wrapped: the wrapper itself would be callable, pass the check
    // in save() and then throw when called.
    if (!writer) {
        m_writer = nullptr;
        return;
    }
    m_writer = [writer = std::move(writer)](const fs::path& path, const std::string& bytes, const Written& written) {
        written(writer(path, bytes));
    };
}

void ToothNotesDocument::writeFinished(bool written)
{
    // A write that ends after remove() must not raise an error for notes that were deleted on
    // purpose.
    if (m_removed)
        return;
    if (written) {
        setSaveError(false);
        return;
    }
    // The notice is posted only on the change from good to failed, so the flag is tested before it
    // is set. Failure, failure, success, failure gives two notices.
    if (!m_saveError)
        planning::postPersistenceFailure(saveFailedMessage);
    setSaveError(true);
}

// With a note "A" on the label, the text "A" changes nothing, "B" replaces it and an empty text
// deletes the note. Without a note, an empty text does nothing and another text adds one.
void ToothNotesDocument::upsert(const std::string& text, const ToothLabel& label,
                                const std::optional<ToothNote>& cleared)
{
    if (m_removed)
        return;
    const auto existing =
        std::ranges::find_if(m_notes, [&](const ToothNote& each) { return each.labelID == label.id; });
    if (existing != m_notes.end()) {
        if (sameText(existing->text, text))
            return;
        // The edit is made on a copy because setNotes compares it with the current list; changed
        // in place, the two would be equal and no observer would be called.
        std::vector<ToothNote> notes = m_notes;
        const auto index = static_cast<std::size_t>(existing - m_notes.begin());
        if (text.empty())
            notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(index));
        else
            notes[index].text = text;
        setNotes(std::move(notes));
        save();
        return;
    }
    if (text.empty())
        return;
    ToothNote note{core::Uuid::random(), label.id, label.fdi, label.centroidMM, text, std::nullopt};
    // Text typed again after clearing gets the old note's id back, unless a note in the list
    // already uses it. The pinned view returns only if the tooth's centre has not moved.
    if (cleared && cleared->labelID == label.id && !findByID(cleared->id)) {
        note.id = cleared->id;
        if (sameCentre(cleared->centroidMM, label.centroidMM))
            note.slice = cleared->slice;
    }
    std::vector<ToothNote> notes = m_notes;
    notes.push_back(std::move(note));
    setNotes(std::move(notes));
    save();
}

void ToothNotesDocument::setSlice(const std::optional<ToothNoteSlice>& slice, const core::Uuid& noteID)
{
    // Guarantees that the search in the copy below finds the note, so its result can be
    // dereferenced.
    if (!findByID(noteID))
        return;
    std::vector<ToothNote> notes = m_notes;
    std::ranges::find_if(notes, [&](const ToothNote& each) { return each.id == noteID; })->slice = slice;
    setNotes(std::move(notes));
    save();
}

void ToothNotesDocument::attach(const core::Uuid& noteID, const ToothLabel& label)
{
    const auto orphan =
        std::ranges::find_if(m_notes, [&](const ToothNote& each) { return each.id == noteID && !each.labelID; });
    // Only an orphan can be attached, and only to a label without a note, so linking never gives a
    // label a second one.
    if (orphan == m_notes.end() || note(label.id))
        return;
    std::vector<ToothNote> notes = m_notes;
    ToothNote& attached = notes[static_cast<std::size_t>(orphan - m_notes.begin())];
    // Has to come before the number and centre are overwritten below. A view pinned for another
    // number or place is dropped.
    if (attached.fdi != label.fdi || !sameCentre(attached.centroidMM, label.centroidMM))
        attached.slice.reset();
    attached.labelID = label.id;
    attached.fdi = label.fdi;
    attached.centroidMM = label.centroidMM;
    setNotes(std::move(notes));
    save();
}

void ToothNotesDocument::reconcile(const std::vector<ToothLabel>& labels)
{
    const auto labelWithID = [&](const std::optional<core::Uuid>& id) -> const ToothLabel* {
        if (!id)
            return nullptr;
        const auto found = std::ranges::find_if(labels, [&](const ToothLabel& label) { return label.id == *id; });
        return found == labels.end() ? nullptr : &*found;
    };
    // Labels whose notes still hold are collected before the loop, so an orphan early in the list
    // cannot claim a label that belongs to a later note.
    std::vector<core::Uuid> taken;
    for (const ToothNote& each : m_notes)
        if (labelWithID(each.labelID))
            taken.push_back(*each.labelID);

    std::vector<ToothNote> relinked = m_notes;
    for (std::size_t i = 0; i < m_notes.size(); ++i) {
        // Matching reads the old list throughout, so links made earlier in this loop do not change
        // what later notes are compared with.
        const ToothNote& before = m_notes[i];
        ToothNote& after = relinked[i];
        if (const ToothLabel* same = labelWithID(before.labelID)) {
            after.fdi = same->fdi;
            after.centroidMM = same->centroidMM;
            continue;
        }
        // The old label is gone. The note keeps its number, centre and view, so a later call can
        // still find its tooth.
        after.labelID.reset();
        const auto matches = [&](std::int64_t fdi, const std::vector<double>& centre) {
            return fdi == before.fdi && sameCentre(centre, before.centroidMM);
        };
        const ToothLabel* candidate = nullptr;
        std::size_t candidates = 0;
        for (const ToothLabel& label : labels)
            if (matches(label.fdi, label.centroidMM)) {
                candidate = &label;
                ++candidates;
            }
        // The count includes the note itself, so 1 means that no other note claims the same number
        // and centre.
        const auto twins = std::ranges::count_if(
            m_notes, [&](const ToothNote& other) { return matches(other.fdi, other.centroidMM); });
        // Links only a clear match. Two labels, or two notes, with number 11 at the same centre
        // leave the note an orphan. The count is tested first because `candidate` is null when
        // nothing matched.
        if (candidates == 1 && twins == 1 && std::ranges::find(taken, candidate->id) == taken.end()) {
            taken.push_back(candidate->id);
            after.labelID = candidate->id;
            after.fdi = candidate->fdi;
            after.centroidMM = candidate->centroidMM;
        }
    }
    if (relinked == m_notes)
        return;
    setNotes(std::move(relinked));
    save();
}

int ToothNotesDocument::addObserver(Observer observer)
{
    // Tokens count up and are not handed out again after a removal, so an old token cannot remove
    // someone else's observer.
    const int token = m_nextToken++;
    m_observers.emplace_back(token, std::move(observer));
    return token;
}

void ToothNotesDocument::removeObserver(int token)
{
    std::erase_if(m_observers, [token](const auto& entry) { return entry.first == token; });
}

void ToothNotesDocument::setNotes(std::vector<ToothNote> notes)
{
    // Equal lists call nobody. Saving is not done here; the editing methods call save()
    // afterwards, and remove() leaves it out.
    if (notes == m_notes)
        return;
    m_notes = std::move(notes);
    notify();
}

void ToothNotesDocument::setSaveError(bool failed)
{
    if (failed == m_saveError)
        return;
    m_saveError = failed;
    notify();
}

void ToothNotesDocument::notify()
{
    const auto observers = m_observers; // an observer may remove itself
    // The round runs over the copy: an observer added by one of these calls is first called next
    // time, and one removed during the round is still called in it.
    for (const auto& [token, observer] : observers)
        observer();
}

} // namespace quor::teeth
