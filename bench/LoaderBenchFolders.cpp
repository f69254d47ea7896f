// SPDX-License-Identifier: LicenseRef-Quor
#include "LoaderBenchFolders.h"

#include "DicomSeriesFixture.h"
#include "core/Uuid.h"
#include "dicom/DicomLoader.h"
#include "dicom/MainSeriesChoice.h"
#include "vendor/VendorConverters.h"
#include "volume/VolumeBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace quor::bench {

namespace {

// Converts every slice with dcmcjpeg (lossless, first-order prediction) into a
// folder beside the uncompressed one; removed at exit.
class JpegLosslessFolder {
public:
    // Leaves the file list empty whenever the copy cannot be made in full; callers take an empty
    // list as "not available".
    JpegLosslessFolder()
    {
        const auto& source = DicomSeriesFixture::instance();
        // Returning here leaves the folder path empty too, so the destructor has nothing to
        // remove.
        if (std::system("command -v dcmcjpeg > /dev/null 2>&1") != 0)
            return;
        m_result.folder = std::filesystem::temp_directory_path() / ("quor-loader-bench-jpeg-" + core::Uuid::random().toString());
        std::filesystem::create_directories(m_result.folder);
        // Runs up to eight conversions at a time, each keeping its file's name. xargs exits with a
        // non-zero status when a conversion fails, so the check below covers them all.
        const std::string command = "cd '" + source.files().front().parent_path().string() +
                                    "' && ls | xargs -P 8 -I{} dcmcjpeg +e1 {} '" + m_result.folder.string() +
                                    "/{}' 2> /dev/null";
        if (std::system(command.c_str()) != 0)
            return;
        // Directory iteration has no defined order, so this list need not follow the slices.
        for (const auto& entry : std::filesystem::directory_iterator(m_result.folder)) {
            m_result.files.push_back(entry.path());
            m_result.totalBytes += static_cast<std::int64_t>(entry.file_size());
        }
        // A partial copy would make the two variants incomparable, so it is dropped as a whole.
        if (m_result.files.size() != source.files().size())
            m_result.files.clear();
    }
    ~JpegLosslessFolder()
    {
        std::error_code ignored;
        if (!m_result.folder.empty())
            std::filesystem::remove_all(m_result.folder, ignored);
    }
    const LoaderBenchFolder& result() const { return m_result; }

private:
    LoaderBenchFolder m_result;
};

} // namespace

// Variant 0 returns before the JPEG copy is touched, so runs without it do not pay for the
// conversion. Any other value selects the copy.
const LoaderBenchFolder& loaderBenchFolder(std::int64_t variant)
{
    static const LoaderBenchFolder uncompressed = [] {
        // The folder is taken from the first file's path, since the fixture exposes only its file
        // list.
        const auto& fixture = DicomSeriesFixture::instance();
        return LoaderBenchFolder{fixture.files().front().parent_path(), fixture.files(), fixture.totalBytes()};
    }();
    if (variant == 0)
        return uncompressed;
    static const JpegLosslessFolder jpeg;
    return jpeg.result();
}

// Flattens patients, studies and series into one list, lets preferredVolumeSeries choose, and
// builds that series. std::nullopt means success.
std::optional<std::string> loadAndBuildVolume(const LoaderBenchFolder& input, const std::filesystem::path& workRoot)
{
    const auto loaded = dicom::DicomLoader::load(input.folder, {}, workRoot, vendor::volumeConverters());
    std::vector<dicom::DicomSeriesPtr> all;
    for (const auto& patient : loaded.patients)
        for (const auto& study : patient->studies())
            for (const auto& series : study->series())
                all.push_back(series);
    const dicom::DicomSeriesPtr preferred = dicom::preferredVolumeSeries(all);
    if (!preferred)
        return "the loader read nothing";
    auto built = volume::VolumeBuilder::build(*preferred, {}, [] { return false; });
    if (!built)
        return "the volume was not built";
    // Keeps the otherwise unused volume from being optimised away.
    benchmark::DoNotOptimize(built);
    return std::nullopt;
}

} // namespace quor::bench
