// SPDX-License-Identifier: LicenseRef-Quor
// Places the landmarks of cephalograms with the program's own path and prints them,
// so resources/models/eval_ceph.py measures the network as the ceph screen runs it.
//   quor_cepheval [--model FILE] [--untrusted] PICTURE.png...
// Beside each PICTURE.png lies PICTURE.json with "kind" and "pixel_mm". A "film" is
// read by the image import and placed without a pixel size, as an imported picture
// is; a "projection" holds 16-bit ray sums in the unit of the lateral projection of
// a volume and goes through the screen's automatic window with its pixel size.
// --untrusted drops the model's per-landmark trust ("min_confidence",
// "user_points" and their "_unscaled" forms), so every point of confidence 0.5
// or more is printed.
// Output: one line per placed point, "PICTURE CODE COLUMN ROW CONFIDENCE", the
// column and row in pixels with pixel centres at integers.
#include "ceph/CephLandmarkDetector.h"
#include "cephview/CephImport.h"
#include "volume/Slice2D.h"

#include <QtGui/QImage>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace quor;
namespace D = ceph::CephLandmarkDetector;

struct Picture {
    std::vector<std::uint8_t> gray;
    int width = 0;
    int height = 0;
    std::optional<double> pixelSize;
};

std::optional<Picture> film(const std::string& file)
{
    const auto imported = cephview::importCephImage(file, 0);
    if (!imported)
        return std::nullopt;
    const auto pixels = cephview::cephGrayPixels(imported->image, false, {1.0, 1.0});
    if (!pixels)
        return std::nullopt;
    Picture out{{}, pixels->width, pixels->height, std::nullopt};
    out.gray.reserve(pixels->values.size());
    for (const std::int32_t value : pixels->values)
        out.gray.push_back(static_cast<std::uint8_t>(std::clamp(value, 0, 255)));
    return out;
}

std::optional<Picture> projection(const std::string& file, double pixelMM)
{
    const QImage image(QString::fromStdString(file));
    if (image.isNull() || image.format() != QImage::Format_Grayscale16)
        return std::nullopt;
    std::vector<std::int32_t> values;
    values.reserve(static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()));
    for (int row = 0; row < image.height(); ++row) {
        const auto* line = reinterpret_cast<const std::uint16_t*>(image.constScanLine(row));
        for (int column = 0; column < image.width(); ++column)
            values.push_back(line[column]);
    }
    const auto window = volume::Slice2D::autoWindow(values, true);
    return Picture{D::grayBytes(values, window.center - window.width / 2.0, window.center + window.width / 2.0),
                   image.width(), image.height(), pixelMM};
}

} // namespace

int main(int argc, char** argv)
{
    std::string model = D::defaultModelPath().string();
    bool untrusted = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--model" && i + 1 < argc)
            model = argv[++i];
        else if (arg == "--untrusted")
            untrusted = true;
        else
            files.push_back(arg);
    }
    const D::ModelLoader loader = [&]() -> std::expected<D::LoadedModel, D::Failure> {
        auto loaded = D::loadModelFile(model);
        if (loaded && untrusted) {
            for (const char* key : {"min_confidence", "user_points", "min_confidence_unscaled", "user_points_unscaled"})
                loaded->metadata.erase(key);
        }
        return loaded;
    };
    int failures = 0;
    for (const std::string& file : files) {
        const std::string stem = file.substr(0, file.size() - 4);
        std::ifstream metaFile(stem + ".json");
        const nlohmann::json meta = nlohmann::json::parse(metaFile, nullptr, false);
        if (!meta.is_object() || !meta.contains("kind") || !meta.contains("pixel_mm")) {
            std::fprintf(stderr, "%s: no truth file\n", file.c_str());
            ++failures;
            continue;
        }
        const auto picture = meta["kind"] == "film" ? film(file) : projection(file, meta["pixel_mm"].get<double>());
        if (!picture) {
            std::fprintf(stderr, "%s: not read\n", file.c_str());
            ++failures;
            continue;
        }
        const auto result = D::detect(picture->gray, picture->width, picture->height, picture->pixelSize, loader);
        if (!result) {
            std::fprintf(stderr, "%s: the model did not run\n", file.c_str());
            return 2;
        }
        for (const auto& [landmark, point] : result->points)
            std::printf("%s %s %.3f %.3f %.4f\n", file.c_str(), std::string(ceph::cephLandmarkCode(landmark)).c_str(),
                        point.x * picture->width - 0.5, point.y * picture->height - 0.5,
                        static_cast<double>(result->confidence.at(landmark)));
    }
    return failures ? 1 : 0;
}
