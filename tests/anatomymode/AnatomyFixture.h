// SPDX-License-Identifier: LicenseRef-Quor
// A library store over a small head phantom for the anatomy mode's tests: its volume builds
// at once, its texture is uploaded (or refused), and its segmentation is a made grid whose
// runs are counted and held until the test lets them go.
#pragma once

#include "../library/LibraryStoreTestSupport.h"

#include "ExplodePhantom.h"
#include "anatomy/AnatomyLog.h"
#include "desktop/UserDefaults.h"
#include "planning/MeasurementsStore.h"
#include "planning/PersistenceNotices.h"
#include "platform/AppPaths.h"
#include "render/VolumeTexture.h"
#include "support/TempDir.h"
#include "teeth/SeriesFindings.h"
#include "view3d/View3dPhantom.h" // tests/view3d

#include <QtCore/QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace quor::anatomymode::test {

using library::LibraryStore;
using library::test::waitUntil;
using library::test::waitUntilFor;

/// The 64 mm head with trustworthy geometry.
inline volume::Volume phantomVolume()
{
    volume::Volume v = view3d::test::headPhantom(64);
    v.hasReliablePixelSpacing = true;
    v.hasReliableSliceGeometry = true;
    return v;
}

/// A label grid of the phantom's slices with one block of tooth class 11 (upper right
/// central incisor) of 12 x 12 x 10 cells.
inline anatomy::SegmentationResult madeSegmentation(int slices)
{
    anatomy::SegmentationResult result = emptySegmentation(slices);
    for (int z = 26; z < 36; ++z)
        for (int y = 60; y < 72; ++y)
            for (int x = 100; x < 112; ++x)
                result.classes[static_cast<std::size_t>(x) + 256 * static_cast<std::size_t>(y) +
                               65536 * static_cast<std::size_t>(z)] = 11;
    return result;
}

class AnatomyFixture : public ::testing::Test {
protected:
    AnatomyFixture() : defaults(QString::fromStdString((folder.path() / "defaults.ini").string()))
    {
        (void)planning::MeasurementsStore::shared().deleteSeries("A");
        (void)teeth::FindingsStore::shared().remove("A");
        planning::PersistenceNotices::shared().setSink([this](const std::string& message) { notices.push_back(message); });
    }

    void TearDown() override
    {
        released->store(true);
        QThreadPool::globalInstance()->waitForDone();
        planning::PersistenceNotices::shared().setSink({});
    }

    LibraryStore::Services services()
    {
        LibraryStore::Services s;
        s.loadLibrary = [this] { return std::vector<dicom::DicomPatientPtr>{patient}; };
        s.buildVolume = [this](const std::vector<dicom::DicomFilePtr>&, const LibraryStore::Progress& progress,
                               const LibraryStore::StopCheck&) -> std::expected<volume::Volume, LibraryStore::BuildError> {
            if (progress)
                progress(3, 3);
            if (buildFailure)
                return std::unexpected(LibraryStore::BuildError::of(*buildFailure));
            return phantomVolume();
        };
        s.makeTexture = [this](const volume::Volume& v, const LibraryStore::StopCheck& stop) -> LibraryStore::TexturePtr {
            if (refuseTexture)
                return nullptr;
            return render::VolumeTexture::make(v, stop);
        };
        s.segment = [calls = segmentCalls, held = released](const volume::Volume& v,
                                                            const volume::VolumeWorkCancellation&) -> LibraryStore::SegmentationPtr {
            ++*calls;
            while (!held->load())
                QThread::msleep(1);
            return std::make_shared<const anatomy::SegmentationResult>(madeSegmentation(v.slices));
        };
        return s;
    }

    /// The series' volume and texture, built through the store. It waits as long as the views'
    /// own builds do: a sanitizer build on a busy machine takes more than five seconds.
    std::pair<LibraryStore::VolumePtr, LibraryStore::TexturePtr> cachedVolume()
    {
        LibraryStore::VolumePtr built;
        LibraryStore::TexturePtr texture;
        bool textureDone = false;
        store->volume(series, LibraryStore::requestFrom(nullptr), [&](LibraryStore::VolumeResult result) {
            if (result)
                built = *result;
        });
        EXPECT_TRUE(waitUntilFor(30000, [&] { return built != nullptr; }));
        store->volumeTexture(series, LibraryStore::requestFrom(nullptr), [&](LibraryStore::TexturePtr t) {
            texture = t;
            textureDone = true;
        });
        EXPECT_TRUE(waitUntilFor(30000, [&] { return textureDone; }));
        return {built, texture};
    }

    static std::string anatomyLog()
    {
        return quor::test::TempDir::read(platform::AppPaths::applicationSupportFolder() / "anatomy.log");
    }

    quor::test::TempDir folder;
    desktop::UserDefaults defaults;
    std::vector<std::string> notices;
    std::optional<LibraryStore::BuildError::Kind> buildFailure;
    bool refuseTexture = false;
    std::shared_ptr<std::atomic<int>> segmentCalls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);
    dicom::DicomSeriesPtr series = [] {
        auto file = std::make_shared<dicom::DicomFile>("A", dicom::DicomMetadata{}, core::ByteBuffer(), std::nullopt,
                                                       false, std::string());
        return std::make_shared<dicom::DicomSeries>("A", "", "CT", 1, std::vector<dicom::DicomFilePtr>{file});
    }();
    dicom::DicomPatientPtr patient =
        library::test::makePatient("p", "A", {library::test::makeStudy("st", {series})});
    std::unique_ptr<LibraryStore> store = [this] {
        auto made = std::make_unique<LibraryStore>(services());
        made->openTab("A");
        return made;
    }();
};

} // namespace quor::anatomymode::test
