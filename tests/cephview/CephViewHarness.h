// SPDX-License-Identifier: LicenseRef-Quor
// A ceph screen model over temporary stores, a library in memory and a synthetic head.
#pragma once

#include "ceph/CephPointsStore.h"
#include "ceph/CephSourceStore.h"
#include "cephview/CephSourcePictures.h"
#include "cephview/CephView.h"
#include "cephview/CephViewLibrary.h"
#include "dicom/DicomSeries.h"
#include "support/TempDir.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QThreadPool>
#include <QtCore/QUuid>
#include <QtGui/QUndoStack>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

namespace quor::cephview::test {

/// The ceph image library in memory over a real source store.
class MemoryLibrary final : public CephViewLibrary {
public:
    explicit MemoryLibrary(ceph::CephSourceStore& store) : m_store(store) {}

    std::expected<void, std::string> reload() override
    {
        if (failReload)
            return std::unexpected(std::string("Не удалось прочитать библиотеку ТРГ. Сохранённые снимки и список не "
                                               "изменены."));
        return {};
    }
    std::vector<std::string> entryIDs() const override { return ids; }
    // Returns an empty optional when there is nothing to open: no readable record, a record that
    // was not imported, or a migrated entry that has since been removed. An error is returned only
    // when the copy fails. Repeated calls for one key give the same entry.
    std::expected<std::optional<std::string>, std::string> migrateSource(std::string_view key) override
    {
        const auto record = m_store.readCephSourceRecord(key);
        if (!record || record->kind != ceph::CephSourceKind::imported)
            return std::optional<std::string>();
        if (const auto it = migrated.find(std::string(key)); it != migrated.end()) {
            // A removed entry stays removed: its key is still in the map, so no second copy is
            // made.
            if (std::find(ids.begin(), ids.end(), it->second) == ids.end())
                return std::optional<std::string>();
            return std::optional<std::string>(it->second);
        }
        const std::string id = newID();
        if (!copyCephSource(m_store, key, id))
            return std::unexpected(std::string("copy failed"));
        // The list and the map are updated before the signal, so a slot that reads the library at
        // once finds the new entry.
        ids.push_back(id);
        migrated[std::string(key)] = id;
        emit entriesChanged();
        return std::optional<std::string>(id);
    }
    std::expected<std::string, std::string> importImage(const CephImportedImage& image, std::string_view name) override
    {
        const std::string id = newID();
        if (auto stored = storeImportedCephSource(m_store, image, name, id); !stored)
            return std::unexpected(stored.error().message());
        ids.push_back(id);
        emit entriesChanged();
        return id;
    }
    // Gives an owner one entry at a time. Both refusals come before the old claim is released, so
    // an owner who is turned away keeps what it had. Claiming an entry one already holds succeeds.
    std::expected<void, std::string> claimEntry(std::string_view id, std::string_view owner) override
    {
        if (std::find(ids.begin(), ids.end(), std::string(id)) == ids.end())
            return std::unexpected(std::string("Снимок больше не находится в библиотеке ТРГ."));
        if (const auto it = claims.find(std::string(id)); it != claims.end() && it->second != owner)
            return std::unexpected(std::string("Этот снимок уже открыт в другом окне или вкладке. Закройте его там, "
                                               "чтобы продолжить работу здесь."));
        releaseClaims(owner);
        claims[std::string(id)] = std::string(owner);
        return {};
    }
    void releaseClaims(std::string_view owner) override
    {
        std::erase_if(claims, [&](const auto& claim) { return claim.second == owner; });
    }
    // Takes the entry off the list alone; its stored files, its claim and its migration record
    // remain.
    void remove(const std::string& id)
    {
        std::erase(ids, id);
        emit entriesChanged();
    }

