// SPDX-License-Identifier: LicenseRef-Quor
// "Расставить" with the shipped landmark network, as the ceph mode wires it, on the
// lateral projection of a volume: the volume is built so that its projection is the
// held-out lateral of tests/data/ceph (resources/models/make_ceph_fixture.py), whose
// landmark positions are known.
#include "CephViewHarness.h"

#include "ceph/CephLandmarkDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <iterator>

namespace quor::cephview {
namespace {

using test::CephViewHarness;
using test::waitFor;
using L = ceph::CephLandmark;

struct HeldOut {
    int width = 0;
    int height = 0;
    double pixelMM = 0.0;
    std::vector<std::uint8_t> gray;
    std::map<L, ceph::Vec2> truth; ///< pixel centres at integers
};

HeldOut heldOut()
{
    const std::string stem = std::string(QUOR_TEST_DATA_DIR) + "/ceph/heldout_lateral";
    HeldOut picture;
    std::ifstream pgm(stem + ".pgm", std::ios::binary);
    std::string magic, hash, key;
    int maxValue = 0;
    pgm >> magic >> hash >> key >> picture.pixelMM >> picture.width >> picture.height >> maxValue;
    pgm.get();
    picture.gray.assign(std::istreambuf_iterator<char>(pgm), {});
    std::ifstream points(stem + ".txt");
    std::string code;
    ceph::Vec2 at;
    while (points >> code >> at.x >> at.y)
        picture.truth[*ceph::cephLandmarkFromCode(code)] = at;
    return picture;
}

/// A volume whose lateral ray sums follow the picture's grey: voxel rows run from the face
/// backwards (posterior), slices from the top down, `depth` voxels across the head.
std::shared_ptr<const volume::Volume> volumeProjectingTo(const HeldOut& picture, int depth)
{
    auto volume = std::make_shared<volume::Volume>();
    volume->cols = depth;
    volume->rows = picture.width;
    volume->slices = picture.height;
    volume->voxelSpacing = {picture.pixelMM, picture.pixelMM, picture.pixelMM};
    volume->hasReliablePixelSpacing = true;
    volume->hasReliableSliceGeometry = true;
    volume->hasOrientation = true;
    volume->rescaleIntercept = -1000.0;
    volume->voxelToLPS = volume::Mat3::fromColumns({1, 0, 0}, {0, 1, 0}, {0, 0, -1});
    std::vector<std::uint16_t> voxels(std::size_t(depth) * std::size_t(picture.width) * std::size_t(picture.height));
    std::size_t i = 0;
    for (int z = 0; z < picture.height; ++z)
        for (int y = 0; y < picture.width; ++y) {
            // HU + 1000 = 1000 × the attenuation relative to water, up to 3.2.
            const auto value = static_cast<std::uint16_t>(
                picture.gray[std::size_t(z) * std::size_t(picture.width) + std::size_t(y)] * 3200 / 255);
            for (int x = 0; x < depth; ++x, ++i)
                voxels[i] = value;
        }
    volume->data = volume::VoxelBuffer(std::move(voxels));
    return volume;
}

TEST(CephViewLandmarkNetworkTest, PlacesWhatItTrustsAndLeavesTheRestToTheUser)
{
    const HeldOut picture = heldOut();
    ASSERT_EQ(picture.gray.size(), std::size_t(picture.width) * std::size_t(picture.height));
    CephViewHarness h;
    h.head = volumeProjectingTo(picture, 80);
    h.services.detect = [](std::span<const std::uint8_t> gray, int width, int height, std::optional<double> size) {
        return ceph::CephLandmarkDetector::detect(gray, width, height, size);
    };
    CephView& view = h.shown();
    view.createFromCBCT();
    ASSERT_TRUE(h.waitForFinalImage());
    view.togglePointsMode();
    view.startAIPlacement();
    for (int i = 0; i < 12 && view.state().aiBusy; ++i)
        waitFor([&] { return !view.state().aiBusy; });
    ASSERT_FALSE(view.state().aiBusy);
    ASSERT_TRUE(view.state().aiNote.has_value());
    EXPECT_NE(*view.state().aiNote, QStringLiteral("Модель не запустилась. Точки можно поставить вручную."));

    // What the shipped model trusts on a picture with a pixel size (a projection of a volume).
    const auto loaded = ceph::CephLandmarkDetector::loadInstalledModel();
    ASSERT_TRUE(loaded);
    const auto settings = ceph::CephLandmarkDetector::parseModelSettings(loaded->metadata);
    ASSERT_TRUE(settings);
    std::set<L> trusted;
    for (std::size_t k = 0; k < settings->landmarkCodes.size(); ++k)
        if (settings->landmarkCodes[k] && settings->placeFrom[k])
            trusted.insert(*settings->landmarkCodes[k]);

    const auto& placed = view.state().landmarks;
    for (const auto& [landmark, point] : placed) {
        EXPECT_TRUE(trusted.contains(landmark)) << ceph::cephLandmarkCode(landmark) << " placed though left to the user";
        const ceph::Vec2 truth = picture.truth.at(landmark);
        const double dx = (point.x * picture.width - 0.5 - truth.x) * picture.pixelMM;
        const double dy = (point.y * picture.height - 0.5 - truth.y) * picture.pixelMM;
        std::cout << ceph::cephLandmarkCode(landmark) << " " << std::hypot(dx, dy) << " mm\n";
        EXPECT_LE(std::hypot(dx, dy), 4.0) << ceph::cephLandmarkCode(landmark);
    }
    // Every landmark of the analysis the model leaves out is the user's: not placed, named in
    // the note, and the point list waits on one of them.
    std::vector<L> missing;
    for (const L landmark : view.analysisLandmarks())
        if (!placed.contains(landmark) && !view.unavailableNotes().contains(landmark))
            missing.push_back(landmark);
    ASSERT_FALSE(missing.empty());
    ASSERT_FALSE(placed.empty());
    const QString note = *view.state().aiNote;
    std::cout << placed.size() << " landmarks placed; " << note.toStdString() << "\n";
    EXPECT_TRUE(note.contains(QStringLiteral("поставьте их вручную"))) << note.toStdString();
    for (const L landmark : missing)
        EXPECT_TRUE(note.contains(QString::fromUtf8(ceph::cephDisplayCode(landmark).data(),
                                                    qsizetype(ceph::cephDisplayCode(landmark).size()))))
            << ceph::cephLandmarkCode(landmark);
    ASSERT_TRUE(view.state().activeLandmark.has_value());
    EXPECT_NE(std::ranges::find(missing, *view.state().activeLandmark), missing.end());
}

} // namespace
} // namespace quor::cephview
