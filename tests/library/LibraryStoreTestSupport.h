// SPDX-License-Identifier: LicenseRef-Quor
// Small trees, a controllable volume builder and an event-loop wait for the store tests.
#pragma once

#include "library/LibraryStore.h"
#include "volume/Volume.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace quor::library::test {

inline dicom::DicomSeriesPtr makeSeries(std::string id, std::int64_t number = 1, std::int64_t stubSlices = 0)
{
    return std::make_shared<dicom::DicomSeries>(std::move(id), "", "CT", number, std::vector<dicom::DicomFilePtr>{},
                                                stubSlices);
}

inline dicom::DicomStudyPtr makeStudy(std::string id, std::vector<dicom::DicomSeriesPtr> series,
                                      std::string description = {})
{
    return std::make_shared<dicom::DicomStudy>(std::move(id), std::move(description), "20240315", std::move(series));
}

inline dicom::DicomPatientPtr makePatient(std::string id, std::string name, std::vector<dicom::DicomStudyPtr> studies)
{
    return std::make_shared<dicom::DicomPatient>(std::move(id), "", std::move(name), std::move(studies));
}

/// Runs the event loop until `done` holds or `milliseconds` pass; returns `done()`.
template <typename Predicate>
bool waitUntilFor(qint64 milliseconds, Predicate done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

/// The same with five seconds.
template <typename Predicate>
bool waitUntil(Predicate done)
{
    return waitUntilFor(5000, done);
}

/// A volume builder that blocks until released, counts its runs and reports
/// whether it saw its stop check turn true.
class GatedBuilder {
public:
    enum class Outcome { volume, failure, ignoreStop };


    auto function()
    {
        return [this](const std::vector<dicom::DicomFilePtr>&, const LibraryStore::Progress& progress,
                      const LibraryStore::StopCheck& stop) -> std::expected<volume::Volume, LibraryStore::BuildError> {
            ++started;
            // Counted once the lock is released, so a test can wait until no run touches this object.
            struct ExitCount {
                std::atomic<int>& count;
                ~ExitCount() { ++count; }
            } exit{exited};
            std::unique_lock lock(mutex);
            while (!released) {
                if (outcome != Outcome::ignoreStop && stop()) {
                    ++sawStop;
                    return std::unexpected(LibraryStore::BuildError::of(LibraryStore::BuildError::Kind::cancelled));
                }
                wake.wait_for(lock, std::chrono::milliseconds(2));
            }
            if (progress)
                progress(4, 4);
            if (outcome == Outcome::failure)
                return std::unexpected(LibraryStore::BuildError::of(LibraryStore::BuildError::Kind::empty));
            volume::Volume built;
            built.cols = 2;
            return built;
        };
    }

    void release()
    {
        const std::lock_guard lock(mutex);
        released = true;
        wake.notify_all();
    }

    std::atomic<int> started{0};
    std::atomic<int> sawStop{0};
    std::atomic<int> exited{0};
    std::atomic<Outcome> outcome{Outcome::volume};

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool released = false;
};

} // namespace quor::library::test
