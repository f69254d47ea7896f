// SPDX-License-Identifier: LicenseRef-Quor
#include "volume/VolumeBuilder.h"

#include "core/Parallel.h"
#include "dicom/NativePixelReader.h"
#include "dicom/SliceDecodeFailureCounter.h"
#include "dicom/TransferSyntax.h"
#include "platform/Log.h"
#include "platform/MemoryTier.h"
#include "volume/DensityCalibration.h"

#include <tbb/enumerable_thread_specific.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <numbers>
#include <vector>

namespace quor::volume {

namespace {

using core::Vec3;
using dicom::DicomFile;
using dicom::DicomFilePtr;
using BuildError = VolumeBuilder::BuildError;

// Appended after sentences that already end in a space, so it starts without one.
constexpr const char* kMeasurementsOff = "Измерения, разметка канала и модели имплантов отключены.";
constexpr const char* kNoPixelSpacing =
    "В DICOM нет достоверного Pixel Spacing. Просмотр доступен, но измерения в миллиметрах, разметка канала и "
    "модели имплантов отключены.";
// Used both when a file has no position or orientation and when neighbouring slices share a
// position or have one that is not a number.
constexpr const char* kNoSlicePositions =
    "В DICOM нет достоверных координат всех срезов. Quor показывает объём по служебному шагу, но измерения, "
    "разметка канала и модели имплантов отключены.";
// The fallback of tiltWarning, for vectors from which no angle can be computed.
constexpr const char* kContradictoryOrientation =
    "Ориентация срезов в DICOM противоречива. Измерения, разметка канала и модели имплантов отключены.";

// Samples converted between two cancellation checks. A 512 x 512 slice has 262,144 samples and is
// therefore converted in 32 chunks.
constexpr std::size_t kCancellationStride = 8192;
// The n given to Volume::sampleHUValues. For 512 x 512 x 400 = 104,857,600 voxels the stride is 52
// before it is made odd.
constexpr std::int64_t kDensitySampleCount = 2'000'000;

std::string decimal(std::int64_t value)
{
    return std::to_string(value);
}

// The rounding of the percentages and degrees shown to the user.
std::int64_t roundHalfAway(double value)
{
    return static_cast<std::int64_t>(std::round(value));
}

// An unset check counts as "not cancelled", so callers may pass an empty one.
bool cancelled(const VolumeBuilder::CancellationCheck& isCancelled)
{
    return isCancelled && isCancelled();
}

// ---- slice geometry -------------------------------------------------------

struct SliceGeometry {
    double spacingZ = 0.001;
    // Unit vector of the first usable step between neighbouring files. It keeps its default for a
    // single file or when positions are missing, so readers test its length before using it.
    Vec3 direction;
    bool reliable = true;
    std::optional<std::string> warning; // W2 or W3
};

// Takes a copy because it sorts. The list must not be empty, since mid - 1 would wrap around. For
// 1, 3, 2, 10 the sorted middle pair is 2 and 3, giving 2.5.
double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

// Derives the slice step from the distances between consecutive files, in the order given. The
// list must not be empty. Where the positions cannot be used, the step stays at the slice
// thickness and the result is marked unreliable with a warning; a single file keeps the thickness
// and stays reliable.
SliceGeometry sliceGeometry(std::span<const DicomFilePtr> files)
{
    SliceGeometry geometry;
    const double thickness = files.front()->metadata().sliceThickness;
    // A thickness that is zero, negative, infinite or not a number becomes 0.001, so the step is
    // positive on every path.
    geometry.spacingZ = thickness > 0.001 && std::isfinite(thickness) ? thickness : 0.001;
    if (files.size() < 2)
        return geometry;

    // The orientation is required along with the position, because checkOrientation later compares
    // the stacking direction with the image normal.
    const bool allPlaced = std::all_of(files.begin(), files.end(), [](const DicomFilePtr& file) {
        return file->metadata().hasImagePositionPatient && file->metadata().hasImageOrientationPatient;
    });
    if (!allPlaced) {
        geometry.reliable = false;
        geometry.warning = kNoSlicePositions;
        return geometry;
    }

    std::vector<double> gaps;
    gaps.reserve(files.size() - 1);
    for (std::size_t i = 0; i + 1 < files.size(); ++i) {
        const Vec3 step = files[i + 1]->metadata().imagePosition - files[i]->metadata().imagePosition;
        // This is the full distance between the two positions, not its part along the image
        // normal. A sheared stack can therefore have perfectly even gaps; checkOrientation is what
        // notices the shear.
        const double gap = step.length();
        // Duplicates, and positions that are not numbers, count as missing gaps.
        if (!(gap > 1e-4) || !std::isfinite(gap))
            continue;
        // Must run before the push_back below, which makes the list non-empty. Later gaps do not
        // change the direction.
        if (gaps.empty())
            geometry.direction = step / gap;
        gaps.push_back(gap);
    }
    // A single skipped gap is enough to reject the positions. The step then remains the thickness,
    // although a direction may already have been set.
    if (gaps.empty() || gaps.size() < files.size() - 1) {
        geometry.reliable = false;
        geometry.warning = kNoSlicePositions;
        return geometry;
    }

    const double median = medianOf(gaps);
    // The median is kept as the step even when the spacing turns out uneven below, so the volume
    // can still be shown; only the reliable flag and the warning change.
    geometry.spacingZ = median;
    if (median > 1e-6) {
        double deviation = 0.0;
        for (const double gap : gaps)
            deviation = std::max(deviation, std::abs(gap - median) / median);
        // The largest single deviation decides, not the average. Gaps of 0.30, 0.30 and 0.33 have
        // the median 0.30 and a deviation of 0.10, reported as 10 %.
        if (deviation > 0.05) {
            const std::int64_t percent = roundHalfAway(deviation * 100.0);
            char medianText[64];
            std::snprintf(medianText, sizeof medianText, "%.3f", median);
            platform::Log::volume().notice("Неравномерный шаг серии: отклонение " + decimal(percent) + "%, медиана "
                                           + medianText + " мм");
            geometry.warning = "Шаг между срезами неравномерный (отклонение " + decimal(percent) + "%). "
                               + kMeasurementsOff;
            geometry.reliable = false;
        }
    }
    return geometry;
}

// ---- slice decoding -------------------------------------------------------

struct SampleLayout {
    bool swapBytes = false;
    bool isSigned = false;
    // Keeps the low stored bits of a word, applied after any byte swap.
    std::uint32_t mask = 0xFFFF;
    // Counted for a 32-bit word: 12 stored bits give 20. convertSamples subtracts 16 to get the
    // shift within 16 bits.
    int shift = 0;
};

// Bits stored of one file (its own, since a series may mix them), as mask and shift.
SampleLayout sampleLayout(const dicom::PixelFormat& format, bool swapBytes, bool isSigned)
{
    // A header without a stored bit count is treated as using all its allocated bits.
    const int bits = format.bitsStored > 0 ? format.bitsStored : format.bitsAllocated;
    SampleLayout layout;
    layout.swapBytes = swapBytes;
    layout.isSigned = isSigned;
    // 12 bits give 0x0FFF. For 16 or more bits, or a count below 1, the mask lets the whole word
    // through.
    layout.mask = bits >= 1 && bits <= 15 ? (1U << bits) - 1U : 0xFFFFU;
    layout.shift = bits >= 1 && bits <= 32 ? 32 - bits : 0;
    return layout;
}

// Whether the stored little-endian words are the voxel values as they are: no swap,
// no mask, and a sign extension from 16 bits changes nothing.
bool storedWordsAreVoxels(const SampleLayout& layout)
{
    // A shift of 16 means exactly 16 stored bits. A 12-bit file already fails on its mask of
    // 0x0FFF and goes through convertSamples.
    return std::endian::native == std::endian::little && !layout.swapBytes && layout.mask == 0xFFFFU &&
           (!layout.isSigned || layout.shift == 16);
}

// A slice whose pixels were left in their file and need no conversion is read
// straight into its place in the volume: one pass over its bytes instead of a read
// into a buffer and a conversion. False when the slice must take the ordinary way.
bool readSliceInPlace(const DicomFile& file, std::uint16_t* out, std::size_t samples, bool isSigned)
{
    // Pixel data that is too short is refused here without being counted; the ordinary path in
    // decodeSlice then checks the length and records the failure.
    if (file.isCompressed() || !file.storedPixelData() || file.storedPixelData()->length < samples * 2)
        return false;
    const dicom::PixelFormat& format = file.metadata().pixelFormat;
    if (!storedWordsAreVoxels(sampleLayout(format, format.isBigEndian, isSigned)))
        return false;
    // A failed read is not recorded either. The caller reads the slice again the ordinary way,
    // which overwrites whatever was written here or counts the failure.
    return dicom::NativePixelReader::readStoredInto(file, {reinterpret_cast<std::uint8_t*>(out), samples * 2})
        .has_value();
}

// Turns one little-endian stored word into a 16-bit voxel: swap, then mask, then sign extension.
// The order matters, since the mask and the sign shift refer to bit positions in the word after
// swapping. The signed 12-bit value 0x0FFF with shift 4 becomes 0xFFF0, and shifting back
// arithmetically gives 0xFFFF, which is -1.
template <bool Swap, bool Signed>
std::uint16_t convertedWord(const std::uint8_t* in, std::uint16_t mask, int signShift)
{
    std::uint16_t value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Copied bytewise because the input pointer need not be aligned for 16-bit access.
        std::memcpy(&value, in, 2);
    } else {
        value = static_cast<std::uint16_t>(in[0] | (in[1] << 8));
    }
    if constexpr (Swap)
        value = static_cast<std::uint16_t>((value << 8) | (value >> 8));
    // Clears whatever the file keeps above the stored bits: 0xF123 with 12 stored bits becomes
    // 0x0123.
    value &= mask;
    // Sign-extend from the stored bits: the top stored bit moves to bit 15 and back.
    if constexpr (Signed)
        value = static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<std::uint16_t>(value << signShift)) >>
                                           signShift);
    return value;
}

