// SPDX-License-Identifier: LicenseRef-Quor
#include "library/StudyLibrary.h"

#include "core/FreeHeap.h"
#include "core/Text.h"
#include "desktop/BackgroundTask.h"
#include "core/Uuid.h"
#include "library/FolderName.h"
#include "library/PersistenceFailure.h"
#include "platform/AppPaths.h"
#include "platform/FolderLock.h"
#include "platform/Log.h"
#include "platform/StagingFolder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <unistd.h>

namespace quor::library {

namespace fs = std::filesystem;

namespace {

constexpr const char* copyLockName = ".quor-copy.lock";
constexpr int maxDepth = 7;
constexpr int maxFolderAlternatives = 100;
constexpr std::size_t maxFolderComponentBytes = 255;

const platform::Logger& log()
{
    return platform::Log::tools();
}

// "%05lld_<name>", the name shortened when the whole would not fit one component.
std::string copiedFileName(std::size_t index, const fs::path& source)
{
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%05lld_", static_cast<long long>(index));
    const std::string name = source.filename().string();
    return prefix + std::string(core::truncateUtf8(name, maxFolderComponentBytes - std::char_traits<char>::length(prefix)));
}

// Puts everything written below `folder` on disk in one go (the whole file
// system, so the files' data and their folder entries together), so the rename
// that publishes a copy never shows files whose content a power cut could still
// lose. One flush instead of one per file: per-file flushes each wait for the
// journal and made the copy many times slower than the bytes it moves.
bool flushFileSystemOf(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
}

bool copyFiles(const std::vector<fs::path>& sources, const fs::path& destination)
{
    std::error_code ec;
    fs::create_directories(destination, ec);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const fs::path target = destination / copiedFileName(i, sources[i]);
        if (fs::exists(fs::symlink_status(target, ec)))
            continue;
        fs::copy_file(sources[i], target, fs::copy_options::none, ec);
        if (ec) {
            log().error("library copy failed: " + platform::privateValue(sources[i].string()) + ": " + ec.message());
            return false;
        }
    }
    return true;
}

// Copies are assembled in ".quor-partial-<UUID>" folders of the patient folder, held
// by a lock file inside rather than by a lock on the folder itself, because that file
// is what another running copy reads, an older build too: its own live copies hold
// only the file, and it takes a partial folder without one for abandoned once the
// folder has stood ten minutes unchanged. Deletions rename a study aside under the
// same prefix with no lock at all; the grace time clears those, and the folders a
// clean-up killed midway left without their lock file.
constexpr platform::StagingRule partialFolderRule{.prefix = StudyLibrary::partialFolderPrefix,
                                                  .lockFileName = copyLockName,
                                                  .missingLockGrace = std::chrono::minutes(10)};

std::optional<platform::StagingFolder> makePartialFolder(const fs::path& parent)
{
    std::error_code ec;
    fs::create_directories(parent, ec);
    auto made = platform::StagingFolder::make(parent, partialFolderRule);
    if (!made)
        return std::nullopt;
    return std::move(*made);
}

void removeAbandonedPartials(const fs::path& folder)
{
    platform::StagingFolder::removeAbandoned(folder, partialFolderRule);
}

std::string normalisedAbsolute(const fs::path& path)
{
    std::error_code ec;
    const fs::path absolute = path.is_absolute() ? path : fs::absolute(path, ec);
    std::string text = absolute.lexically_normal().native();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

bool isSameOrBelow(const std::string& candidate, const std::string& root)
{
    if (candidate == root)
        return true;
    return candidate.size() > root.size() && candidate.starts_with(root) && (root == "/" || candidate[root.size()] == '/');
}

/// Where a study's copy goes among `dir` and its numbered alternatives ("… (2)", …): the
/// folder whose card names the study (`stored` set), or else the first free name. A folder
/// of the same name may hold another study (same date and UID ending) or an unfinished
/// copy; neither is mixed with this one. None when all the names are taken.
struct StudyFolderSlot {
    fs::path path;
    std::optional<StudyManifest> stored;
};

std::optional<StudyFolderSlot> studyFolderSlot(const fs::path& dir, const std::string& studyUID)
{
    const fs::path patientFolder = dir.parent_path();
    const std::string base = dir.filename().string();
    std::error_code ec;
    for (int n = 1; n <= maxFolderAlternatives; ++n) {
        fs::path candidate = n == 1 ? dir : patientFolder / (base + " (" + std::to_string(n) + ")");
        const auto status = fs::symlink_status(candidate, ec);
        if (status.type() == fs::file_type::not_found)
            return StudyFolderSlot{std::move(candidate), std::nullopt};
        if (!fs::is_directory(status))
            continue;
        if (auto stored = StudyManifest::read(candidate); stored && stored->studyUID == studyUID)
            return StudyFolderSlot{std::move(candidate), std::move(stored)};
    }
    return std::nullopt;
}

enum class JobOutcome { done, failed, failedKeepingFiles, retry };

class JobRunner {
public:
    explicit JobRunner(const StudyLibrary::ArchiveJob& job) : m_job(job), m_patientFolder(job.dir.parent_path()) {}

    JobOutcome run()
    {
        std::error_code ec;
        fs::create_directories(m_patientFolder, ec);
        removeAbandonedPartials(m_patientFolder);
        const std::optional<StudyFolderSlot> slot = studyFolderSlot(m_job.dir, m_job.manifest.studyUID);
        if (!slot) {
            log().error("library copy: no free study folder name");
            return JobOutcome::failed;
        }
        return slot->stored ? addSeries(slot->path, *slot->stored) : addNewStudy(slot->path);
    }

private:
    JobOutcome addNewStudy(const fs::path& target)
    {
        auto partial = makePartialFolder(m_patientFolder);
        if (!partial)
            return JobOutcome::failed;
        std::vector<fs::path> files;
        for (const auto& series : m_job.series)
            files.insert(files.end(), series.files.begin(), series.files.end());
        if (!copyFiles(files, partial->path()))
            return JobOutcome::failed;
        if (auto written = m_job.manifest.write(partial->path()); !written) {
            log().error("library copy: cannot write the study card: " + platform::privateValue(written.error()));
            return JobOutcome::failed;
        }
        if (!flushFileSystemOf(partial->path())) {
            log().error("library copy: cannot flush the copied files");
            return JobOutcome::failed;
        }
        if (partial->publish(target)) {
            std::error_code ec;
            // Another running copy finished the same study first: merge into it.
            return fs::exists(target, ec) ? JobOutcome::retry : JobOutcome::failed;
        }
        return JobOutcome::done;
    }

    // Copies the series the study lacks into a partial folder without a lock, then,
    // holding the study folder's lock, reads the card afresh, moves in only the
    // series still missing and writes the card: two running copies adding series to
    // one study both end up on it, and one that adds a series the other has just
    // added leaves it be.
    JobOutcome addSeries(const fs::path& target, const StudyManifest& seen)
    {
        const std::vector<StudyLibrary::ArchiveJob::SeriesFiles> added = missingSeries(seen, target);
        if (added.empty()) {
            if (const auto lock = platform::FolderLock::acquire(target)) {
                if (const auto stored = StudyManifest::read(target))
                    removeUnlistedSeriesFolders(target, *stored);
            }
            return JobOutcome::done;
        }

        auto partial = makePartialFolder(m_patientFolder);
        if (!partial)
            return JobOutcome::failed;
        for (std::size_t i = 0; i < added.size(); ++i) {
            if (!copyFiles(added[i].files, partial->path() / std::to_string(i)))
                return JobOutcome::failed;
        }
        if (!flushFileSystemOf(partial->path())) {
            log().error("library copy: cannot flush the copied files");
            return JobOutcome::failed;
        }

        const auto lock = platform::FolderLock::acquire(target);
        if (!lock) {
            log().error("library copy: the study folder stays locked");
            return JobOutcome::failed;
        }
        auto stored = StudyManifest::read(target);
        if (!stored || stored->studyUID != m_job.manifest.studyUID)
            return JobOutcome::failed;
        removeUnlistedSeriesFolders(target, *stored);

        std::vector<fs::path> moved;
        auto rollBack = [&] {
            bool clean = true;
            for (const fs::path& folder : moved) {
                std::error_code ec;
                fs::remove_all(folder, ec);
                clean = clean && !ec;
            }
            return clean;
        };
        std::vector<std::string> names;
        for (std::size_t i = 0; i < added.size(); ++i) {
            const bool refill = isShort(*stored, added[i].uid);
            if (isListed(*stored, added[i].uid) && !refill)
                continue;
            const std::string name = freeSeriesFolderName(target, added[i].uid, names);
            names.push_back(name);
            if (partial->moveOut(std::to_string(i), target / name)) {
                rollBack();
                return JobOutcome::failed;
            }
            moved.push_back(target / name);
            if (refill)
                markRefilled(*stored, added[i].uid);
        }
        const bool refilled = stored->readWarning != m_job.manifest.readWarning && !moved.empty() &&
                              std::ranges::none_of(stored->series, [this](const StudyManifest::Series& entry) {
                                  return isShort(entry);
                              });
        if (refilled)
            stored->readWarning = m_job.manifest.readWarning;
        if (stored->mergeSeries(m_job.manifest) == 0 && !refilled && moved.empty())
            return JobOutcome::done;
        if (auto written = stored->write(target); !written) {
            log().error("library copy: cannot write the study card: " + platform::privateValue(written.error()));
            return rollBack() ? JobOutcome::failed : JobOutcome::failedKeepingFiles;
        }
        // The card's write flushed the study folder, and with it the moved series' entries.
        return JobOutcome::done;
    }

    /// The series the card lacks, and those of a copy that lost slices at its first scan
    /// which this scan read whole, with only the files whose names the study folder lacks
    /// (the rest are the same slices; a copy under another name is skipped when read).
    std::vector<StudyLibrary::ArchiveJob::SeriesFiles> missingSeries(const StudyManifest& stored,
                                                                     const fs::path& target) const
    {
        std::vector<StudyLibrary::ArchiveJob::SeriesFiles> missing;
        std::optional<std::set<std::string>> present;
        for (const auto& series : m_job.series) {
            if (!isListed(stored, series.uid)) {
                missing.push_back(series);
                continue;
            }
            if (!isShort(stored, series.uid))
                continue;
            if (!present)
                present = copiedSourceNames(target);
            StudyLibrary::ArchiveJob::SeriesFiles lacking{series.uid, {}};
            for (const fs::path& file : series.files)
                if (!present->contains(file.filename().string()))
                    lacking.files.push_back(file);
            if (!lacking.files.empty())
                missing.push_back(std::move(lacking));
        }
        return missing;
    }

    /// The job's count of files of the series `uid`.
    std::int64_t scannedCount(const std::string& uid) const
    {
        const auto entry = std::ranges::find_if(m_job.manifest.series,
                                                [&uid](const StudyManifest::Series& s) { return s.uid == uid; });
        return entry == m_job.manifest.series.end() ? 0 : entry->sliceCount;
    }

    /// A listed series copied short of slices its scan could not read, which this scan read more of.
    bool isShort(const StudyManifest::Series& entry) const
    {
        return scannedCount(entry.uid) > entry.sliceCount;
    }
    bool isShort(const StudyManifest& stored, const std::string& uid) const
    {
        if (stored.readWarning.empty() || !m_job.manifest.readWarning.empty())
            return false;
        const auto entry =
            std::ranges::find_if(stored.series, [&uid](const StudyManifest::Series& s) { return s.uid == uid; });
        return entry != stored.series.end() && isShort(*entry);
    }
    void markRefilled(StudyManifest& stored, const std::string& uid) const
    {
        for (auto& entry : stored.series)
            if (entry.uid == uid)
                entry.sliceCount = scannedCount(uid);
    }

    /// The source names of the files copied into the study folder and its series folders
    /// (the copies are named "<index>_<source name>").
    static std::set<std::string> copiedSourceNames(const fs::path& target)
    {
        std::set<std::string> names;
        const auto collect = [&names](const fs::path& folder) {
            std::error_code ec;
            for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
                const std::string name = it->path().filename().string();
                const auto underscore = name.find('_');
                std::error_code statusError;
                if (underscore != std::string::npos && it->is_regular_file(statusError))
                    names.insert(name.substr(underscore + 1));
            }
        };
        collect(target);
        std::error_code ec;
        for (fs::directory_iterator it(target, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            std::error_code statusError;
            if (it->path().filename().string().starts_with("series_") && it->is_directory(statusError) &&
                !it->is_symlink(statusError))
                collect(it->path());
        }
        return names;
    }

    static bool isListed(const StudyManifest& manifest, const std::string& uid)
    {
        return std::ranges::any_of(manifest.series, [&](const StudyManifest::Series& entry) { return entry.uid == uid; });
    }

    // A series folder that the card does not list was moved in by a copy that was
    // ended before it could write the card; with the study's lock held no other
    // copy is between those steps, so it is removed. A folder whose name could
    // belong to a listed series (same UID ending) is kept.
    static void removeUnlistedSeriesFolders(const fs::path& target, const StudyManifest& stored)
    {
        std::set<std::string> listedNames;
        for (const auto& entry : stored.series)
            listedNames.insert(seriesFolderName(entry.uid));
        const auto belongsToListed = [&](const std::string& name) {
            return std::ranges::any_of(listedNames, [&](const std::string& listed) {
                return name == listed || name.starts_with(listed + " (");
            });
        };
        std::error_code ec;
        std::vector<fs::path> leftovers;
        for (fs::directory_iterator it(target, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            std::error_code statusError;
            if (name.starts_with("series_") && it->is_directory(statusError) && !it->is_symlink(statusError)
                && !belongsToListed(name))
                leftovers.push_back(it->path());
        }
        for (const fs::path& leftover : leftovers) {
            std::error_code removeError;
            fs::remove_all(leftover, removeError);
        }
    }

    static std::string freeSeriesFolderName(const fs::path& target, const std::string& uid,
                                            const std::vector<std::string>& taken)
    {
        const std::string base = seriesFolderName(uid);
        std::string name = base;
        for (int n = 2;; ++n) {
            std::error_code ec;
            if (!fs::exists(fs::symlink_status(target / name, ec)) && std::ranges::find(taken, name) == taken.end())
                return name;
            name = base + " (" + std::to_string(n) + ")";
        }
    }

    const StudyLibrary::ArchiveJob& m_job;
    fs::path m_patientFolder;
};

QThreadPool& copyPool()
{
    // One copy at a time, in the order they were asked for, at idle priority: it runs
    // while the study just opened is built and drawn, and takes only cores they leave.
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(1);
        created->setThreadPriority(QThread::IdlePriority);
        return created;
    }();
    return *pool;
}

/// Appends the study folders (those holding a card) below `folder`, in name
/// order, links not followed and copies in progress skipped; `folder` itself
/// (the library) is never a study. False when some folder could not be listed in full.
/// With `clearAbandoned`, the partial folders that killed copies and deletions left in
/// the library's top folders (the patient folders, where they are assembled) are
/// removed on the same walk, before those folders' studies are listed.
bool collectManifestFolders(const fs::path& folder, int depth, std::vector<fs::path>& found,
                            bool clearAbandoned = false)
{
    // A top folder is listed even when it holds a card itself: its partials are cleared all the same.
    const bool clearsHere = clearAbandoned && depth == 1;
    const bool isStudy = depth > 0 && StudyManifest::hasCard(folder);
    if (isStudy && !clearsHere) {
        found.push_back(folder);
        return true;
    }
    if (depth > maxDepth)
        return true;
    std::error_code ec;
    std::vector<fs::path> children;
    std::vector<fs::path> partials;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (it->path().filename().string().starts_with(StudyLibrary::partialFolderPrefix)) {
            if (clearsHere)
                partials.push_back(it->path());
            continue;
        }
        std::error_code statusError;
        const auto status = it->symlink_status(statusError);
        if (!statusError && fs::is_directory(status))
            children.push_back(it->path());
    }
    for (const fs::path& partial : partials)
        platform::StagingFolder::removeIfAbandoned(partial, partialFolderRule);
    if (isStudy) {
        found.push_back(folder);
        return true;
    }
    bool complete = !ec;
    std::ranges::sort(children, [](const fs::path& a, const fs::path& b) {
        return a.filename().native() < b.filename().native();
    });
    for (const fs::path& child : children)
        complete = collectManifestFolders(child, depth + 1, found, clearAbandoned) && complete;
    return complete;
}

std::int64_t imageFileCount(const fs::path& studyFolder)
{
    std::int64_t count = 0;
    std::error_code ec;
    for (fs::directory_iterator it(studyFolder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code statusError;
        if (it->is_regular_file(statusError) && !StudyManifest::isManifestFileName(it->path().filename().string()))
            ++count;
    }
    return count;
}

// What the folder tells of a study whose card is damaged beyond repair: the patient
// folder's name, the date the study folder's name begins with, the folder itself as
// the study's key, and one series of the files lying in it, so that the study can be
// opened (which reads its files and writes its card afresh) and is not only listed;
// the series' description says why the study looks as it does.
StudyManifest standInFromFolder(const fs::path& studyFolder)
{
    StudyManifest manifest;
    manifest.patientName = studyFolder.parent_path().filename().string();
    manifest.studyUID = studyFolder.string();
    const std::string name = studyFolder.filename().string();
    if (name.size() > 8 && name[8] == '_'
        && std::all_of(name.begin(), name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; }))
        manifest.studyDate = name.substr(0, 8);
    // The sidebar shows a lone series' description on the study's row.
    manifest.series.push_back(
        {studyFolder.string() + "/", StudyLibrary::damagedCardDescription, "CT", 0, imageFileCount(studyFolder)});
    return manifest;
}

} // namespace