    std::vector<std::string> ids;
    // Entry id to the owner that has it open.
    std::map<std::string, std::string> claims;
    // Source key to the id of the copy made for it.
    std::map<std::string, std::string> migrated;
    bool failReload = false;

private:
    static std::string newID()
    {
        return "orto-trg-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    }
    // Held by reference, so the store has to outlive the library.
    ceph::CephSourceStore& m_store;
};

/// A head-sized volume: a dense ellipsoid (bone-like) in air, 2 mm voxels.
inline std::shared_ptr<const volume::Volume> syntheticHead(int side = 64, double spacing = 2.0)
{
    auto volume = std::make_shared<volume::Volume>();
    volume->cols = side;
    volume->rows = side;
    volume->slices = side;
    volume->voxelSpacing = {spacing, spacing, spacing};
    volume->hasReliablePixelSpacing = true;
    volume->hasReliableSliceGeometry = true;
    volume->hasOrientation = true;
    // Raw 0 becomes -1000, the value of air. With a slope of one, the inside (1050) reads 50 and
    // the shell (2600) reads 1600.
    volume->rescaleIntercept = -1000.0;
    // Each factor is widened before multiplying, so a large side does not overflow int.
    std::vector<std::uint16_t> voxels(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) *
                                      static_cast<std::size_t>(side));
    // For 64 voxels the centre is 31.5, between two voxels, which keeps the head symmetric.
    const double c = (side - 1) / 2.0;
    std::size_t i = 0;
    for (int z = 0; z < side; ++z)
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x, ++i) {
                // Distance scaled by the half-axes, 1 at the surface. For side 64 they are 28.8,
                // 25.6 and 30.7 voxels, all below 31.5, so the outermost voxels remain air. From
                // 0.85 outwards lies the dense shell.
                const double r = std::hypot((x - c) / (0.45 * side), (y - c) / (0.4 * side), (z - c) / (0.48 * side));
                voxels[i] = r < 1.0 ? static_cast<std::uint16_t>(r > 0.85 ? 2600 : 1050) : 0;
            }
    volume->data = volume::VoxelBuffer(std::move(voxels));
    return volume;
}

/// Lets queued results land until `done` holds or five seconds pass.
inline bool waitFor(const std::function<bool()>& done)
{
    // The condition is tested before the deadline, so one that already holds succeeds without
    // running events.
    QDeadlineTimer deadline(5000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Results queued to this thread land only while its events run; waiting for the pool alone
        // would never deliver them.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThreadPool::globalInstance()->waitForDone(5);
    }
    return true;
}

/// Everything a `CephView` needs, in a temporary folder.
struct CephViewHarness {
    // The stores are built in the order in which the members are declared, each on the one before
    // it. Without a series the pointer stays null.
    explicit CephViewHarness(bool withSeries = true)
        : points(dir / "ceph", notices), sources(dir / "ceph-sources", points), library(sources)
    {
        if (withSeries)
            series = std::make_shared<dicom::DicomSeries>("1.2.3.series", "", "CT", 1);
        services.points = &points;
        services.sources = &sources;
        services.library = &library;
        // Answers at once, before the call returns. The error and the volume are read on each
        // request, so a test can change them between loads.
        services.loadVolume = [this](QObject*, CephViewServices::VolumeDone done) {
            ++volumeRequests;
            if (volumeError)
                done(std::unexpected(*volumeError));
            else
                done(head);
        };
        services.readSetting = [this](const QString& key) {
            const auto it = settings.find(key);
            return it == settings.end() ? QString() : it->second;
        };
        services.writeSetting = [this](const QString& key, const QString& value) { settings[key] = value; };
        services.chooseCephFile = [this] { return chosenFile; };
    }

    /// Background work still running reads the stores: let it end before they go.
    ~CephViewHarness()
    {
        QThreadPool::globalInstance()->waitForDone();
        // The view goes while the stores, library and undo stack it was given still exist; events
        // left in the queue then run before the members are destroyed.
        view.reset();
        QCoreApplication::processEvents();
    }

    CephView& make()
    {
        // On a second call the new view is built before the old one is destroyed, and references
        // to the old one become invalid.
        view = std::make_unique<CephView>(series, services, &undo, [this] { ++closed; });
        return *view;
    }
    /// Makes the view, shows it and waits for the first picture or state.
    CephView& shown()
    {
        make().appear();
        return *view;
    }
    // Needs a view from make() or shown() first, as the pointer is used unchecked.
    bool waitForFinalImage()
    {
        return waitFor([this] { return view->finalImageReady(); });
    }
    // The name is the series identifier set in the constructor, so this reads the markup of the
    // series, not that of an imported picture.
    std::string markupFile() const { return quor::test::TempDir::read(dir / "ceph" / "1.2.3.series.json"); }

    // Declared first and so destroyed last: the folder outlives the stores that use it.
    quor::test::TempDir dir;
    planning::PersistenceNotices notices;
    ceph::CephPointsStore points;
    ceph::CephSourceStore sources;
    MemoryLibrary library;
    dicom::DicomSeriesPtr series;
    std::shared_ptr<const volume::Volume> head = syntheticHead();
    std::optional<std::string> volumeError;
    int volumeRequests = 0;
    // Counts how often the view has asked to be closed.
    int closed = 0;
    std::map<QString, QString> settings;
    std::optional<std::filesystem::path> chosenFile;
    QUndoStack undo;
    CephViewServices services;
    // Declared last, after everything it refers to, so that it would also be destroyed first.
    std::unique_ptr<CephView> view;
};

} // namespace quor::cephview::test
