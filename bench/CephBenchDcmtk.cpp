// SPDX-License-Identifier: LicenseRef-Quor
// DCMTK's DicomImage 8-bit output of the same 16-bit 3000 × 2400 picture and window.
#include <benchmark/benchmark.h>

#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include <cstdint>
#include <vector>

namespace quor::cephbench {
// Defined in CephBench.cpp. The sizes below must equal kDicomColumns and kDicomRows there, since
// the sample count comes from the vector and the picture's shape from these constants.
std::vector<std::uint8_t> dicomSamples();
constexpr int kColumns = 3000;
constexpr int kRows = 2400;

void BM_DcmtkDicomImage8Bit(benchmark::State& state)
{
    const std::vector<std::uint8_t> samples = dicomSamples();
    DcmDataset dataset;
    dataset.putAndInsertUint16(DCM_Rows, kRows);
    dataset.putAndInsertUint16(DCM_Columns, kColumns);
    dataset.putAndInsertUint16(DCM_BitsAllocated, 16);
    dataset.putAndInsertUint16(DCM_BitsStored, 12);
    // Twelve stored bits with the highest at 11 put each value in the low bits of its 16-bit word.
    dataset.putAndInsertUint16(DCM_HighBit, 11);
    dataset.putAndInsertUint16(DCM_PixelRepresentation, 0);
    dataset.putAndInsertUint16(DCM_SamplesPerPixel, 1);
    dataset.putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    // The length counts 16-bit values, not bytes: 7,200,000 for 3000 x 2400.
    dataset.putAndInsertUint16Array(DCM_PixelData, reinterpret_cast<const Uint16*>(samples.data()),
                                    static_cast<unsigned long>(samples.size() / 2));
    for (auto _ : state) {
        // A new image per iteration, so that reading the pixel data is timed along with the
        // windowing. The image owns the buffer getOutputData returns.
        DicomImage image(&dataset, EXS_LittleEndianExplicit);
        image.setWindow(2048, 4096);
        benchmark::DoNotOptimize(image.getOutputData(8));
    }
}
BENCHMARK(BM_DcmtkDicomImage8Bit)->Unit(benchmark::kMillisecond);

} // namespace quor::cephbench