const StudyLibrary& StudyLibrary::shared()
{
    static const StudyLibrary library(platform::AppPaths::studyLibraryFolder());
    return library;
}

StudyLibrary::StudyLibrary(fs::path root) : m_root(std::move(root)) {}

fs::path StudyLibrary::rootURL() const
{
    std::error_code ec;
    fs::create_directories(m_root, ec);
    return m_root;
}

bool StudyLibrary::isInsideLibrary(const fs::path& url) const
{
    return isSameOrBelow(normalisedAbsolute(url), normalisedAbsolute(rootURL()));
}

void StudyLibrary::archive(const std::vector<dicom::DicomPatientPtr>& patients, const fs::path& scannedFolder,
                           std::function<void()> done) const
{
    const fs::path root = rootURL();
    auto finish = [done = std::move(done)](desktop::BackgroundResult<std::vector<std::string>> failures) {
        // A copy that threw is told like a copy that failed.
        if (!failures)
            postPersistenceFailure(failures.error().message());
        for (const std::string& failure : failures.value_or(std::vector<std::string>{}))
            postPersistenceFailure(failure);
        if (done)
            done();
    };
    if (isInsideLibrary(scannedFolder)) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [finish] { finish(std::vector<std::string>{}); }, Qt::QueuedConnection);
        return;
    }
    auto jobs = makeArchiveJobs(patients, root);
    // The copy holds the patients until it ends: their files keep the work
    // folders they were unpacked into, which the copy reads from.
    desktop::runInBackground(
        "study copy", nullptr,
        [library = *this, jobs = std::move(jobs), patients] {
            auto failures = library.runArchiveJobs(jobs);
            // The copy is the last large work of an open: its buffers, freed on the copy
            // threads, go back to the system here, off the main thread.
            core::returnFreeHeap();
            return failures;
        },
        finish, 0,
        &copyPool());
}

