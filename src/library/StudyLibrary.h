// SPDX-License-Identifier: LicenseRef-Quor
// The internal study library: copies of opened studies under Documents/"quorviewer".
#pragma once

#include "dicom/DicomPatient.h"
#include "library/PatientIdentifier.h"
#include "library/StudyLibraryDeletionError.h"
#include "library/StudyManifest.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quor::library {

/// Owns the library folder: library / patient folder / study folder, each study
/// folder holding "study.json" (`StudyManifest`) beside the copied files; the
/// first copy of a study lies flat, series added later get "series_..." folders.
/// The folder tree and the manifests are the whole state.
///
/// Copies are crash-safe: files go into a hidden sibling folder that is renamed
/// into place only when every file and the manifest are written and flushed to
/// disk together (one flush of the file system, not one per file), so a study (or
/// a batch of added series) appears whole or not at all, and a failure leaves the
/// library as it was. Studies are keyed by UID: a folder name that another study
/// already uses gets " (2)", " (3)", ... The scan library ("Scans") shares the
/// folder and is never touched.
///
/// Thread-safety: the object is immutable; `runArchiveJobs` may run on any
/// thread, the tree-reading and tree-building functions on the main thread.
class StudyLibrary {
public:
    /// The scan library's folder inside the library folder.
    static constexpr const char* scanLibraryFolderName = "Scans";
    /// Prefix of the hidden folders that copies are made in.
    static constexpr const char* partialFolderPrefix = ".quor-partial-";

    /// One study to copy; holds only paths, text and numbers.
    struct ArchiveJob {
        struct SeriesFiles {
            std::string uid;
            std::vector<std::filesystem::path> files; ///< without files an earlier series listed
        };
        std::filesystem::path dir; ///< library / patient folder / study folder (the first choice)
        StudyManifest manifest;    ///< the study as scanned
        std::vector<SeriesFiles> series;
    };

    /// The library at platform::AppPaths::studyLibraryFolder().
    static const StudyLibrary& shared();

    explicit StudyLibrary(std::filesystem::path root);

    /// The library folder, created when missing (a failure is ignored).
    std::filesystem::path rootURL() const;
    /// True for the library folder and anything below it (paths normalised
    /// lexically, links not resolved).
    bool isInsideLibrary(const std::filesystem::path& url) const;

    /// Copies the studies of `patients` into the library on a background thread
    /// (one copy at a time, at low priority) and calls `done` on the main thread
    /// when all are finished; each failing study posts its sentence as
    /// "QuorPersistenceFailure" first. Nothing is copied when `scannedFolder` lies
    /// inside the library. The tree is not changed, and the patients are held until
    /// the copy ends (their files may keep the work folders it reads). Needs a
    /// running Qt event loop.
    void archive(const std::vector<dicom::DicomPatientPtr>& patients, const std::filesystem::path& scannedFolder,
                 std::function<void()> done) const;
    /// The same, on the calling thread; returns the sentence of each failing study.
    std::vector<std::string> archiveNow(const std::vector<dicom::DicomPatientPtr>& patients,
                                        const std::filesystem::path& scannedFolder) const;

    /// The library folder that holds the copy of `study` of `patient`: the folder
    /// its copy went to (or an alternative name of it) whose card names the study's
    /// UID; none while no copy of it has been published.
    std::optional<std::filesystem::path> copiedStudyFolder(const dicom::DicomPatient& patient,
                                                           const dicom::DicomStudy& study) const;

    static std::vector<ArchiveJob> makeArchiveJobs(const std::vector<dicom::DicomPatientPtr>& patients,
                                                   const std::filesystem::path& libraryFolder);
    /// Runs the jobs in order; returns the user sentence of each job that failed.
    std::vector<std::string> runArchiveJobs(const std::vector<ArchiveJob>& jobs) const;

    /// The patients described by the manifests below the library folder (or
    /// `folder`), stub series without files; patients in the order of their first
    /// study, studies in folder-name order.
    std::vector<dicom::DicomPatientPtr> loadStudies() const;
    std::vector<dicom::DicomPatientPtr> loadStudies(const std::filesystem::path& folder) const;

    /// Gives a study folder whose card was set aside as damaged (none readable, no
    /// backup) a fresh card made from `scanned`, the scan of that folder, when it
    /// found one study whose files all lie in it. True when a card was written.
    bool restoreCard(const std::filesystem::path& studyFolder, const std::vector<dicom::DicomPatientPtr>& scanned) const;

    /// Sets the modification time of the folder's "study.json" to now (the
    /// study's last-opened time); a failure is ignored.
    static void markOpened(const std::filesystem::path& studyFolder);

    /// Removes one study folder after checking, with links resolved, that it lies
    /// inside `libraryFolder`, is not the library itself nor in the scan library,
    /// and holds "study.json". The folder is renamed aside before it is removed, so a
    /// removal stopped half-way never leaves part of a study listed.
    static std::expected<void, StudyLibraryDeletionError> deleteStudyFolder(const std::filesystem::path& studyFolder,
                                                                           const std::filesystem::path& libraryFolder);

    /// Removes every study folder that `loadStudies` lists (a folder with its
    /// card, links not followed), then patient folders that this left empty.
    /// The scan library, copies in progress and any other file stay. A folder that cannot be removed is skipped and the rest are
    /// still removed; the error then counts the folders left behind.
    std::expected<void, StudyLibraryDeletionError> deleteAllStudies() const;

    /// The description of the one series a study listed without its card has until it is opened.
    static constexpr const char* damagedCardDescription =
        "Карточка исследования повреждена — откройте его, чтобы восстановить";
    /// The sentence of a copy that failed and left the library unchanged.
    static constexpr const char* copyFailedMessage =
        "Не удалось скопировать исследование в библиотеку. Проверьте свободное место и доступ к диску. "
        "Библиотека осталась без изменений.";
    /// The sentence of a copy whose files stayed in place but whose card could not be written.
    static constexpr const char* manifestFailedMessage =
        "Исследование скопировано, но не удалось записать его карточку в библиотеку. Проверьте свободное место.";

private:
    /// The listing of `loadStudies`, on one walk of the folder tree; `clearAbandoned`
    /// also removes on that walk the partial folders killed copies left.
    static std::vector<dicom::DicomPatientPtr> listStudies(const std::filesystem::path& folder, bool clearAbandoned);

    std::filesystem::path m_root;
};

} // namespace quor::library
