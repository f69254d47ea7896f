// SPDX-License-Identifier: LicenseRef-Quor
// The same series read by GDCM: gdcm::Reader loads every element, the pixel
// data included, the work our reader does in DicomParserBench.
#include "DicomSeriesFixture.h"

#include <benchmark/benchmark.h>

#include <gdcmByteValue.h>
#include <gdcmDataSet.h>
#include <gdcmReader.h>

namespace quor::bench {

namespace {

// Returns the length in bytes of the Pixel Data value, or 0 when the file cannot be read or the
// element holds no plain byte value. A 0 leaves the caller's sum short, which is how a failed
// slice shows up.
std::size_t gdcmReadOne(const std::filesystem::path& path)
{
    gdcm::Reader reader;
    reader.SetFileName(path.c_str());
    if (!reader.Read())
        return 0;
    const gdcm::DataSet& dataSet = reader.GetFile().GetDataSet();
    const gdcm::ByteValue* pixels = dataSet.GetDataElement(gdcm::Tag(0x7fe0, 0x0010)).GetByteValue();
    return pixels ? std::size_t{pixels->GetLength()} : 0;
}

void GdcmReadSeriesOneCore(benchmark::State& state)
{
    // Fetched before the loop, so writing the series to disk on first use is not timed.
    const auto& fixture = DicomSeriesFixture::instance();
    std::size_t pixelBytes = 0;
    for (auto _ : state) {
        pixelBytes = 0;
        for (const auto& path : fixture.files())
            pixelBytes += gdcmReadOne(path);
        benchmark::DoNotOptimize(pixelBytes);
    }
    // The sum restarts in each iteration, so this checks the last pass: 400 x 512 x 512 x 2 =
    // 209,715,200 bytes.
    if (pixelBytes != std::size_t{DicomSeriesFixture::slices} * DicomSeriesFixture::rows * DicomSeriesFixture::columns * 2)
        state.SkipWithError("GDCM did not read a slice");
    state.SetBytesProcessed(state.iterations() * fixture.totalBytes());
    state.counters["slices/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * DicomSeriesFixture::slices, benchmark::Counter::kIsRate);
}
BENCHMARK(GdcmReadSeriesOneCore)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace quor::bench