std::vector<std::string> StudyLibrary::archiveNow(const std::vector<dicom::DicomPatientPtr>& patients,
                                                  const fs::path& scannedFolder) const
{
    const fs::path root = rootURL();
    if (isInsideLibrary(scannedFolder))
        return {};
    return runArchiveJobs(makeArchiveJobs(patients, root));
}

std::optional<fs::path> StudyLibrary::copiedStudyFolder(const dicom::DicomPatient& patient,
                                                         const dicom::DicomStudy& study) const
{
    const fs::path dir =
        rootURL() / patientFolderName(patient.name(), patient.patientID()) / studyFolderName(study.date(), study.id());
    std::optional<StudyFolderSlot> slot = studyFolderSlot(dir, study.id());
    if (!slot || !slot->stored)
        return std::nullopt;
    return std::move(slot->path);
}

std::vector<StudyLibrary::ArchiveJob> StudyLibrary::makeArchiveJobs(const std::vector<dicom::DicomPatientPtr>& patients,
                                                                    const fs::path& libraryFolder)
{
    std::vector<ArchiveJob> jobs;
    for (const auto& patient : patients) {
        if (!patient)
            continue;
        const std::string patientFolder = patientFolderName(patient->name(), patient->patientID());
        for (const auto& study : patient->studies()) {
            if (!study)
                continue;
            ArchiveJob job;
            job.dir = libraryFolder / patientFolder / studyFolderName(study->date(), study->id());
            job.manifest.patientID = patient->patientID();
            job.manifest.patientName = patient->name();
            job.manifest.studyUID = study->id();
            job.manifest.studyDate = study->date();
            job.manifest.studyDescription = study->description();
            job.manifest.readWarning = study->readWarning();
            std::set<std::string> seen;
            for (const auto& series : study->series()) {
                if (!series)
                    continue;
                ArchiveJob::SeriesFiles files{series->id(), {}};
                for (const auto& file : series->files()) {
                    if (file && seen.insert(file->url().native()).second)
                        files.files.push_back(file->url());
                }
                const auto count = series->files().empty() ? series->stubSliceCount()
                                                           : static_cast<std::int64_t>(series->files().size());
                job.manifest.series.push_back(
                    {series->id(), series->description(), series->modality(), series->seriesNumber(), count});
                job.series.push_back(std::move(files));
            }
            jobs.push_back(std::move(job));
        }
    }
    return jobs;
}

