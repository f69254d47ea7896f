// SPDX-License-Identifier: LicenseRef-Quor
// DCMTK's lossless JPEG and RLE decoders on the frames of CodecBench.cpp.
#include "CodecBenchFrames.h"

#include <benchmark/benchmark.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmjpeg/djdecode.h>

#include <algorithm>
#include <memory>

namespace quor::bench {

namespace {

/// A data set whose Pixel Data holds `frame` as its only fragment, in `syntax`.
std::unique_ptr<DcmDataset> compressedDataset(const std::vector<std::uint8_t>& frame, E_TransferSyntax syntax)
{
    auto dataset = std::make_unique<DcmDataset>();
    dataset->putAndInsertUint16(DCM_Rows, CodecBenchFrames::rows);
    dataset->putAndInsertUint16(DCM_Columns, CodecBenchFrames::columns);
    dataset->putAndInsertUint16(DCM_SamplesPerPixel, 1);
    dataset->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    dataset->putAndInsertUint16(DCM_BitsAllocated, 16);
    dataset->putAndInsertUint16(DCM_BitsStored, 16);
    dataset->putAndInsertUint16(DCM_HighBit, 15);
    dataset->putAndInsertUint16(DCM_PixelRepresentation, 0);
    auto* sequence = new DcmPixelSequence(DCM_PixelSequenceTag);
    sequence->insert(new DcmPixelItem(DCM_PixelItemTag)); // empty offset table
    auto* item = new DcmPixelItem(DCM_PixelItemTag);
    item->putUint8Array(frame.data(), static_cast<unsigned long>(frame.size()));
    sequence->insert(item);
    auto* pixelData = new DcmPixelData(DCM_PixelData);
    pixelData->putOriginalRepresentation(syntax, nullptr, sequence);
    dataset->insert(pixelData);
    return dataset;
}

/// Decodes `dataset` to explicit little endian; true when the words are the slice.
bool decodes(DcmDataset& dataset, bool check)
{
    const Uint16* words = nullptr;
    if (dataset.chooseRepresentation(EXS_LittleEndianExplicit, nullptr).bad() ||
        dataset.findAndGetUint16Array(DCM_PixelData, words).bad() || !words)
        return false;
    benchmark::DoNotOptimize(words);
    return !check || std::equal(codecBenchFrames().samples.begin(), codecBenchFrames().samples.end(), words);
}

void decodeWithDcmtk(benchmark::State& state, const std::vector<std::uint8_t>& frame, E_TransferSyntax syntax)
{
    DJDecoderRegistration::registerCodecs();
    DcmRLEDecoderRegistration::registerCodecs();
    if (auto probe = compressedDataset(frame, syntax); !decodes(*probe, true)) {
        state.SkipWithError("DCMTK does not decode the frame to the slice");
        return;
    }
    // DCMTK keeps a decoded copy beside the compressed one, so every round gets a
    // fresh data set, made outside the timed part.
    for (auto _ : state) {
        state.PauseTiming();
        auto dataset = compressedDataset(frame, syntax);
        state.ResumeTiming();
        if (!decodes(*dataset, false)) {
            state.SkipWithError("DCMTK could not decode the frame");
            break;
        }
        state.PauseTiming();
        dataset.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * frameSampleBytes);
}

void dcmtkLosslessJpeg(benchmark::State& state)
{
    decodeWithDcmtk(state, codecBenchFrames().losslessJpeg, EXS_JPEGProcess14SV1);
}

void dcmtkRle(benchmark::State& state)
{
    decodeWithDcmtk(state, codecBenchFrames().rle, EXS_RLELossless);
}

} // namespace

BENCHMARK(dcmtkLosslessJpeg)->Name("LosslessJpeg/dcmtk")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(dcmtkRle)->Name("Rle/dcmtk")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace quor::bench