// In blocks of a fixed length, which the compiler turns into vector code, then the rest.
template <bool Swap, bool Signed>
void convertSamples(const std::uint8_t* __restrict in, std::uint16_t* __restrict out, std::size_t count,
                    std::uint32_t mask, int shift)
{
    // The two buffers must not overlap, as __restrict promises. Swap and Signed are template
    // parameters so that the inner loop holds no branch on them.
    constexpr std::size_t block = 32;
    const auto mask16 = static_cast<std::uint16_t>(mask);
    // 12 stored bits give 20 - 16 = 4, 16 bits give 0 and 1 bit gives 15. The clamp turns the
    // negative results of wider or invalid bit counts into 0, keeping the shift valid for a 16-bit
    // value.
    const int signShift = std::clamp(shift - 16, 0, 15);
    std::size_t j = 0;
    for (; j + block <= count; j += block)
        for (std::size_t k = 0; k < block; ++k)
            out[j + k] = convertedWord<Swap, Signed>(in + 2 * (j + k), mask16, signShift);
    // Handles the up to 31 samples left after the blocks. A full chunk of 8192 samples has none;
    // the last chunk of a slice may.
    for (; j < count; ++j)
        out[j] = convertedWord<Swap, Signed>(in + 2 * j, mask16, signShift);
}

