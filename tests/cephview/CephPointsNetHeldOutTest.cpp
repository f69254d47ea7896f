// SPDX-License-Identifier: LicenseRef-Quor
// The shipped landmark network with its trust, on a small committed sample of the second
// generator (resources/models/ceph_heldout.py, seeds no fit or choice used): films read by
// the image import and placed without a pixel size, projections through the screen's
// automatic window with theirs. Over the points it places: mean radial error at most
// 1.5 mm, at least 80 % within 2 mm and none beyond 4 mm; what it cannot place well it
// must leave to the user rather than place badly.
#include "ceph/CephLandmarkDetector.h"
#include "cephview/CephImport.h"
#include "volume/Slice2D.h"

#include <QtGui/QImage>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace quor::cephview {
namespace {

namespace D = ceph::CephLandmarkDetector;

struct Grey {
    std::vector<std::uint8_t> bytes;
    int width = 0;
    int height = 0;
    std::optional<double> pixelSize;
};

/// The picture as the ceph screen hands it to the detector.
std::optional<Grey> programGrey(const std::filesystem::path& png, const nlohmann::json& truth)
{
    if (truth["kind"] == "film") {
        const auto imported = importCephImage(png, 0);
        if (!imported)
            return std::nullopt;
        const auto pixels = cephGrayPixels(imported->image, false, {1.0, 1.0});
        if (!pixels)
            return std::nullopt;
        Grey grey{{}, pixels->width, pixels->height, std::nullopt};
        for (const std::int32_t value : pixels->values)
            grey.bytes.push_back(static_cast<std::uint8_t>(std::clamp(value, 0, 255)));
        return grey;
    }
    const QImage image(QString::fromStdString(png.string()));
    if (image.format() != QImage::Format_Grayscale16)
        return std::nullopt;
    std::vector<std::int32_t> values;
    for (int row = 0; row < image.height(); ++row) {
        const auto* line = reinterpret_cast<const std::uint16_t*>(image.constScanLine(row));
        values.insert(values.end(), line, line + image.width());
    }
    const auto window = volume::Slice2D::autoWindow(values, true);
    return Grey{D::grayBytes(values, window.center - window.width / 2.0, window.center + window.width / 2.0),
                image.width(), image.height(), truth["pixel_mm"].get<double>()};
}

TEST(CephPointsNetHeldOutTest, PlacedPointsMeetTheGoalOnTheSecondGenerator)
{
    const std::filesystem::path folder = std::filesystem::path(QUOR_TEST_DATA_DIR) / "ceph" / "second";
    std::vector<std::filesystem::path> pictures;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".png")
            pictures.push_back(entry.path());
    std::ranges::sort(pictures);
    ASSERT_GE(pictures.size(), 10u);

    std::vector<double> errors;
    std::size_t shown = 0;
    for (const auto& png : pictures) {
        std::ifstream file(std::filesystem::path(png).replace_extension(".json"));
        const nlohmann::json truth = nlohmann::json::parse(file, nullptr, false);
        ASSERT_TRUE(truth.is_object()) << png;
        const auto grey = programGrey(png, truth);
        ASSERT_TRUE(grey) << png;
        const auto result = D::detect(grey->bytes, grey->width, grey->height, grey->pixelSize);
        ASSERT_TRUE(result) << "the shipped model did not run";
        shown += truth["points"].size();
        for (const auto& [landmark, point] : result->points) {
            const std::string code(ceph::cephLandmarkCode(landmark));
            // The truth lists every landmark inside the picture; the network must not invent others.
            ASSERT_TRUE(truth["points"].contains(code)) << png << " " << code;
            const auto& at = truth["points"][code];
            const double dx = point.x * grey->width - 0.5 - at[0].get<double>();
            const double dy = point.y * grey->height - 0.5 - at[1].get<double>();
            errors.push_back(std::hypot(dx, dy) * truth["pixel_mm"].get<double>());
            std::cout << png.filename().string() << " " << code << " " << errors.back() << " mm\n";
        }
    }
    // A model that placed nothing would meet the bounds trivially; the shipped one places 22 of the
    // sample's points (ANS on a projection is left to the user), and placing far fewer is a
    // regression of the weights or the trust.
    ASSERT_GE(errors.size(), 20u);
    double sum = 0.0;
    std::size_t within2 = 0;
    for (const double e : errors) {
        sum += e;
        within2 += e <= 2.0 ? 1 : 0;
    }
    const double mean = sum / double(errors.size());
    const double share = double(within2) / double(errors.size());
    std::cout << errors.size() << " of " << shown << " landmarks placed, mean radial error " << mean
              << " mm, within 2 mm " << share * 100.0 << " %\n";
    EXPECT_LE(mean, 1.5);
    EXPECT_GE(share, 0.8);
    EXPECT_LE(*std::ranges::max_element(errors), 4.0);
}

} // namespace
} // namespace quor::cephview
