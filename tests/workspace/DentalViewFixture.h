// SPDX-License-Identifier: LicenseRef-Quor
// A dental screen over a library store whose volume builds and segmentations the test releases.
#pragma once

#include "../library/LibraryStoreTestSupport.h"

#include "desktop/UserDefaults.h"
#include "planning/MeasurementsStore.h"
#include "render/VolumeTexture.h"
#include "teeth/SeriesFindings.h"
#include "support/TempDir.h"
#include "volume/Volume.h"
#include "workspace/screen/DentalView.h"
#include "workspace/model/DentalViewModel.h"

#include <QtCore/QThreadPool>
#include <QtGui/QUndoStack>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace quor::workspace::test {

using library::LibraryStore;

/// Runs the event loop until `done` holds, for up to 30 s: the views build volumes and
/// meshes on the pool and draw on the software renderer, which a loaded machine slows
/// far past the library tests' five seconds.
template <typename Predicate>
bool waitUntil(Predicate done)
{
    return library::test::waitUntilFor(30'000, done);
}

/// Builds volumes (and segmentations) only for series the test has released; a series
/// whose build was released with a failure gets the "empty" build error.
class ReleasedWork {
public:
    void release(const std::string& key)
    {
        const std::lock_guard lock(m_mutex);
        m_released.insert(key);
    }
    /// Makes work of `key` that starts from now on wait again.
    void hold(const std::string& key)
    {
        const std::lock_guard lock(m_mutex);
        m_released.erase(key);
    }
    bool isReleased(const std::string& key) const
    {
        const std::lock_guard lock(m_mutex);
        return m_released.contains(key);
    }
    /// Blocks until `key` is released (or the stop check fires); false when stopped.
    bool wait(const std::string& key, const std::function<bool()>& stop = {}) const
    {
        while (!isReleased(key)) {
            if (stop && stop())
                return false;
            QThread::msleep(1);
        }
        return true;
    }

private:
    mutable std::mutex m_mutex;
    std::set<std::string> m_released;
};

/// An 80-voxel cube at 0.25 mm (20 mm across), trustworthy, without orientation.
inline volume::Volume smallVolume(double spacing = 0.25, int size = 80)
{
    volume::Volume v;
    v.cols = v.rows = v.slices = size;
    v.voxelSpacing = {spacing, spacing, spacing};
    v.hasReliablePixelSpacing = true;
    v.hasReliableSliceGeometry = true;
    v.suggestedWindow = {500.0, 2000.0};
    return v;
}

class DentalViewFixture : public ::testing::Test {
protected:
    DentalViewFixture() : defaults(QString::fromStdString((folder.path() / "defaults.ini").string()))
    {
        // The stores are the application's (in the test process' own home): start empty.
        for (const auto& id : {"A", "B", "C"}) {
            (void)planning::MeasurementsStore::shared().deleteSeries(id);
            (void)teeth::FindingsStore::shared().remove(id);
        }
    }

    void TearDown() override
    {
        view.reset();
        for (const auto& key : {"A", "B", "C", "seg"})
            work.release(key);
        // Work queued but not yet started would otherwise run after the fixture is gone.
        QThreadPool::globalInstance()->waitForDone();
        EXPECT_EQ(*finished, *started);
    }

    LibraryStore::Services services()
    {
        LibraryStore::Services s;
        s.loadLibrary = [this] { return std::vector<dicom::DicomPatientPtr>{patient}; };
        s.buildVolume = [this](const std::vector<dicom::DicomFilePtr>& files, const LibraryStore::Progress& progress,
                               const LibraryStore::StopCheck& stop)
            -> std::expected<volume::Volume, LibraryStore::BuildError> {
            struct Count {
                std::shared_ptr<std::atomic<int>> done;
                ~Count() { ++*done; }
            } count{finished};
            ++*started;
            const std::string key = files.empty() ? std::string("?") : files.front()->url().filename().string();
            if (!work.wait(key, stop))
                return std::unexpected(LibraryStore::BuildError::of(LibraryStore::BuildError::Kind::cancelled));
            if (progress)
                progress(3, 3);
            if (failing.contains(key))
                return std::unexpected(LibraryStore::BuildError::of(LibraryStore::BuildError::Kind::empty));
            return volumes.contains(key) ? volumes.at(key) : smallVolume();
        };
        s.makeTexture = [uploads = uploads, uploadAfterPaint = uploadAfterPaint, painted = slicePainted,
                         real = realTextures](const volume::Volume& volume, const LibraryStore::StopCheck& stop) {
            if (*painted)
                ++*uploadAfterPaint;
            ++*uploads;
            return *real ? render::VolumeTexture::make(volume, stop) : LibraryStore::TexturePtr{};
        };
        s.segment = [this](const volume::Volume&, const volume::VolumeWorkCancellation&) -> LibraryStore::SegmentationPtr {
            struct Count {
                std::shared_ptr<std::atomic<int>> done;
                ~Count() { ++*done; }
            } count{finished};
            ++*started;
            work.wait("seg");
            return segmentation;
        };
        return s;
    }

    /// A series whose single (made-up) file is named after it, so the builder knows it.
    static dicom::DicomSeriesPtr seriesNamed(const std::string& id, dicom::DicomMetadata header = {})
    {
        auto file = std::make_shared<dicom::DicomFile>(id, std::move(header), core::ByteBuffer(), std::nullopt,
                                                       false, std::string());
        return std::make_shared<dicom::DicomSeries>(id, "", "CT", 1, std::vector<dicom::DicomFilePtr>{file});
    }

    /// Opens the screen on `id` and waits until its volume is shown.
    DentalView& openLoaded(const std::string& id)
    {
        work.release(id);
        view = std::make_unique<DentalView>(byID.at(id), *store, &undo, &defaults);
        view->resize(900, 700);
        view->setReportPresenter([this](DentalView&) { ++reportsPresented; });
        view->startVolumeLoad();
        EXPECT_TRUE(waitUntil([this] { return view->vm().volume() != nullptr; }));
        return *view;
    }

    quor::test::TempDir folder;
    desktop::UserDefaults defaults;
    ReleasedWork work;
    std::set<std::string> failing;
    int reportsPresented = 0;
    std::map<std::string, volume::Volume> volumes;
    LibraryStore::SegmentationPtr segmentation;
    std::shared_ptr<std::atomic<int>> started = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> finished = std::make_shared<std::atomic<int>>(0);
    /// GPU uploads asked for, those asked for after `slicePainted` was set, and the flag
    /// (a test sets it when it sees a slice pane paint).
    std::shared_ptr<std::atomic<int>> uploads = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> uploadAfterPaint = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> slicePainted = std::make_shared<std::atomic<bool>>(false);
    /// Set: the uploads make real GPU textures (else none, as without a GPU).
    std::shared_ptr<std::atomic<bool>> realTextures = std::make_shared<std::atomic<bool>>(false);
    std::map<std::string, dicom::DicomSeriesPtr> byID{
        {"A", seriesNamed("A")}, {"B", seriesNamed("B")}, {"C", seriesNamed("C")}};
    dicom::DicomPatientPtr patient = library::test::makePatient(
        "p", "A", {library::test::makeStudy("st", {byID.at("A"), byID.at("B"), byID.at("C")})});
    std::unique_ptr<LibraryStore> store = [this] {
        auto made = std::make_unique<LibraryStore>(services());
        for (const auto& key : {"A", "B", "C"})
            made->openTab(key);
        return made;
    }();
    QUndoStack undo;
    std::unique_ptr<DentalView> view;
};

} // namespace quor::workspace::test
