// SPDX-License-Identifier: LicenseRef-Quor
// Opening what the user chose in the background: resolve it to a folder, scan it, report on the main thread.
#pragma once

#include "dicom/DicomPatient.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace quor::library {

class MainThreadMailbox;

/// Turns a folder, DICOM file, vendor volume or archive into scanned patients:
/// the import pipeline resolves it to a folder, the DICOM loader scans that
/// folder on the global thread pool, and the status texts, parse counts and the
/// outcome come back on the main thread through the caller's `Events`, in the
/// order they happened. The outcome is already in the words the store applies:
/// the preferred series, the warning for a thin or partly read scan, or the
/// sentence of why nothing opened.
///
/// Imports run side by side, each with its own events; none replaces another.
/// Destroying the import (or its owner) abandons the running ones: their scans
/// finish on their worker but report nothing more. Main thread only.
class StudyImport {
public:
    using StatusText = std::function<void(const std::string&)>;
    using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

    /// What one scan of a folder produced, as the loader tells it.
    struct ScanOutcome {
        std::vector<dicom::DicomPatientPtr> patients;
        /// Why nothing could be opened (meaningful when `patients` is empty).
        std::optional<std::string> failureMessage;
        /// Which files of an otherwise good scan could not be read.
        std::optional<std::string> partialReadMessage;
    };

    /// Turns what the user opened into a folder to scan, blocking, on the worker thread that
    /// scans next: the folder or the sentence of why nothing opens; `status` may be called
    /// from any thread.
    using ResolveSourceNow = std::function<std::expected<std::filesystem::path, std::string>(
        const std::filesystem::path&, const StatusText& status)>;
    /// Scans a folder (blocking, worker thread); `status` and `progress` may be called from any thread.
    using ScanFolder =
        std::function<ScanOutcome(const std::filesystem::path&, const StatusText& status, const Progress& progress)>;
    /// The series to build the volume from, of all the scanned series (on the scanning worker).
    using PreferredSeries = std::function<dicom::DicomSeriesPtr(const std::vector<dicom::DicomSeriesPtr>&)>;
    /// Lets go of the folder `ResolveSourceNow` gave for a source when its scan found nothing to open
    /// (worker thread); only a folder made for that source may go.
    using DiscardResolved = std::function<void(const std::filesystem::path& source, const std::filesystem::path& folder)>;

    /// The pipeline and the loader; tests replace them.
    struct Engines {
        /// The folder it gives is scanned on the same worker at once, with no turn through the
        /// main thread (which may be busy painting the loading state) in between.
        ResolveSourceNow resolveSourceNow;
        ScanFolder scanFolder;
        /// Without it the first scanned series is preferred.
        PreferredSeries preferredVolumeSeries;
        /// Optional.
        DiscardResolved discardResolved;
    };

    /// A scan that found patients.
    struct Scanned {
        std::filesystem::path folder; ///< the folder that was scanned
        std::vector<dicom::DicomPatientPtr> patients;
        dicom::DicomSeriesPtr preferred;
        /// The few-slices notice and the unread-files notice, joined; none when both are absent.
        std::optional<std::string> warning;
    };

    /// Why nothing opened.
    struct Failure {
        std::string message; ///< the sentence the user reads
        /// The loader's own reason, when a scan ran and found nothing it could open.
        std::optional<std::string> scanReason;
    };

    using Outcome = std::expected<Scanned, Failure>;

    /// What one import reports, each on the main thread and each in its turn:
    /// status texts and parse counts while it runs, `scanning` once the folder is
    /// known (before any report of its scan), and `finished` exactly once, last.
    struct Events {
        StatusText status;
        Progress progress;
        std::function<void(const std::filesystem::path& folder)> scanning;
        std::function<void(Outcome)> finished;
        /// Called on the scanning worker with the preferred series (none when the scan found
        /// nothing) just before the outcome is reported; the work it returns runs on that
        /// worker right after, whether or not the main thread has heard anything yet.
        std::function<std::function<void()>(const dicom::DicomSeriesPtr& preferred)> afterScan;
    };

    /// `owner` is the main-thread object the reports go through; they stop once it is destroyed.
    StudyImport(Engines engines, QObject* owner);
    ~StudyImport();
    StudyImport(const StudyImport&) = delete;
    StudyImport& operator=(const StudyImport&) = delete;

    /// Resolves `url` through the pipeline, then scans the folder it gives, both on one
    /// worker; everything is reported later, through the event loop, a failure too.
    void open(const std::filesystem::path& url, Events events);
    /// Scans `folder` as it is. A folder that cannot be listed fails at once.
    void scan(const std::filesystem::path& folder, Events events);

private:
    Engines m_engines;
    std::shared_ptr<MainThreadMailbox> m_mailbox;
    /// Expires with this object; reports check it on the main thread before they run.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

} // namespace quor::library
