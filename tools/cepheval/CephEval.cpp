// SPDX-License-Identifier: LicenseRef-Quor
// Places the landmarks of cephalograms with the program's own path and prints them,
// so resources/models/eval_ceph.py measures the network as the ceph screen runs it.
//   quor_cepheval [--model FILE] [--untrusted] PICTURE.png|HEAD.hu.gz...
// Beside each PICTURE.png lies PICTURE.json with "kind" and "pixel_mm". A "film" is
// read by the image import and placed without a pixel size, as an imported picture
// is; a "projection" holds 16-bit ray sums in the unit of the lateral projection of
// a volume and goes through the screen's automatic window with its pixel size.
// HEAD.hu.gz is a CT volume (HEAD.json gives "dims" and "spacing_mm"), projected
// laterally by Volume::cephProjection as the AI placement does; for it a line
// "HEAD.hu.gz #projection WIDTH HEIGHT PIXEL_MM" comes first. With QUOR_CEPHEVAL_DUMP
// set to a folder, the grey picture each placement ran on is saved there.
// --untrusted drops the model's per-landmark trust ("min_confidence",
// "user_points", "max_spread_mm" and their "_unscaled" forms), so every point of
// confidence 0.5 or more is printed, and checks every point on the mirrored picture
// without limiting it, so that its spread is printed.
// Output: one line per placed point, "PICTURE CODE COLUMN ROW CONFIDENCE [SPREAD]", the
// column and row in pixels with pixel centres at integers, SPREAD the distance in mm
// of the model frame to the point found on the mirrored picture when that ran.
#include "ceph/CephLandmarkDetector.h"
#include "cephview/CephImport.h"
#include "volume/Slice2D.h"
#include "volume/Volume.h"

#include <QtGui/QImage>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
    const QImage image = QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_Grayscale16);
    if (image.isNull())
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

/// A CT volume (little-endian int16 HU, x towards the patient's left fastest, then posterior,
/// then superior), projected laterally as the ceph screen's AI placement projects it.
std::optional<Picture> ctProjection(const std::string& file, const nlohmann::json& meta, volume::Volume::CephProjection& out)
{
    const auto dims = meta["dims"];
    const double spacing = meta["spacing_mm"].get<double>();
    const auto count = dims[0].get<std::size_t>() * dims[1].get<std::size_t>() * dims[2].get<std::size_t>();
    std::vector<std::int16_t> hu(count);
    gzFile gz = gzopen(file.c_str(), "rb");
    if (!gz)
        return std::nullopt;
    const int read = gzread(gz, hu.data(), static_cast<unsigned>(count * sizeof(std::int16_t)));
    gzclose(gz);
    if (read != static_cast<int>(count * sizeof(std::int16_t)))
        return std::nullopt;
    volume::Volume volume;
    volume.cols = dims[0].get<int>();
    volume.rows = dims[1].get<int>();
    volume.slices = dims[2].get<int>();
    volume.voxelSpacing = {spacing, spacing, spacing};
    volume.hasReliablePixelSpacing = true;
    volume.hasReliableSliceGeometry = true;
    volume.hasOrientation = true;
    volume.rescaleIntercept = -1024.0;
    volume.voxelToLPS = volume::Mat3::fromColumns({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    std::vector<std::uint16_t> voxels(count);
    for (std::size_t i = 0; i < count; ++i)
        voxels[i] = static_cast<std::uint16_t>(std::max(hu[i] + 1024, 0));
    volume.data = volume::VoxelBuffer(std::move(voxels));
    out = volume.cephProjection(volume::Volume::CephAxis::lateral, volume::Volume::CephMode::xray, 900, nullptr, 0.0,
                                0.0, 0.0);
    const auto window = volume::Slice2D::autoWindow(out.values, true);
    return Picture{D::grayBytes(out.values, window.center - window.width / 2.0, window.center + window.width / 2.0),
                   out.width, out.height, out.pixelSizeMM};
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
            // every point, each checked on the mirrored frame without a limit so that its spread is printed
            nlohmann::json unlimited = nlohmann::json::object();
            std::string names = loaded->metadata["landmarks"];
            for (std::size_t start = 0; start < names.size();) {
                const std::size_t comma = std::min(names.find(',', start), names.size());
                unlimited[names.substr(start, comma - start)] = 1000.0;
                start = comma + 1;
            }
            loaded->metadata["max_spread_mm"] = loaded->metadata["max_spread_mm_unscaled"] = unlimited.dump();
        }
        return loaded;
    };
    int failures = 0;
    for (const std::string& file : files) {
        const bool ct = file.ends_with(".hu.gz");
        const std::string stem = file.substr(0, file.size() - (ct ? 6 : 4));
        std::ifstream metaFile(stem + ".json");
        const nlohmann::json meta = nlohmann::json::parse(metaFile, nullptr, false);
        if (!meta.is_object() || !meta.contains("kind") || (!ct && !meta.contains("pixel_mm"))) {
            std::fprintf(stderr, "%s: no truth file\n", file.c_str());
            ++failures;
            continue;
        }
        volume::Volume::CephProjection projected;
        const auto picture = ct                     ? ctProjection(file, meta, projected)
                             : meta["kind"] == "film" ? film(file)
                                                      : projection(file, meta["pixel_mm"].get<double>());
        if (!picture) {
            std::fprintf(stderr, "%s: not read\n", file.c_str());
            ++failures;
            continue;
        }
        if (const char* dump = std::getenv("QUOR_CEPHEVAL_DUMP")) {
            const QImage grey(picture->gray.data(), picture->width, picture->height, picture->width,
                              QImage::Format_Grayscale8);
            grey.save(QString::fromStdString(std::string(dump) + "/" + std::filesystem::path(stem).filename().string() +
                                              ".grey.png"));
        }
        const auto result = D::detect(picture->gray, picture->width, picture->height, picture->pixelSize, loader);
        if (!result) {
            std::fprintf(stderr, "%s: the model did not run\n", file.c_str());
            return 2;
        }
        if (ct) // the projection's frame, for the truth in volume mm
            std::printf("%s #projection %d %d %.6f\n", file.c_str(), projected.width, projected.height,
                        projected.pixelSizeMM);
        for (const auto& [landmark, point] : result->points) {
            std::printf("%s %s %.3f %.3f %.4f", file.c_str(), std::string(ceph::cephLandmarkCode(landmark)).c_str(),
                        point.x * picture->width - 0.5, point.y * picture->height - 0.5,
                        static_cast<double>(result->confidence.at(landmark)));
            if (const auto spread = result->spreadMM.find(landmark); spread != result->spreadMM.end())
                std::printf(" %.3f", spread->second);
            std::printf("\n");
        }
    }
    return failures ? 1 : 0;
}