// Chooses one of the four instantiations once per chunk, which keeps the decision out of the
// per-sample loop.
void convertChunk(const SampleLayout& layout, const std::uint8_t* in, std::uint16_t* out, std::size_t count)
{
    if (layout.swapBytes) {
        if (layout.isSigned)
            convertSamples<true, true>(in, out, count, layout.mask, layout.shift);
        else
            convertSamples<true, false>(in, out, count, layout.mask, layout.shift);
    } else if (layout.isSigned) {
        convertSamples<false, true>(in, out, count, layout.mask, layout.shift);
    } else {
        convertSamples<false, false>(in, out, count, layout.mask, layout.shift);
    }
}

// What all decoding tasks of one build share. It points at local variables of build, so it must
// not outlive the parallel loop. decodeSlice dereferences the pointers without testing them, so
// build has to set each one.
struct DecodeContext {
    std::span<const DicomFilePtr> files;
    // Slice m owns the elements from m * sliceSize up to (m + 1) * sliceSize. The tasks write
    // without a lock because these ranges do not overlap.
    std::span<std::uint16_t> voxels;
    std::size_t sliceSize = 0;
    // Taken from the first file; sameSliceShape has already made sure that all the others agree.
    bool isSigned = false;
    const VolumeBuilder::CancellationCheck* isCancelled = nullptr;
    // The pointer must be set, but the function it points to may be empty; dicom::decodeFrame is
    // then used.
    const VolumeBuilder::CompressedSliceDecoder* decodeCompressed = nullptr;
    dicom::SliceDecodeFailureCounter* failures = nullptr;
    // Slices left unwritten because of a cancellation; the buffer is then never handed out.
    std::atomic<std::int64_t>* unfinished = nullptr;
    // Each decoding thread's reader of pixels left in their file, kept for the build and
    // freed with it (a reader kept by the thread itself held a slice's bytes for good).
    tbb::enumerable_thread_specific<dicom::NativePixelReader>* readers = nullptr;
};

/// Counts the slices whose decode ended and tells the receiver, one call at a time so that
/// its counts arrive in order however the decoding threads finish.
class DecodedSliceCount {
public:
    // Keeps references to the receiver and the cancellation check, so both must outlive this
    // object.
    DecodedSliceCount(const VolumeBuilder::Progress& receiver, std::int64_t total,
                      const VolumeBuilder::CancellationCheck& isCancelled)
        : m_receiver(receiver), m_total(total), m_isCancelled(isCancelled)
    {
    }

    // Called once per slice however its decode ended, so failed and cancelled slices are counted
    // too.
    void sliceEnded()
    {
        if (!m_receiver)
            return;
        // Held during the receiver's call as well. A slow receiver therefore holds up the decoding
        // threads, and one that called sliceEnded itself would deadlock.
        const std::lock_guard lock(m_mutex);
        ++m_done;
        // The last slice is not announced here: with three slices the receiver gets 1 and 2.
        // Completion is reported by build through `progress`, once it knows that no slice failed.
        if (m_done < m_total && !cancelled(m_isCancelled))
            m_receiver(m_done, m_total);
    }

private:
    const VolumeBuilder::Progress& m_receiver;
    const std::int64_t m_total;
    const VolumeBuilder::CancellationCheck& m_isCancelled;
    std::mutex m_mutex;
    std::int64_t m_done = 0;
};