std::vector<std::string> StudyLibrary::runArchiveJobs(const std::vector<ArchiveJob>& jobs) const
{
    std::vector<std::string> failures;
    for (const ArchiveJob& job : jobs) {
        JobOutcome outcome = JobRunner(job).run();
        if (outcome == JobOutcome::retry)
            outcome = JobRunner(job).run();
        switch (outcome) {
        case JobOutcome::done:
            break;
        case JobOutcome::failedKeepingFiles:
            failures.emplace_back(manifestFailedMessage);
            break;
        case JobOutcome::failed:
        case JobOutcome::retry:
            failures.emplace_back(copyFailedMessage);
            break;
        }
    }
    return failures;
}

std::vector<dicom::DicomPatientPtr> StudyLibrary::loadStudies() const
{
    // Copies and deletions assemble and remove studies in partial folders of the
    // patient folders; what killed ones left is cleared on the listing's own walk,
    // not only when the same patient is copied again.
    return listStudies(rootURL(), true);
}

std::vector<dicom::DicomPatientPtr> StudyLibrary::loadStudies(const fs::path& folder) const
{
    return listStudies(folder, false);
}

std::vector<dicom::DicomPatientPtr> StudyLibrary::listStudies(const fs::path& folder, bool clearAbandoned)
{
    std::vector<fs::path> folders;
    collectManifestFolders(folder, 0, folders, clearAbandoned);
    std::vector<dicom::DicomPatientPtr> patients;
    std::map<std::string, dicom::DicomPatientPtr> byIdentifier;
    for (const fs::path& studyFolder : folders) {
        // A card damaged beyond its backup still leaves the study listed (and so
        // deletable) under what its folder names tell.
        const auto manifest = StudyManifest::read(studyFolder).value_or(standInFromFolder(studyFolder));
        std::optional<dicom::DicomStudy::TimePoint> lastOpenedAt;
        std::error_code ec;
        const auto modified = fs::last_write_time(studyFolder / StudyManifest::fileName, ec);
        if (!ec)
            lastOpenedAt = std::chrono::time_point_cast<dicom::DicomStudy::TimePoint::duration>(
                std::chrono::file_clock::to_sys(modified));
        std::vector<dicom::DicomSeriesPtr> series;
        for (const auto& entry : manifest.series)
            series.push_back(std::make_shared<dicom::DicomSeries>(entry.uid, entry.description, entry.modality,
                                                                  entry.seriesNumber, std::vector<dicom::DicomFilePtr>{},
                                                                  entry.sliceCount));
        auto study = std::make_shared<dicom::DicomStudy>(manifest.studyUID, manifest.studyDescription,
                                                         manifest.studyDate, std::move(series), studyFolder,
                                                         lastOpenedAt);
        study->setReadWarning(manifest.readWarning);
        const std::string identifier = patientIdentifier(manifest.patientID, manifest.patientName);
        auto& patient = byIdentifier[identifier];
        if (!patient) {
            patient = std::make_shared<dicom::DicomPatient>(identifier, manifest.patientID, manifest.patientName);
            patients.push_back(patient);
        }
        auto studies = patient->studies();
        studies.push_back(std::move(study));
        patient->setStudies(std::move(studies));
    }
    return patients;
}

