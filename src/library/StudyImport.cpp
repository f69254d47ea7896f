// SPDX-License-Identifier: LicenseRef-Quor
#include "library/StudyImport.h"

#include "desktop/BackgroundTask.h"
#include "library/ImportError.h"
#include "library/MainThreadMailbox.h"
#include "library/ProgressSteps.h"

#include <QtCore/QThreadPool>

#include <algorithm>
#include <system_error>
#include <utility>

namespace quor::library {

namespace fs = std::filesystem;

namespace {

constexpr const char* nothingFoundMessage = "В выбранной папке не найдено файлов КТ. Попробуйте открыть другую папку "
                                            "или обратитесь в клинику, где делали снимок.";

std::vector<dicom::DicomSeriesPtr> allSeries(const std::vector<dicom::DicomPatientPtr>& patients)
{
    std::vector<dicom::DicomSeriesPtr> series;
    for (const auto& patient : patients) {
        for (const auto& study : patient->studies())
            series.insert(series.end(), study->series().begin(), study->series().end());
    }
    return series;
}

/// A largest series of 1 to 9 slices hints at an incomplete archive; unread files are named after it.
std::optional<std::string> scanWarning(const std::vector<dicom::DicomSeriesPtr>& series,
                                       const std::optional<std::string>& partialRead)
{
    std::int64_t largest = 0;
    for (const auto& one : series)
        largest = std::max(largest, one->sliceCount());
    std::optional<std::string> warning;
    if (largest >= 1 && largest <= 9)
        warning = "Серия содержит мало срезов (" + std::to_string(largest) + "). Возможно, архив неполный.";
    if (partialRead)
        warning = warning ? *warning + " " + *partialRead : *partialRead;
    return warning;
}

/// The series of the study that holds `file`, or nothing when no scanned series holds it.
std::vector<dicom::DicomSeriesPtr> seriesOfStudyHolding(const std::vector<dicom::DicomPatientPtr>& patients,
                                                        const fs::path& file)
{
    for (const auto& patient : patients) {
        for (const auto& study : patient->studies()) {
            for (const auto& one : study->series()) {
                const dicom::DicomFileList files = one->files();
                if (std::any_of(files.begin(), files.end(),
                                [&](const dicom::DicomFilePtr& f) { return f && f->url().lexically_normal() == file; }))
                    return study->series();
            }
        }
    }
    return {};
}

StudyImport::Outcome outcomeOf(const fs::path& folder, StudyImport::ScanOutcome scanned,
                               const StudyImport::Engines& engines, const std::optional<fs::path>& openedFile)
{
    if (scanned.patients.empty())
        return std::unexpected(
            StudyImport::Failure{scanned.failureMessage.value_or(nothingFoundMessage), scanned.failureMessage});
    const std::vector<dicom::DicomSeriesPtr> series = allSeries(scanned.patients);
    // A file opened on its own brings its whole folder in, which may hold other
    // patients' studies (a downloads folder): the study that opens is the file's own.
    std::vector<dicom::DicomSeriesPtr> pool =
        openedFile ? seriesOfStudyHolding(scanned.patients, *openedFile) : std::vector<dicom::DicomSeriesPtr>{};
    if (pool.empty())
        pool = series;
    StudyImport::Scanned result;
    result.folder = folder;
    result.preferred = engines.preferredVolumeSeries ? engines.preferredVolumeSeries(pool)
                                                     : (pool.empty() ? nullptr : pool.front());
    result.warning = scanWarning(series, scanned.partialReadMessage);
    result.patients = std::move(scanned.patients);
    return result;
}

void fail(const StudyImport::Events& events, std::string message)
{
    if (events.finished)
        events.finished(std::unexpected(StudyImport::Failure{std::move(message), std::nullopt}));
}

/// Hands work to the main thread through the import's queue, in the order it was made;
/// dropped once the import is gone.
using PostToMain = std::function<void(std::function<void()>)>;

PostToMain postThrough(const std::shared_ptr<MainThreadMailbox>& mailbox, const std::shared_ptr<const bool>& alive)
{
    return [mailbox = std::weak_ptr<MainThreadMailbox>(mailbox),
            alive = std::weak_ptr<const bool>(alive)](std::function<void()> work) {
        if (auto box = mailbox.lock())
            box->post([alive, work = std::move(work)] {
                if (!alive.expired())
                    work();
            });
    };
}

StudyImport::StatusText postedStatus(const PostToMain& post, const StudyImport::StatusText& report)
{
    return [post, report](const std::string& text) {
        if (report)
            post([report, text] { report(text); });
    };
}

/// The scan of a folder on the calling worker; its reports and outcome go through `post`.
void scanHere(const PostToMain& post, const StudyImport::Engines& engines, const fs::path& folder,
              StudyImport::Events events, const std::function<void()>& nothingFound = {},
              const std::optional<fs::path>& openedFile = std::nullopt)
{
    // The caller's callbacks move back to the main thread with the outcome, so
    // whatever they hold is released there.
    const StudyImport::StatusText status = postedStatus(post, events.status);
    const StudyImport::Progress progress = [post, report = events.progress, steps = std::make_shared<ProgressSteps>()](
                                               std::int64_t parsed, std::int64_t total) {
        if (report && steps->admit(parsed, total))
            post([report, parsed, total] { report(parsed, total); });
    };
    StudyImport::ScanOutcome scanned = engines.scanFolder(folder, status, progress);
    StudyImport::Outcome outcome = outcomeOf(folder, std::move(scanned), engines, openedFile);
    if (!outcome && nothingFound)
        nothingFound();
    const std::function<void()> next =
        events.afterScan ? events.afterScan(outcome ? outcome->preferred : nullptr) : std::function<void()>{};
    post([outcome = std::move(outcome), finished = std::move(events.finished)]() mutable {
        if (finished)
            finished(std::move(outcome));
    });
    if (next)
        next();
}

/// Resolves the source to a folder and scans it on the calling worker.
void resolveAndScan(const PostToMain& post, const StudyImport::Engines& engines, const fs::path& url,
                    StudyImport::Events events)
{
    using Events = StudyImport::Events;
    std::expected<fs::path, std::string> folder = engines.resolveSourceNow(url, postedStatus(post, events.status));
    if (!folder) {
        post([finished = std::move(events.finished), message = std::move(folder.error())]() mutable {
            fail(Events{{}, {}, {}, std::move(finished), {}}, std::move(message));
        });
        return;
    }
    std::error_code error;
    const fs::directory_iterator listing(*folder, error);
    if (error || !engines.scanFolder) {
        post([finished = std::move(events.finished), folder = *folder] {
            fail(Events{{}, {}, {}, finished, {}}, ImportError{ImportError::Kind::noReadAccess, {}, folder}.message());
        });
        return;
    }
    if (events.scanning)
        post([scanning = events.scanning, folder = *folder] { scanning(folder); });
    // An archive unpacked for nothing would keep its copy in the cache until the next start.
    const auto discard = [&engines, &url, folder = *folder] {
        if (engines.discardResolved)
            engines.discardResolved(url, folder);
    };
    std::error_code fileError;
    std::optional<fs::path> openedFile;
    if (fs::is_regular_file(url, fileError))
        openedFile = fs::absolute(url, fileError).lexically_normal();
    scanHere(post, engines, *folder, std::move(events), discard, openedFile);
}

/// Runs `body` on the calling worker; when it throws (out of memory in a huge folder, a
/// decoder's exception), the import ends with the failure's sentence instead of the program.
template <typename Body>
void runGuardedImport(const PostToMain& post, const StudyImport::Events& events, Body&& body)
{
    auto finished = events.finished; // `body` moves the events on
    if (const auto done = desktop::runGuarded("study import", body); !done)
        post([finished = std::move(finished), message = done.error().message()] {
            fail(StudyImport::Events{{}, {}, {}, finished, {}}, message);
        });
}

} // namespace

StudyImport::StudyImport(Engines engines, QObject* owner)
    : m_engines(std::move(engines)), m_mailbox(std::make_shared<MainThreadMailbox>(owner))
{
}

StudyImport::~StudyImport()
{
    m_mailbox->close();
}

void StudyImport::open(const fs::path& url, Events events)
{
    const PostToMain post = postThrough(m_mailbox, m_alive);
    if (!m_engines.resolveSourceNow) {
        post([finished = std::move(events.finished), url] {
            fail(Events{{}, {}, {}, finished, {}}, ImportError{ImportError::Kind::unsupported, {}, url}.message());
        });
        return;
    }
    QThreadPool::globalInstance()->start([post, engines = m_engines, url, events = std::move(events)]() mutable {
        runGuardedImport(post, events, [&] { resolveAndScan(post, engines, url, std::move(events)); });
    });
}

void StudyImport::scan(const fs::path& folder, Events events)
{
    if (events.scanning)
        events.scanning(folder);
    std::error_code error;
    const fs::directory_iterator listing(folder, error);
    if (error || !m_engines.scanFolder) {
        fail(events, ImportError{ImportError::Kind::noReadAccess, {}, folder}.message());
        return;
    }

    // Every report goes through the owner's queue in the order the worker made
    // it, and is dropped once this import is gone.
    QThreadPool::globalInstance()->start(
        [post = postThrough(m_mailbox, m_alive), engines = m_engines, folder, events = std::move(events)]() mutable {
            runGuardedImport(post, events, [&] { scanHere(post, engines, folder, std::move(events)); });
        });
}

} // namespace quor::library