// Fills slice m of the shared buffer. Each call ends in one of three ways: the slice is completely
// written, a failure is recorded, or the slice is counted as unfinished. build relies on this,
// since it checks only the two counters before handing the buffer out.
void decodeSlice(std::size_t m, const DecodeContext& context)
{
    // Relaxed order is enough for a plain count that is read after the parallel loop has finished.
    const auto leaveUnfinished = [&] { context.unfinished->fetch_add(1, std::memory_order_relaxed); };
    if (cancelled(*context.isCancelled))
        return leaveUnfinished();

    const DicomFile& file = *context.files[m];
    const dicom::PixelFormat& format = file.metadata().pixelFormat;
    if (readSliceInPlace(file, context.voxels.data() + m * context.sliceSize, context.sliceSize, context.isSigned))
        return;
    // Declared outside the branch because `bytes` points into it until the conversion is done.
    codec::SampleBuffer decoded;
    std::span<const std::uint8_t> bytes;
    // Stays false for decoded frames; only pixels taken directly from the file follow the file's
    // byte order.
    bool swapBytes = false;
    if (file.isCompressed()) {
        auto result = *context.decodeCompressed ? (*context.decodeCompressed)(file) : dicom::decodeFrame(file, 0);
        if (!result) {
            platform::Log::volume().error("Compressed decode failed slice " + decimal(static_cast<std::int64_t>(m))
                                          + ": " + result.error().message());
            // Passes the error itself rather than a plain flag, so that the counter can later
            // report lost precision, which build turns into its own message.
            context.failures->recordFailure(result.error());
            return;
        }
        decoded = std::move(*result);
        bytes = decoded.bytes();
    } else {
        // Pixels left in their file are read into this thread's reused buffer, so
        // each slice is copied once from the page cache and never held twice.
        auto read = context.readers->local().read(file);
        if (!read) {
            platform::Log::volume().error("slice " + decimal(static_cast<std::int64_t>(m)) +
                                          " unreadable: " + platform::privateValue(read.error().message()));
            context.failures->recordFailure(false);
            return;
        }
        // A view of this thread's reader, which the thread's next read reuses, so the conversion
        // has to finish within this call.
        bytes = *read;
        // Each file with its own byte order: a series may mix them.
        swapBytes = format.isBigEndian;
    }
    // Reading or decompressing a slice can take long, so the check is repeated before the
    // conversion starts.
    if (cancelled(*context.isCancelled))
        return leaveUnfinished();

    // Two bytes per sample are required in every case, also for compressed files with 8 allocated
    // bits. Extra bytes at the end are ignored.
    const std::size_t needed = context.sliceSize * 2;
    if (bytes.size() < needed) {
        platform::Log::volume().error("slice " + decimal(static_cast<std::int64_t>(m)) + " buffer too short: "
                                      + decimal(static_cast<std::int64_t>(bytes.size())) + " < "
                                      + decimal(static_cast<std::int64_t>(needed)) + ", skipping");
        context.failures->recordFailure(false);
        return;
    }

    const SampleLayout layout = sampleLayout(format, swapBytes, context.isSigned);
    std::uint16_t* out = context.voxels.data() + m * context.sliceSize;
    // The last chunk is shorter when the slice size is not a multiple of the stride. A
    // cancellation between chunks leaves the slice half written, which is why it counts as
    // unfinished.
    for (std::size_t first = 0; first < context.sliceSize; first += kCancellationStride) {
        if (cancelled(*context.isCancelled))
            return leaveUnfinished();
        const std::size_t count = std::min(kCancellationStride, context.sliceSize - first);
        convertChunk(layout, bytes.data() + 2 * first, out + first, count);
    }
}

// ---- header checks --------------------------------------------------------

bool acceptedReferenceFormat(const DicomFile& reference)
{
    // Only the first file is tested here; sameSliceShape carries the sample count and allocated
    // bits over to the rest.
    const dicom::PixelFormat& format = reference.metadata().pixelFormat;
    if (format.samplesPerPixel != 1)
        return false;
    if (format.bitsAllocated == 16)
        return true;
    // 8-bit data is accepted only where a decoder runs, and not for RLE, because decodeSlice
    // expects 16-bit samples.
    return format.bitsAllocated == 8 && reference.isCompressed()
           && reference.transferSyntax() != dicom::TransferSyntaxUID::rleLossless;
}

// Stored bits and byte order are deliberately not compared: decodeSlice handles them for each file
// separately.
bool sameSliceShape(const dicom::PixelFormat& a, const dicom::PixelFormat& b)
{
    // A colour slice among grey ones would be read as garbage densities, so the
    // sample count per pixel must match as well.
    return a.rows == b.rows && a.columns == b.columns && a.bitsAllocated == b.bitsAllocated
           && a.isSigned == b.isSigned && a.samplesPerPixel == b.samplesPerPixel;
}

bool spacingWithinTolerance(double value, double reference)
{
    // One percent of the reference, but at least 0.0001. For a reference of 0.3 the tolerance is
    // 0.003, so 0.302 passes and 0.304 does not. A reference that is not a number matches nothing.
    const double tolerance = 0.01 * reference >= 1e-4 ? 0.01 * reference : 1e-4;
    return std::abs(value - reference) <= tolerance;
}