bool StudyLibrary::restoreCard(const fs::path& studyFolder, const std::vector<dicom::DicomPatientPtr>& scanned) const
{
    std::error_code ec;
    if (!isInsideLibrary(studyFolder) || normalisedAbsolute(studyFolder) == normalisedAbsolute(rootURL()) ||
        !StudyManifest::hasCard(studyFolder) || fs::exists(studyFolder / StudyManifest::fileName, ec) ||
        StudyManifest::read(studyFolder))
        return false;
    std::vector<ArchiveJob> jobs = makeArchiveJobs(scanned, rootURL());
    // Only a folder that held one study can be given its card back with certainty.
    if (jobs.size() != 1)
        return false;
    for (const auto& series : jobs.front().series) {
        for (const fs::path& file : series.files) {
            if (!isSameOrBelow(normalisedAbsolute(file.parent_path()), normalisedAbsolute(studyFolder)))
                return false;
        }
    }
    if (auto written = jobs.front().manifest.write(studyFolder); !written) {
        log().error("cannot write a restored study card: " + platform::privateValue(written.error()));
        return false;
    }
    return true;
}

void StudyLibrary::markOpened(const fs::path& studyFolder)
{
    std::error_code ec;
    fs::last_write_time(studyFolder / StudyManifest::fileName, fs::file_time_type::clock::now(), ec);
}

