// SPDX-License-Identifier: LicenseRef-Quor
// The shipped landmark network, run the way the ceph screen runs it, on a lateral of its
// own training generator with a seed it never trained on (resources/models/make_ceph_fixture.py
// wrote the picture and where its landmarks are). This holds the network's weights, not its
// worth: its figures on pictures of another generator are held by
// tests/cephview/CephPointsNetHeldOutTest.cpp.
#include "ceph/CephLandmarkDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

namespace quor::ceph {
namespace {

namespace D = CephLandmarkDetector;

struct Lateral {
    int width = 0;
    int height = 0;
    double pixelMM = 0.0;
    std::vector<std::uint8_t> gray;
    std::map<CephLandmark, Vec2> truth; ///< pixel centres at integers
};

Lateral heldOutLateral()
{
    const std::string stem = std::string(QUOR_TEST_DATA_DIR) + "/ceph/heldout_lateral";
    Lateral picture;
    std::ifstream pgm(stem + ".pgm", std::ios::binary);
    std::string magic, hash, key;
    int maxValue = 0;
    pgm >> magic >> hash >> key >> picture.pixelMM >> picture.width >> picture.height >> maxValue;
    pgm.get();
    EXPECT_EQ(magic, "P5");
    EXPECT_EQ(key, "pixel_mm");
    picture.gray.assign(std::istreambuf_iterator<char>(pgm), {});
    EXPECT_EQ(picture.gray.size(), std::size_t(picture.width) * std::size_t(picture.height));
    std::ifstream points(stem + ".txt");
    std::string code;
    Vec2 at;
    while (points >> code >> at.x >> at.y)
        picture.truth[*cephLandmarkFromCode(code)] = at;
    return picture;
}

Lateral mirrored(Lateral picture)
{
    for (int row = 0; row < picture.height; ++row) {
        auto first = picture.gray.begin() + std::ptrdiff_t(row) * picture.width;
        std::reverse(first, first + picture.width);
    }
    for (auto& [landmark, at] : picture.truth)
        at.x = picture.width - 1 - at.x;
    return picture;
}

struct Placement {
    std::size_t found = 0;
    double meanErrorMM = 0.0;
    double worstErrorMM = 0.0;
};

/// The installed model without its per-landmark trust: every point of confidence 0.5 or more.
std::expected<D::LoadedModel, D::Failure> untrustedModel()
{
    auto loaded = D::loadInstalledModel();
    if (loaded)
        for (const char* key : {"min_confidence", "user_points", "max_spread_mm", "min_confidence_unscaled",
                                "user_points_unscaled", "max_spread_mm_unscaled"})
            loaded->metadata.erase(key);
    return loaded;
}

Placement place(const Lateral& picture, std::optional<double> pixelSize)
{
    const auto result = D::detect(picture.gray, picture.width, picture.height, pixelSize, untrustedModel);
    EXPECT_TRUE(result) << "the shipped model did not run";
    Placement placement;
    if (!result)
        return placement;
    double sum = 0.0;
    for (const auto& [landmark, point] : result->points) {
        const Vec2 truth = picture.truth.at(landmark);
        const double dx = point.x * picture.width - 0.5 - truth.x;
        const double dy = point.y * picture.height - 0.5 - truth.y;
        const double error = std::hypot(dx, dy) * picture.pixelMM;
        sum += error;
        placement.worstErrorMM = std::max(placement.worstErrorMM, error);
        ++placement.found;
    }
    placement.meanErrorMM = placement.found ? sum / double(placement.found) : 0.0;
    return placement;
}

TEST(CephPointsNetTest, ShippedModelCarriesItsContract)
{
    const auto loaded = D::loadInstalledModel();
    ASSERT_TRUE(loaded) << D::defaultModelPath();
    const auto settings = D::parseModelSettings(loaded->metadata);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->frameSize, 256);
    EXPECT_EQ(settings->landmarkCodes.size(), 33u);
    for (const auto& code : settings->landmarkCodes)
        EXPECT_TRUE(code.has_value());
    // Enough reference distances for a picture without a pixel size to get its scale.
    EXPECT_GE(settings->sizePointIndices.size(), 5u);
}

TEST(CephPointsNetTest, ShippedWeightsPlaceTheLandmarksOfTheirOwnGeneratorsLateral)
{
    const Lateral picture = heldOutLateral();
    ASSERT_EQ(picture.truth.size(), 33u);
    struct Case {
        const char* name;
        Lateral picture;
        std::optional<double> pixelSize;
        std::size_t minimumFound;
        double meanBoundMM;
    };
    // A projection from the volume knows its pixel size; an imported film does not, may face
    // right (it is then shown to the network facing left), and is fitted by the scale its own
    // landmark distances give.
    const Case cases[] = {
        {"projection", picture, picture.pixelMM, 33, 0.6},
        {"no pixel size", picture, std::nullopt, 33, 0.75},
        {"mirrored, no pixel size", mirrored(picture), std::nullopt, 33, 0.68},
    };
    for (const Case& c : cases) {
        const Placement placement = place(c.picture, c.pixelSize);
        std::cout << c.name << ": " << placement.found << " landmarks, mean radial error " << placement.meanErrorMM
                  << " mm, worst " << placement.worstErrorMM << " mm\n";
        EXPECT_GE(placement.found, c.minimumFound) << c.name;
        EXPECT_LE(placement.meanErrorMM, c.meanBoundMM) << c.name;
    }
}

} // namespace
} // namespace quor::ceph