bool reliablePixelSpacing(std::span<const DicomFilePtr> files)
{
    const dicom::Spacing2 reference = files.front()->metadata().pixelSpacing;
    // The first file is tested along with the others, so a zero or non-finite reference is
    // rejected as well.
    return std::all_of(files.begin(), files.end(), [&](const DicomFilePtr& file) {
        const dicom::DicomMetadata& metadata = file->metadata();
        if (!metadata.hasPixelSpacing)
            return false;
        for (std::size_t i = 0; i < 2; ++i) {
            const double value = metadata.pixelSpacing[i];
            if (!std::isfinite(value) || !(value > 0.0) || !spacingWithinTolerance(value, reference[i]))
                return false;
        }
        return true;
    });
}

// Keeps every voxelSpacing component positive, as Volume requires. The replacement of 1.0 says
// nothing about trust; that is what hasReliablePixelSpacing is for.
double usableSpacing(double value)
{
    return value > 0.0 && std::isfinite(value) ? value : 1.0;
}

// Bytes of the voxel buffer, or nothing when the product does not fit 64 bits.
std::optional<std::int64_t> voxelBytes(std::int64_t rows, std::int64_t columns, std::int64_t slices)
{
    // Both limits are tested by division before the multiplication, as signed overflow is
    // undefined. All three arguments must be positive because they are used as divisors. 512 x 512
    // x 400 voxels give 209,715,200 bytes.
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max();
    if (rows > limit / columns)
        return std::nullopt;
    const std::int64_t perSlice = rows * columns;
    if (perSlice > limit / 2 / slices)
        return std::nullopt;
    return perSlice * slices * 2;
}

} // namespace

// The meaning of the two numbers depends on the kind: failed and total slices for a decode
// failure, megabytes in the first one for lack of memory.
std::string VolumeBuilder::BuildError::message() const
{
    switch (m_kind) {
    case Kind::sliceDecodeFailed:
        return "Не удалось декодировать " + decimal(m_first) + " из " + decimal(m_second)
               + " срезов. Исследование не открыто, чтобы не показывать неполные или искажённые данные.";
    case Kind::empty:
        return "Серия пустая.";
    case Kind::nonUniformSliceShape:
        return "Срезы серии разного размера или формата.";
    case Kind::unsupportedBitDepth:
        return "Поддерживаются только 16-битные серии.";
    case Kind::jpeg2000PrecisionUnsupported:
        return "Исследование сжато в JPEG с глубиной больше 8 бит. Системный декодер читает такие "
               "данные только в 8 бит, плотности исказились бы — поэтому исследование не открыто. Экспортируйте "
               "его без сжатия или в JPEG Lossless.";
    case Kind::insufficientMemory:
        return "Исследование слишком большое для памяти этого компьютера (" + decimal(m_first)
               + " МБ). Откройте его на компьютере с большим объёмом RAM.";
    case Kind::cancelled:
        return "Открытие исследования отменено.";
    }
    // Reached only with a value outside the enumerators.
    return {};
}

std::expected<Volume, BuildError> VolumeBuilder::build(const dicom::DicomSeries& series, const Progress& progress,
                                                       const CancellationCheck& isCancelled, const Options& options)
{
    // A snapshot: the main thread may give the series new files meanwhile.
    const dicom::DicomFileList files = series.files();
    // The span views the local snapshot, which lives until the build returns.
    return build(std::span<const DicomFilePtr>(files.vector()), progress, isCancelled, options);
}