std::expected<void, StudyLibraryDeletionError> StudyLibrary::deleteStudyFolder(const fs::path& studyFolder,
                                                                               const fs::path& libraryFolder)
{
    using Kind = StudyLibraryDeletionError::Kind;
    std::error_code ec;
    const fs::path library = fs::weakly_canonical(libraryFolder, ec);
    if (ec)
        return std::unexpected(StudyLibraryDeletionError{Kind::unavailable});
    const fs::path candidate = fs::weakly_canonical(studyFolder, ec);
    if (ec)
        return std::unexpected(StudyLibraryDeletionError{Kind::invalidStudyFolder});
    const std::string libraryPath = normalisedAbsolute(library);
    const std::string candidatePath = normalisedAbsolute(candidate);
    if (candidatePath == libraryPath)
        return std::unexpected(StudyLibraryDeletionError{Kind::libraryRoot});
    if (!isSameOrBelow(candidatePath, libraryPath) ||
        isSameOrBelow(candidatePath, normalisedAbsolute(library / scanLibraryFolderName)))
        return std::unexpected(StudyLibraryDeletionError{Kind::outsideLibrary});
    if (!fs::is_directory(candidate, ec) || !StudyManifest::hasCard(candidate))
        return std::unexpected(StudyLibraryDeletionError{Kind::invalidStudyFolder});
    // Renamed aside first, so the study is gone whole or stays whole: a removal killed
    // half-way leaves only a partial folder, which no listing shows and a later one
    // clears, never a study with some of its slices.
    const fs::path aside =
        candidate.parent_path() / (std::string(partialFolderPrefix) + "deleted-" + core::Uuid::random().toString());
    fs::rename(candidate, aside, ec);
    if (ec) {
        log().error("cannot remove a study folder: " + ec.message());
        return std::unexpected(StudyLibraryDeletionError{Kind::removeFailed});
    }
    // A rename keeps the folder's time; a fresh one tells a clean-up that it is in use.
    fs::last_write_time(aside, fs::file_time_type::clock::now(), ec);
    fs::remove_all(aside, ec);
    if (ec)
        log().error("a removed study left files behind: " + ec.message());
    return {};
}

