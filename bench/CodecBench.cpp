// SPDX-License-Identifier: LicenseRef-Quor
// Decode throughput of our lossless JPEG, RLE and JPEG 2000 decoders against
// GDCM's decoders on the same frames, one thread each.
#include "CodecBenchFrames.h"

#include "codec/LosslessJPEGDecoder.h"
#include "codec/OpenJPEG.h"
#include "codec/RLEDecoder.h"

#include <benchmark/benchmark.h>

#include <gdcmDataElement.h>
#include <gdcmImage.h>
#include <gdcmImageChangeTransferSyntax.h>
#include <gdcmJPEG2000Codec.h>
#include <gdcmJPEGCodec.h>
#include <gdcmRLECodec.h>
#include <gdcmSequenceOfFragments.h>
#include <gdcmTrace.h>

#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>

namespace quor::bench {

namespace {

// Builds one synthetic 16-bit slice, has GDCM compress it three ways, and times how fast each
// decoder turns those bytes back into samples. The compressed frames live in a function-local
// static that is filled on the first call to codecBenchFrames(), so the benchmarks share identical
// input. Each benchmark fetches its frame before the timed loop and hands run() a callable that
// decodes once and reports success. The GDCM benchmarks go through runGdcm(), which first gives
// the codec the image geometry and wraps the frame in a data element.
constexpr unsigned rows = CodecBenchFrames::rows;
constexpr unsigned columns = CodecBenchFrames::columns;

/// A head-sized disc of soft tissue with a bone ring, in air, with CT noise.
std::vector<std::uint16_t> ctSlice()
{
    // The fixed seed gives the same noise on each run with a given standard library, so compressed
    // sizes and timings stay comparable between runs.
    std::mt19937 random(42);
    std::normal_distribution<double> noise(0.0, 25.0);
    std::vector<std::uint16_t> out(std::size_t{rows} * columns);
    for (unsigned y = 0; y < rows; ++y)
        for (unsigned x = 0; x < columns; ++x) {
            // Dividing by 2.0 moves the subtraction into double. In unsigned arithmetic, x = 0
            // would wrap around instead of giving 0 - 256 = -256.
            const double r = std::hypot(x - columns / 2.0, y - rows / 2.0);
            double value = 24.0;
            if (r < 220)
                value = 1040 + 30 * std::sin(x / 17.0) * std::cos(y / 23.0);
            // Must come after the tissue test, because the ring lies inside the disc and
            // overwrites it. At r = 200 the value ends between 2100 and 2700; at r = 217 it stays
            // tissue, and from 220 outwards it stays 24.
            if (r > 190 && r < 215)
                value = 2400 + 300 * std::sin(x / 5.0 + y / 7.0);
            value += noise(random);
            // Air sits at 24 with a noise deviation of 25, so negative values are common: 24 - 40
            // = -16 becomes 0. Converting a negative double to an unsigned type without the clamp
            // would be undefined behaviour.
            out[std::size_t{y} * columns + x] = static_cast<std::uint16_t>(std::clamp(value, 0.0, 65535.0));
        }
    return out;
}

/// GDCM's filters keep a counted reference to their input, so it lives on the heap.
gdcm::SmartPointer<gdcm::Image> uncompressedImage(const std::vector<std::uint16_t>& samples)
{
    gdcm::SmartPointer<gdcm::Image> pointer = new gdcm::Image;
    gdcm::Image& image = *pointer;
    image.SetNumberOfDimensions(2);
    image.SetDimension(0, columns);
    image.SetDimension(1, rows);
    image.SetPixelFormat(gdcm::PixelFormat(1, 16, 16, 15, 0));
    image.SetPhotometricInterpretation(gdcm::PhotometricInterpretation::MONOCHROME2);
    image.SetTransferSyntax(gdcm::TransferSyntax::ExplicitVRLittleEndian);
    gdcm::DataElement pixels(gdcm::Tag(0x7fe0, 0x0010));
    // The length is in bytes, two per sample: 512 * 512 * 2 = 524288.
    pixels.SetByteValue(reinterpret_cast<const char*>(samples.data()), static_cast<std::uint32_t>(samples.size() * 2));
    image.SetDataElement(pixels);
    return pointer;
}

// Returns the bare compressed frame without any DICOM wrapping, which is the form our decoders
// take. Throws if GDCM refuses the conversion.
std::vector<std::uint8_t> compress(const gdcm::Image& image, gdcm::TransferSyntax::TSType syntax)
{
    gdcm::ImageChangeTransferSyntax change;
    change.SetTransferSyntax(syntax);
    change.SetInput(image);
    if (!change.Change())
        throw std::runtime_error("GDCM could not compress the benchmark frame");
    const gdcm::SequenceOfFragments* fragments = change.GetOutput().GetDataElement().GetSequenceOfFragments();
    // The pointer is null when the output is not encapsulated. More than one fragment is refused
    // too, since the returned bytes must be the whole frame.
    if (!fragments || fragments->GetNumberOfFragments() != 1)
        throw std::runtime_error("GDCM gave no single fragment");
    const gdcm::ByteValue* value = fragments->GetFragment(0).GetByteValue();
    const auto* begin = reinterpret_cast<const std::uint8_t*>(value->GetPointer());
    // Copied out because the fragment belongs to the output of the local filter, which is gone
    // after the return.
    std::vector<std::uint8_t> bytes(begin, begin + value->GetLength());
    // A fragment is padded to even length; codecs accept the trailing pad byte.
    return bytes;
}

// The reverse of compress(): puts the frame back as the only fragment of a Pixel Data element, the
// input GDCM's codecs decode from.
gdcm::DataElement fragmentElement(const std::vector<std::uint8_t>& frame)
{
    gdcm::SmartPointer<gdcm::SequenceOfFragments> fragments = new gdcm::SequenceOfFragments;
    gdcm::Fragment fragment;
    fragment.SetByteValue(reinterpret_cast<const char*>(frame.data()), static_cast<std::uint32_t>(frame.size()));
    fragments->AddFragment(fragment);
    gdcm::DataElement element(gdcm::Tag(0x7fe0, 0x0010));
    // The element takes a counted reference, so the sequence outlives the local smart pointer.
    element.SetValue(*fragments);
    return element;
}

// A bare frame comes without a data set, so the codec has to be told the geometry and sample
// layout. These must match what uncompressedImage() declared. Width comes first in the dimensions.
template <typename Codec> void configure(Codec& codec)
{
    const unsigned dimensions[3] = {columns, rows, 1};
    codec.SetNumberOfDimensions(2);
    codec.SetDimensions(dimensions);
    codec.SetPixelFormat(gdcm::PixelFormat(1, 16, 16, 15, 0));
    codec.SetPhotometricInterpretation(gdcm::PhotometricInterpretation::MONOCHROME2);
    codec.SetPlanarConfiguration(0);
    codec.SetNeedByteSwap(false);
}

template <typename Decode> void run(benchmark::State& state, Decode&& decode)
{
    for (auto _ : state)
        if (!decode())
            state.SkipWithError("decode failed");
    // Counts decoded bytes, not compressed ones, so the rates of different formats can be
    // compared: 10 iterations count as 5242880 bytes.
    state.SetBytesProcessed(state.iterations() * frameSampleBytes);
}

// Setup and wrapping stay outside the timed loop, and the codec is reused across iterations. The
// output element is new each time, so creating and releasing it is part of the measured time.
template <typename Codec> void runGdcm(benchmark::State& state, const std::vector<std::uint8_t>& frame, Codec& codec)
{
    configure(codec);
    const gdcm::DataElement input = fragmentElement(frame);
    run(state, [&] {
        gdcm::DataElement output;
        const bool ok = codec.Decode(input, output);
        benchmark::DoNotOptimize(output.GetByteValue());
        return ok;
    });
}

void quorLosslessJpeg(benchmark::State& state)
{
    // Fetched before run(), so that building the frames on first use is not timed.
    const auto& frame = codecBenchFrames().losslessJpeg;
    run(state, [&] {
        auto decoded = codec::LosslessJPEGDecoder::decode(frame, rows, columns);
        benchmark::DoNotOptimize(decoded);
        return decoded.has_value();
    });
}

void quorRle(benchmark::State& state)
{
    const auto& frame = codecBenchFrames().rle;
    run(state, [&] {
        auto decoded = codec::decodeRLEFrame(frame, rows, columns, 16);
        benchmark::DoNotOptimize(decoded);
        return decoded.has_value();
    });
}

void quorJpeg2000(benchmark::State& state)
{
    const auto& frame = codecBenchFrames().jpeg2000;
    run(state, [&] {
        auto decoded = codec::OpenJPEG::decode(frame, rows, columns);
        benchmark::DoNotOptimize(decoded);
        return decoded.has_value();
    });
}

void gdcmLosslessJpeg(benchmark::State& state)
{
    gdcm::Trace::SetWarning(false); // it questions the photometric interpretation of every frame
    gdcm::JPEGCodec codec;
    runGdcm(state, codecBenchFrames().losslessJpeg, codec);
}

void gdcmRle(benchmark::State& state)
{
    gdcm::RLECodec codec;
    // The RLE codec also needs the decoded size in advance, which configure() does not set.
    codec.SetLength(static_cast<unsigned long>(frameSampleBytes));
    codec.SetBufferLength(static_cast<unsigned long>(frameSampleBytes));
    runGdcm(state, codecBenchFrames().rle, codec);
}

void gdcmJpeg2000(benchmark::State& state)
{
    gdcm::JPEG2000Codec codec;
    codec.SetNumberOfThreadsForDecompression(1);
    runGdcm(state, codecBenchFrames().jpeg2000, codec);
}

} // namespace

const CodecBenchFrames& codecBenchFrames()
{
    // Initialised once, even with concurrent callers. If the lambda throws, the static stays unset
    // and the next call builds the frames again.
    static const CodecBenchFrames frames = [] {
        CodecBenchFrames made;
        made.samples = ctSlice();
        const gdcm::SmartPointer<gdcm::Image> image = uncompressedImage(made.samples);
        made.losslessJpeg = compress(*image, gdcm::TransferSyntax::JPEGLosslessProcess14_1);
        made.rle = compress(*image, gdcm::TransferSyntax::RLELossless);
        made.jpeg2000 = compress(*image, gdcm::TransferSyntax::JPEG2000Lossless);
        // Every decoder must give back the slice before its speed means anything.
        const auto check = [&](const auto& decoded) {
            if (!decoded || std::memcmp(decoded->data(), made.samples.data(), decoded->byteCount()) != 0)
                throw std::runtime_error("a benchmark frame does not decode to the slice");
        };
        check(codec::LosslessJPEGDecoder::decode(made.losslessJpeg, rows, columns));
        check(codec::decodeRLEFrame(made.rle, rows, columns, 16));
        check(codec::OpenJPEG::decode(made.jpeg2000, rows, columns));
        return made;
    }();
    return frames;
}

// The part before the slash names the format and the part after it the decoder, so a filter such
// as "Rle/" selects one format across decoders. Rates are based on wall-clock time.
BENCHMARK(quorLosslessJpeg)->Name("LosslessJpeg/quor")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(gdcmLosslessJpeg)->Name("LosslessJpeg/gdcm")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(quorRle)->Name("Rle/quor")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(gdcmRle)->Name("Rle/gdcm")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(quorJpeg2000)->Name("Jpeg2000/quor")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(gdcmJpeg2000)->Name("Jpeg2000/gdcm")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace quor::bench