// Checks the headers and the memory need first, then decodes in parallel, and fills in the Volume
// only when every slice was written. The files must already be in slice order, since voxel z is
// the index in this list. The first file supplies the format, window, pixel spacing and
// orientation for the whole series.
std::expected<Volume, BuildError> VolumeBuilder::build(std::span<const DicomFilePtr> files, const Progress& progress,
                                                       const CancellationCheck& isCancelled, const Options& options)
{
    const auto cancellation = std::unexpected(BuildError::of(BuildError::Kind::cancelled));
    if (cancelled(isCancelled))
        return cancellation;
    // A null file pointer anywhere is reported like an empty series, so the code below can
    // dereference each one.
    if (files.empty() || std::any_of(files.begin(), files.end(), [](const DicomFilePtr& f) { return !f; }))
        return std::unexpected(BuildError::of(BuildError::Kind::empty));

    const DicomFile& reference = *files.front();
    const dicom::DicomMetadata& referenceMetadata = reference.metadata();
    const dicom::PixelFormat& referenceFormat = referenceMetadata.pixelFormat;
    if (!acceptedReferenceFormat(reference))
        return std::unexpected(BuildError::of(BuildError::Kind::unsupportedBitDepth));
    // A header without an image size has nothing to show.
    if (referenceFormat.rows <= 0 || referenceFormat.columns <= 0)
        return std::unexpected(BuildError::of(BuildError::Kind::empty));
    for (const DicomFilePtr& file : files) {
        if (cancelled(isCancelled))
            return cancellation;
        if (!sameSliceShape(file->metadata().pixelFormat, referenceFormat))
            return std::unexpected(BuildError::of(BuildError::Kind::nonUniformSliceShape));
    }

    std::vector<std::string> warnings;
    const SliceGeometry geometry = sliceGeometry(files);
    // A separate copy, because the orientation check further down can still withdraw the trust
    // given here.
    bool sliceGeometryReliable = geometry.reliable;
    if (geometry.warning)
        warnings.push_back(*geometry.warning);

    // Memory, before any voxel is allocated.
    const auto sliceCount = static_cast<std::int64_t>(files.size());
    const std::optional<std::int64_t> bytes = voxelBytes(referenceFormat.rows, referenceFormat.columns, sliceCount);
    // The argument of value_or is evaluated even when the options supply a budget.
    const std::int64_t budget = options.memoryBudgetBytes.value_or(platform::volumeMemoryBudget());
    // The slice count is limited as well because Volume stores it as an int.
    if (!bytes || budget < *bytes || sliceCount > std::numeric_limits<int>::max()) {
        // When the size does not fit 64 bits, the largest representable number of megabytes is
        // reported instead.
        const std::int64_t megabytes = bytes ? *bytes / 1'048'576 : std::numeric_limits<std::int64_t>::max() / 1'048'576;
        return std::unexpected(BuildError::insufficientMemory(megabytes));
    }
    const auto sliceSize =
        static_cast<std::size_t>(referenceFormat.rows) * static_cast<std::size_t>(referenceFormat.columns);
    // Every element has to be written before the buffer is used, so any failed or unfinished slice
    // ends the build before finish() is called.
    auto writable = VoxelBuffer::allocateForOverwrite(sliceSize * files.size());
    if (!writable)
        return std::unexpected(BuildError::insufficientMemory(*bytes / 1'048'576));

    dicom::SliceDecodeFailureCounter failures;
    std::atomic<std::int64_t> unfinished{0};
    tbb::enumerable_thread_specific<dicom::NativePixelReader> readers;
    // Aggregate initialisation: the order of the values must follow the order of the fields in
    // DecodeContext.
    const DecodeContext context{files,
                                writable->values,
                                sliceSize,
                                referenceFormat.isSigned,
                                &isCancelled,
                                &options.decodeCompressed,
                                &failures,
                                &unfinished,
                                &readers};
    DecodedSliceCount decodedCount(options.slicesDecoded, sliceCount, isCancelled);
    core::parallelFor(0, files.size(), [&](std::size_t m) {
        decodeSlice(m, context);
        decodedCount.sliceEnded();
    });
    // Drops the threads' read buffers before the histogram and density steps. It has to come after
    // the loop, whose tasks still view those buffers.
    readers.clear();

    // Tested before the failures, so a cancelled build is reported as cancelled even if some
    // slices also failed. The counter catches a check that returned true during decoding but no
    // longer does.
    if (cancelled(isCancelled) || unfinished.load() > 0)
        return cancellation;
    const dicom::SliceDecodeFailureCounter::State failureState = failures.state();
    // One failed slice rejects the whole series. Lost precision takes precedence over the plain
    // count, whatever the other failures were.
    if (failureState.count >= 1) {
        const std::int64_t percent =
            roundHalfAway(static_cast<double>(failureState.count) / static_cast<double>(sliceCount) * 100.0);
        platform::Log::volume().error(decimal(failureState.count) + " of " + decimal(sliceCount)
                                      + " slices failed to decode (" + decimal(percent) + "%)");
        if (failureState.precisionLost)
            return std::unexpected(BuildError::of(BuildError::Kind::jpeg2000PrecisionUnsupported));
        return std::unexpected(BuildError::sliceDecodeFailed(failureState.count, sliceCount));
    }
    if (progress)
        progress(sliceCount, sliceCount);
    if (cancelled(isCancelled))
        return cancellation;

    Volume volume;
    volume.cols = referenceFormat.columns;
    volume.rows = referenceFormat.rows;
    volume.slices = static_cast<int>(files.size());
    // Ends the writing phase: the span in `context` must not be used after this point.
    volume.data = std::move(*writable).finish();
    volume.pixelIsSigned = referenceFormat.isSigned;
    volume.isMonochrome1 = referenceMetadata.isMonochrome1;

    volume.hasReliablePixelSpacing = reliablePixelSpacing(files);
    if (!volume.hasReliablePixelSpacing)
        warnings.insert(warnings.begin(), kNoPixelSpacing);

    // Filled with one entry per slice even when all are equal, because isConsistent expects that.
    // A non-finite intercept becomes 0 to keep the entries finite.
    volume.sliceRescaleTransforms.reserve(files.size());
    for (const DicomFilePtr& file : files) {
        const double slope = file->metadata().rescaleSlope;
        const double intercept = file->metadata().rescaleIntercept;
        volume.sliceRescaleTransforms.push_back(
            {dicom::usableRescaleSlope(slope), std::isfinite(intercept) ? intercept : 0.0});
    }
    const RescaleTransform first = volume.sliceRescaleTransforms.front();
    volume.hasVariableRescale = std::any_of(volume.sliceRescaleTransforms.begin(), volume.sliceRescaleTransforms.end(),
                                            [&](const RescaleTransform& t) { return !(t == first); });
    volume.rescaleIntercept = first.intercept;
    // With differing transforms no single slope and intercept describes the volume, so each voxel
    // is mapped through its own slice's. Take a first intercept of -1024 and a later slice with
    // slope 2 and intercept -1000: the stored value 500 has the common value 1000 - 1000 + 1024 =
    // 1024, and -1024 + 1024 gives the correct 0 HU. A slope that is not positive takes this route
    // too, so that rescaleSlope stays positive.
    if (volume.hasVariableRescale || !(first.slope > 0.0)) {
        volume.usesCalibratedVoxelDomain = true;
        volume.rescaleSlope = 1.0;
    } else {
        volume.usesCalibratedVoxelDomain = false;
        volume.rescaleSlope = first.slope;
    }

    SliceRenderer::Window baseWindow;
    // A width that is zero, negative or not a number fails the comparison; the window is then
    // computed from the voxels and fileWindow stays empty.
    if (referenceMetadata.windowCenter && referenceMetadata.windowWidth && *referenceMetadata.windowWidth > 0.0) {
        volume.fileWindow = SliceRenderer::Window{*referenceMetadata.windowCenter, *referenceMetadata.windowWidth};
        baseWindow = *volume.fileWindow;
    } else {
        baseWindow = histogramWindow(volume.data.span(), volume.pixelIsSigned, sliceSize, volume.sliceRescaleTransforms);
    }
    if (cancelled(isCancelled))
        return cancellation;

    // DICOM gives the distance between rows first and between columns second, so the indices are
    // exchanged for x and y.
    volume.voxelSpacing = {usableSpacing(referenceMetadata.pixelSpacing[1]),
                           usableSpacing(referenceMetadata.pixelSpacing[0]), usableSpacing(geometry.spacingZ)};

    const std::optional<OrientationFrame> frame = checkOrientation(files, geometry.direction);
    if (frame) {
        Vec3 sliceAxis = frame->normal;
        // The measured stacking direction is preferred to the computed normal, which serves for a
        // single slice. checkOrientation has limited their difference, but the three axes need not
        // be exactly perpendicular.
        if (geometry.direction.length() > 1e-6)
            sliceAxis = geometry.direction.normalized();
        volume.voxelToLPS = Mat3::fromColumns(frame->row, frame->column, sliceAxis);
        volume.hasOrientation = true;
    } else {
        // Adds this warning only while the slice geometry is still trusted; otherwise
        // sliceGeometry has already supplied one. A single slice gets none.
        if (files.size() >= 2 && sliceGeometryReliable) {
            warnings.push_back(tiltWarning(referenceMetadata.imageOrientationRow, referenceMetadata.imageOrientationCol,
                                           geometry.direction));
            sliceGeometryReliable = false;
        }
        volume.voxelToLPS = Mat3::identity();
        volume.hasOrientation = false;
    }
    if (cancelled(isCancelled))
        return cancellation;

    // The sampling goes through the volume's own dimensions, transforms and rescale fields, so all
    // of them must be set before this. For MONOCHROME1 the density stays empty.
    if (!volume.isMonochrome1)
        volume.measuredDensity = DensityCalibration::estimate(volume.sampleHUValues(kDensitySampleCount));
    if (cancelled(isCancelled))
        return cancellation;
    volume.suggestedWindow = DensityCalibration::refineWindow(volume.measuredDensity, baseWindow);

    if (!warnings.empty()) {
        std::string joined = warnings.front();
        for (std::size_t i = 1; i < warnings.size(); ++i)
            joined += " " + warnings[i];
        volume.spacingWarning = std::move(joined);
    }
    volume.hasReliableSliceGeometry = sliceGeometryReliable;
    return volume;
}

