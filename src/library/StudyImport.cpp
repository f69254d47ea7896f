// SPDX-License-Identifier: LicenseRef-Quor
#include "library/StudyImport.h"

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

StudyImport::Outcome outcomeOf(const fs::path& folder, StudyImport::ScanOutcome scanned,
                               const StudyImport::Engines& engines)
{
    if (scanned.patients.empty())
        return std::unexpected(
            StudyImport::Failure{scanned.failureMessage.value_or(nothingFoundMessage), scanned.failureMessage});
    const std::vector<dicom::DicomSeriesPtr> series = allSeries(scanned.patients);
    StudyImport::Scanned result;
    result.folder = folder;
    result.preferred = engines.preferredVolumeSeries ? engines.preferredVolumeSeries(series)
                                                     : (series.empty() ? nullptr : series.front());
    result.warning = scanWarning(series, scanned.partialReadMessage);
    result.patients = std::move(scanned.patients);
    return result;
}

void fail(const StudyImport::Events& events, std::string message)
{
    if (events.finished)
        events.finished(std::unexpected(StudyImport::Failure{std::move(message), std::nullopt}));
}

} // namespace

StudyImport::StudyImport(Engines engines, QObject* owner)
    : m_engines(std::move(engines)), m_owner(owner), m_mailbox(std::make_shared<MainThreadMailbox>(owner))
{
}

StudyImport::~StudyImport()
{
    m_mailbox->close();
}

void StudyImport::open(const fs::path& url, Events events)
{
    if (!m_engines.resolveSource) {
        fail(events, ImportError{ImportError::Kind::unsupported, {}, url}.message());
        return;
    }
    auto shared = std::make_shared<const Events>(std::move(events));
    const std::weak_ptr<const bool> alive = m_alive;
    m_engines.resolveSource(
        url, m_owner,
        [alive, shared](const std::string& text) {
            if (!alive.expired() && shared->status)
                shared->status(text);
        },
        [this, alive, shared](std::expected<fs::path, std::string> folder) {
            if (alive.expired())
                return;
            if (!folder) {
                fail(*shared, std::move(folder.error()));
                return;
            }
            scan(*folder, *shared);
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
    auto post = [mailbox = std::weak_ptr<MainThreadMailbox>(m_mailbox),
                 alive = std::weak_ptr<const bool>(m_alive)](std::function<void()> work) {
        if (auto box = mailbox.lock())
            box->post([alive, work = std::move(work)] {
                if (!alive.expired())
                    work();
            });
    };
    // The caller's callbacks move back to the main thread with the outcome, so
    // whatever they hold is released there.
    QThreadPool::globalInstance()->start([post, engines = m_engines, folder, events = std::move(events)]() mutable {
        const StatusText status = [post, report = events.status](const std::string& text) {
            if (report)
                post([report, text] { report(text); });
        };
        const Progress progress = [post, report = events.progress, steps = std::make_shared<ProgressSteps>()](
                                      std::int64_t parsed, std::int64_t total) {
            if (report && steps->admit(parsed, total))
                post([report, parsed, total] { report(parsed, total); });
        };
        ScanOutcome scanned = engines.scanFolder(folder, status, progress);
        post([engines = std::move(engines), folder, scanned = std::move(scanned),
              finished = std::move(events.finished)]() mutable {
            if (finished)
                finished(outcomeOf(folder, std::move(scanned), engines));
        });
    });
}

} // namespace quor::library