std::expected<void, StudyLibraryDeletionError> StudyLibrary::deleteAllStudies() const
{
    const fs::path root = rootURL();
    std::vector<fs::path> studies;
    const bool listed = collectManifestFolders(root, 0, studies);
    if (!listed)
        log().error("library clearing: some folders could not be listed");
    // The scan library is listed like any folder but never removed.
    std::erase_if(studies, [&root](const fs::path& study) {
        return *study.lexically_relative(root).begin() == scanLibraryFolderName;
    });

    int failed = 0;
    std::set<fs::path> parents;
    for (const fs::path& study : studies) {
        // Renamed aside first, so a study is gone whole or stays whole: a removal
        // that stops half-way leaves only a partial folder, which no listing shows.
        const fs::path aside =
            study.parent_path() / (std::string(partialFolderPrefix) + "deleted-" + core::Uuid::random().toString());
        std::error_code removeError;
        fs::rename(study, aside, removeError);
        if (removeError) {
            ++failed;
            log().error("library clearing: cannot remove a study folder: " + removeError.message());
            continue;
        }
        fs::remove_all(aside, removeError);
        if (removeError)
            log().error("library clearing: a removed study left files behind: " + removeError.message());
        for (fs::path parent = study.parent_path(); parent != root && parent.has_relative_path();
             parent = parent.parent_path())
            parents.insert(parent);
    }
    // Deepest first, so a patient folder whose only content was emptied goes too.
    for (auto parent = parents.rbegin(); parent != parents.rend(); ++parent) {
        std::error_code emptyError;
        if (fs::is_empty(*parent, emptyError) && !emptyError)
            fs::remove(*parent, emptyError);
    }
    if (failed > 0)
        return std::unexpected(StudyLibraryDeletionError{StudyLibraryDeletionError::Kind::someNotRemoved, failed});
    if (!listed)
        return std::unexpected(StudyLibraryDeletionError{StudyLibraryDeletionError::Kind::unavailable});
    return {};
}

} // namespace quor::library