// Builds a right-handed unit frame from the two header directions, or nothing when they are not
// finite, not close to unit length or not close to perpendicular.
std::optional<VolumeBuilder::OrientationFrame> VolumeBuilder::orientationFrame(const Vec3& row, const Vec3& column)
{
    if (!row.isFinite() || !column.isFinite())
        return std::nullopt;
    // Allows for rounded header values: a length of 1.005 is accepted and normalised, 1.02 is
    // rejected.
    if (std::abs(row.length() - 1.0) > 0.01 || std::abs(column.length() - 1.0) > 0.01)
        return std::nullopt;
    const Vec3 r = row.normalized();
    const Vec3 c = column.normalized();
    const Vec3 n = r.cross(c);
    // A dot product of 0.01 allows about 0.6 degrees away from a right angle.
    if (std::abs(r.dot(c)) > 0.01 || !(n.length() > 1e-6))
        return std::nullopt;
    return OrientationFrame{r, c, n.normalized()};
}

// Returns the first file's frame only if every file has a position and agrees with that
// orientation, and the stack runs along the frame's normal. For a single file `direction` is not
// used.
std::optional<VolumeBuilder::OrientationFrame> VolumeBuilder::checkOrientation(std::span<const DicomFilePtr> files,
                                                                               const Vec3& direction)
{
    if (files.empty())
        return std::nullopt;
    for (const DicomFilePtr& file : files) {
        if (!file->metadata().hasImagePositionPatient || !file->metadata().hasImageOrientationPatient)
            return std::nullopt;
    }
    const dicom::DicomMetadata& reference = files.front()->metadata();
    const auto frame = orientationFrame(reference.imageOrientationRow, reference.imageOrientationCol);
    if (!frame)
        return std::nullopt;
    for (std::size_t i = 1; i < files.size(); ++i) {
        const dicom::DicomMetadata& metadata = files[i]->metadata();
        const auto own = orientationFrame(metadata.imageOrientationRow, metadata.imageOrientationCol);
        // A cosine of 0.999 allows about 2.6 degrees. Both axes are tested because agreement in
        // one still permits a rotation about it.
        if (!own || own->row.dot(frame->row) < 0.999 || own->column.dot(frame->column) < 0.999)
            return std::nullopt;
    }
    if (files.size() >= 2) {
        const double length = direction.length();
        // The sign counts: files ordered against the normal give about -1 and no frame. The
        // negated length test also rejects a direction that is not a number.
        if (!(length > 1e-6) || (direction / length).dot(frame->normal) < 0.999)
            return std::nullopt;
    }
    return frame;
}

