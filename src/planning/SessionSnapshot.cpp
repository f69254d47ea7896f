// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/SessionSnapshot.h"

#include "core/JsonStore.h"
#include "planning/FileBytes.h"
#include "planning/MeasurementsStore.h"
#include "planning/StoreFolder.h"
#include "planning/StoredSeriesMeasurements.h"

#include <system_error>

namespace quor::planning {

namespace fs = std::filesystem;

namespace {

/// Copies `from` over `to` through a temporary file of its own (a unique name, locked
/// while it is written, flushed before the rename) in `to`'s folder. Two writers
/// never share a temporary, and the ones a killed writer left are swept by the next
/// copy. The fixed-name temporary of earlier versions is swept too.
std::optional<std::string> copyReplacing(const fs::path& from, const fs::path& to)
{
    // The source is read whole into memory first, so a failed read returns its reason before
    // anything in the folder of `to` is touched.
    const detail::StoreFile source = detail::readStoreFile(from);
    if (source.outcome != detail::StoreFile::Outcome::read)
        return std::string(source.outcome == detail::StoreFile::Outcome::missing ? "no file to copy"
                                                                                  : "the file cannot be read");
    fs::path legacyTemporary = to;
    legacyTemporary += ".tmp";
    std::error_code ignored;
    fs::remove(legacyTemporary, ignored);
    // From here the outcome rests on the atomic write, and its error text becomes the reason. An
    // empty result means success, so callers test for a value to detect failure.
    if (auto written = core::JsonStore::writeAtomically(to, source.bytes); !written)
        return written.error().detail;
    return std::nullopt;
}

/// The markup of an annotation file: the record without what every save stamps on it
/// (the time, the volume's fingerprint) and with a miniscrew plan of no screws dropped,
/// as removing the last screw leaves one.
std::optional<StoredSeriesMeasurements> markupOf(std::string_view bytes)
{
    // The 0 stands in for a missing save time; the time is cleared below in either case. Bytes
    // that do not decode give nothing, which changedCount counts as a difference.
    auto decoded = decodeSeriesMeasurements(bytes, 0);
    if (!decoded)
        return std::nullopt;
    StoredSeriesMeasurements record = std::move(decoded->record);
    record.savedAt = 0;
    record.volumeGeometry.reset();
    if (record.miniscrewPlan && record.miniscrewPlan->screws.empty())
        record.miniscrewPlan.reset();
    return record;
}

// Picks the Russian form that follows "в N": singular for 1, 21 or 101, plural otherwise. 11 ends
// in 1 but takes the plural, so the last two digits are tested first: 111 % 100 = 11 gives the
// plural, while 121 % 100 = 21 falls through and gives the singular.
std::string studiesLocative(long long n)
{
    const long long m = n < 0 ? -n : n;
    if (m % 100 >= 11 && m % 100 <= 14)
        return "исследованиях";
    return m % 10 == 1 ? "исследовании" : "исследованиях";
}

// The form that follows "Для N": 1 and 21 take the singular, 11 and 111 the plural. 2 to 4 are
// plural here as well, because the whole phrase is in the genitive.
std::string studiesGenitive(long long n)
{
    const long long m = n < 0 ? -n : n;
    return m % 10 == 1 && m % 100 != 11 ? "исследования" : "исследований";
}

} // namespace

// A missing file is success, but a failed existence check is reported, since exists() also answers
// false when it could not find out.
std::optional<std::string> backupBeforeOverwrite(const fs::path& file)
{
    std::error_code error;
    if (!fs::exists(file, error))
        return error ? std::optional<std::string>(error.message()) : std::nullopt;
    fs::path backup = file;
    backup += ".backup";
    return copyReplacing(file, backup);
}

SessionSnapshot& SessionSnapshot::shared()
{
    // The store is looked up on each call of the locator, not while this object is being built.
    static SessionSnapshot snapshot(
        [](const std::string& seriesUID) { return MeasurementsStore::shared().fileURL(seriesUID); });
    return snapshot;
}

void SessionSnapshot::captureIfNeeded(const std::string& seriesUID)
{
    // The first capture wins. A later save would otherwise replace the state from before the run
    // with one that already holds this run's changes.
    if (m_snapshots.contains(seriesUID))
        return;
    // With no path nothing is recorded, so the next call for this series tries again.
    const auto file = m_fileURL(seriesUID);
    if (!file)
        return;
    std::error_code error;
    // Absence is recorded only when the check itself worked. After an error the file may well
    // exist, and taking it for absent would make discardChanges delete it; the read below decides
    // instead.
    if (!fs::exists(*file, error) && !error) {
        m_snapshots[seriesUID] = {Entry::State::none, {}};
        return;
    }
    // A file that cannot be read now cannot be put back later either; the write goes
    // on, so remember that this series' changes are final.
    if (auto bytes = detail::readFileBytes(*file))
        m_snapshots[seriesUID] = {Entry::State::bytes, std::move(*bytes)};
    else
        m_snapshots[seriesUID] = {Entry::State::unrestorable, {}};
}

std::vector<std::string> SessionSnapshot::discardChanges()
{
    std::vector<std::string> failures;
    // Series are handled independently: a failure adds its sentence and the loop goes on to the
    // next one.
    for (const auto& [seriesUID, entry] : m_snapshots) {
        const auto file = m_fileURL(seriesUID);
        const std::string failed = "Не удалось вернуть прежнюю разметку серии " + seriesUID + ". ";
        if (!file) {
            failures.push_back(failed + "Папка измерений недоступна.");
            continue;
        }
        if (entry.state == Entry::State::unrestorable) {
            failures.push_back(failed + "Её файл не удалось прочитать при первом сохранении; изменения остались.");
            continue;
        }
        // Held to the end of this pass, so the ".discarded" copy and the restore that follows it
        // happen under one lock.
        const auto lock = lockStoreFolder(file->parent_path()); // another running copy may be saving it
        if (!lock) {
            failures.push_back(failed + "Файл оставлен без изменений.");
            continue;
        }
        std::error_code error;
        // The present file is copied aside before it is replaced or removed. If that copy fails
        // the series is skipped, because going on would destroy the only copy of the user's latest
        // work.
        if (fs::exists(*file, error)) {
            fs::path discarded = *file;
            discarded += ".discarded";
            if (const auto reason = copyReplacing(*file, discarded)) {
                failures.push_back(failed + "Файл оставлен без изменений.");
                continue;
            }
        }
        // Saved bytes are written back exactly as they were read. With no file before the run,
        // putting back means deleting; a file already gone is no error for remove().
        if (entry.state == Entry::State::bytes) {
            if (!core::JsonStore::writeAtomically(*file, entry.bytes))
                failures.push_back(failed + "Файл оставлен без изменений.");
        } else if (fs::remove(*file, error); error) {
            failures.push_back(failed + "Файл оставлен без изменений.");
        }
    }
    // Emptied even when some series failed, so a second call has nothing to do and the returned
    // sentences are the only trace of the failures.
    m_snapshots.clear();
    return failures;
}

std::size_t SessionSnapshot::changedCount() const
{
    std::size_t n = 0;
    for (const auto& [seriesUID, entry] : m_snapshots) {
        // An unrestorable entry gets no path, so it is counted as changed without reading its
        // file.
        const auto file = entry.state == Entry::State::unrestorable ? std::nullopt : m_fileURL(seriesUID);
        const detail::StoreFile now = file ? detail::readStoreFile(*file) : detail::StoreFile{};
        bool same = false;
        if (!file || now.outcome == detail::StoreFile::Outcome::unreadable ||
            now.outcome == detail::StoreFile::Outcome::tooLarge) {
            same = false;
        } else if (now.outcome == detail::StoreFile::Outcome::missing) {
            // A file missing now is unchanged only if it was missing before the first write too.
            same = entry.state == Entry::State::none;
        } else if (entry.state == Entry::State::bytes && entry.bytes == now.bytes) {
            // Equal bytes settle the question without decoding either side.
            same = true;
        } else {
            // The bytes differ, but the save time or fingerprint may be the whole difference, so
            // the markup is compared. A series that had no file is compared with an empty record:
            // adding an implant and undoing it leaves an empty file that counts as unchanged.
            const auto current = markupOf(now.bytes);
            const auto before = entry.state == Entry::State::bytes
                                    ? markupOf(entry.bytes)
                                    : std::optional(StoredSeriesMeasurements::empty(seriesUID, 0));
            same = current && before && *current == *before;
        }
        n += same ? 0 : 1;
    }
    return n;
}

std::size_t SessionSnapshot::unrestorableCount() const
{
    // Counts from the recorded states alone and reads no file, unlike changedCount.
    std::size_t n = 0;
    for (const auto& [seriesUID, entry] : m_snapshots)
        n += entry.state == Entry::State::unrestorable ? 1 : 0;
    return n;
}

std::string SessionSnapshot::quitPrompt(long long count, long long unrestorable)
{
    // Each number is followed by the word form its own helper picks, and the second sentence is
    // added only when `unrestorable` is above zero.
    std::string text = "«Не сохранять» отменит всё, что добавлено или изменено с момента запуска Quor — "
                       "измерения, импланты, минивинты и разметку канала — в " +
                       std::to_string(count) + " " + studiesLocative(count) +
                       ". Изменения уже записаны на диск; «Сохранить» просто оставит их.";
    if (unrestorable > 0)
        text += " Для " + std::to_string(unrestorable) + " " + studiesGenitive(unrestorable) +
                " прежнюю разметку прочитать не удалось: их изменения отменить нельзя.";
    return text;
}

} // namespace quor::planning