std::string VolumeBuilder::tiltWarning(const Vec3& row, const Vec3& column, const Vec3& direction)
{
    const Vec3 normal = row.cross(column);
    const double product = normal.length() * direction.length();
    // A zero, tiny or non-finite vector would make the division below meaningless.
    if (!std::isfinite(product) || product <= 1e-9)
        return kContradictoryOrientation;
    // The absolute value ignores which way the stack runs. The limit of 1.0 keeps rounding from
    // handing acos a value outside its range, which would yield a non-number. A cosine of 0.9848
    // is shown as 10 degrees.
    const double cosine = std::min(std::abs(normal.dot(direction)) / product, 1.0);
    const std::int64_t degrees = roundHalfAway(std::acos(cosine) * 180.0 / std::numbers::pi);
    return "Срезы сдвинуты друг относительно друга (наклон " + decimal(degrees) + "°). " + kMeasurementsOff;
}

// Estimates a display window from the 2nd and 99th percentile of sampled HU values. The histogram
// covers -1100 to 8200 HU in 4096 bins of about 2.27 HU each.
SliceRenderer::Window VolumeBuilder::histogramWindow(std::span<const std::uint16_t> voxels, bool isSigned,
                                                     std::size_t sliceSize, std::span<const RescaleTransform> rescales)
{
    const SliceRenderer::Window fallback{400.0, 1500.0};
    if (voxels.empty() || sliceSize == 0)
        return fallback;
    constexpr int kBins = 4096;
    constexpr std::size_t kTarget = 200'000;
    // Integer division, so large volumes yield from 200,000 to just under 400,000 samples: 399,999
    // voxels still have a stride of 1.
    const std::size_t stride = voxels.size() >= kTarget ? voxels.size() / kTarget : 1;

    std::vector<std::int64_t> histogram(kBins, 0);
    std::int64_t counted = 0;
    for (std::size_t index = 0; index < voxels.size(); index += stride) {
        // The slice number selects the transform; the limit below reuses the last one if the list
        // is shorter than the volume.
        const std::size_t slice = index / sliceSize;
        const RescaleTransform transform = rescales.empty() ? RescaleTransform{}
                                                            : rescales[std::min(slice, rescales.size() - 1)];
        const std::uint16_t element = voxels[index];
        const double s = isSigned ? static_cast<double>(static_cast<std::int16_t>(element)) : element;
        const double hu = transform.slope * s + transform.intercept;
        // 0 HU lands at 1100 * 4096 / 9300 = 484.47 and is counted in bin 484.
        const double position = (hu + 1100.0) * kBins / 9300.0;
        if (!std::isfinite(position))
            continue;
        const double bin = std::trunc(position);
        // Values outside the range are dropped rather than put into the end bins, so they do not
        // shift the percentiles. The test must precede the conversion to an index, which is
        // undefined for negative or huge doubles.
        if (bin < 0.0 || bin >= kBins)
            continue;
        ++histogram[static_cast<std::size_t>(bin)];
        ++counted;
    }
    // With at least 101 counted samples the 2 % target is at least 2. A target of 0 would be met
    // by bin 0 even if it were empty.
    if (counted < 101)
        return fallback;

    // Returns the lower edge of the first bin at which the running count reaches the target; with
    // 200,000 samples the targets are 4,000 and 198,000.
    const auto percentile = [&](double fraction) {
        const auto target = static_cast<std::int64_t>(fraction * static_cast<double>(counted));
        std::int64_t running = 0;
        for (int bin = 0; bin < kBins; ++bin) {
            running += histogram[static_cast<std::size_t>(bin)];
            if (running >= target)
                return bin * 9300.0 / kBins - 1100.0;
        }
        return 8200.0;
    };
    const double low = percentile(0.02);
    const double high = percentile(0.99);
    // Returned as centre and width. Percentiles of -1000 and 1600 give centre 300 and width 2600;
    // 0 and 100 give centre 50 with the width raised to 400.
    return {(low + high) / 2.0, std::max(high - low, 400.0)};
}

} // namespace quor::volume
