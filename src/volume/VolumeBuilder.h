// SPDX-License-Identifier: LicenseRef-Quor
// Turns the decoded slices of one DICOM series into a Volume.
#pragma once

#include "codec/SampleBuffer.h"
#include "core/Vec3.h"
#include "dicom/DicomFile.h"
#include "dicom/DicomSeries.h"
#include "dicom/FrameDecoder.h"
#include "volume/RescaleTransform.h"
#include "volume/SliceRenderer.h"
#include "volume/Volume.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace quor::volume {

/// Builds the `Volume` of one series. It refuses series it cannot show faithfully
/// (each refusal with its Russian sentence), decodes the slices in parallel straight
/// into one 16-bit buffer, derives geometry, rescale and windows, says in
/// `spacingWarning` how far the geometry can be trusted and measures the density
/// calibration. Stateless; `build` may run on several threads for different series.
class VolumeBuilder {
public:
    /// Why a build gave no volume. `message()` is the sentence the user sees.
    class BuildError {
    public:
        enum class Kind {
            sliceDecodeFailed,
            empty,
            nonUniformSliceShape,
            unsupportedBitDepth,
            jpeg2000PrecisionUnsupported,
            /// The voxels would exceed the machine's volume memory budget (or could not be allocated).
            insufficientMemory,
            /// The requester cancelled; nothing is shown for it.
            cancelled,
        };

        static BuildError sliceDecodeFailed(std::int64_t failed, std::int64_t total)
        {
            return BuildError(Kind::sliceDecodeFailed, failed, total);
        }
        static BuildError insufficientMemory(std::int64_t megabytes)
        {
            return BuildError(Kind::insufficientMemory, megabytes, 0);
        }
        static BuildError of(Kind kind) { return BuildError(kind, 0, 0); }

        Kind kind() const { return m_kind; }
        std::int64_t failedSlices() const { return m_kind == Kind::sliceDecodeFailed ? m_first : 0; }
        std::int64_t totalSlices() const { return m_kind == Kind::sliceDecodeFailed ? m_second : 0; }
        std::int64_t megabytes() const { return m_kind == Kind::insufficientMemory ? m_first : 0; }
        bool isCancellation() const { return m_kind == Kind::cancelled; }
        std::string message() const;
        bool operator==(const BuildError&) const = default;

    private:
        BuildError(Kind kind, std::int64_t first, std::int64_t second) : m_kind(kind), m_first(first), m_second(second) {}
        Kind m_kind;
        std::int64_t m_first;
        std::int64_t m_second;
    };

    /// Called once, with (slices, slices), after every slice decoded.
    using Progress = std::function<void(std::int64_t done, std::int64_t total)>;
    /// Polled between stages and every 8,192 samples of every slice, from the decoding
    /// threads too, so it must be thread-safe (reading a `VolumeWorkCancellation` is).
    using CancellationCheck = std::function<bool()>;
    /// Decodes the (first) frame of a compressed file into little-endian 16-bit words.
    using CompressedSliceDecoder =
        std::function<std::expected<codec::SampleBuffer, dicom::FrameDecodeError>(const dicom::DicomFile&)>;

    struct Options {
        /// Bytes the voxels may take; the machine's volume memory budget when absent.
        std::optional<std::int64_t> memoryBudgetBytes;
        /// The decoder of compressed slices; frame 0 through `dicom::decodeFrame` when empty.
        CompressedSliceDecoder decodeCompressed;
        /// Hears (slices decoded so far, slices) while the slices decode: one call at a time,
        /// the counts rising, up to one short of all and none once the build is cancelled.
        /// `Progress` has its one report at the end; a large compressed study decodes for
        /// many seconds, and a bar fed by that report alone stood empty all that time.
        Progress slicesDecoded;
    };

    /// Builds the volume of `series` from its files in the order the series lists them
    /// (file 0 is the reference). Runs on the calling thread except for the parallel
    /// slice decode; any cancellation ends it with `cancelled` and drops the work done.
    static std::expected<Volume, BuildError> build(const dicom::DicomSeries& series, const Progress& progress,
                                                   const CancellationCheck& isCancelled, const Options& options = {});
    static std::expected<Volume, BuildError> build(std::span<const dicom::DicomFilePtr> files,
                                                   const Progress& progress, const CancellationCheck& isCancelled,
                                                   const Options& options = {});

    /// The unit row, column and normal (row x column) directions of a slice.
    struct OrientationFrame {
        core::Vec3 row;
        core::Vec3 column;
        core::Vec3 normal;
    };

    /// The frame of one file's orientation vectors: nothing unless all six components
    /// are finite, both vectors are unit length within 0.01 and, normalised, they are
    /// perpendicular within 0.01 (|row . column|) and not parallel.
    static std::optional<OrientationFrame> orientationFrame(const core::Vec3& row, const core::Vec3& column);

    /// The reference file's frame when the whole series agrees on it: every file has
    /// position and orientation, each frame is valid and within 0.999 (cosine) of the
    /// reference, and with two or more files the slice step `direction` runs along the
    /// reference normal within 0.999. Nothing otherwise.
    static std::optional<OrientationFrame> checkOrientation(std::span<const dicom::DicomFilePtr> files,
                                                            const core::Vec3& direction);

    /// The warning for a stack whose slices do not follow their normal: the tilt in
    /// whole degrees between row x column (as stored) and `direction`, or the
    /// "contradictory orientation" sentence when that angle cannot be measured.
    static std::string tiltWarning(const core::Vec3& row, const core::Vec3& column, const core::Vec3& direction);

    /// A window from about 200,000 voxels: HU histogram over -1100 ... 8200 in 4096
    /// bins, from the 2 % to the 99 % point, width at least 400. (400, 1500) for
    /// empty data or fewer than 101 counted samples.
    static SliceRenderer::Window histogramWindow(std::span<const std::uint16_t> voxels, bool isSigned,
                                                 std::size_t sliceSize, std::span<const RescaleTransform> rescales);
};

} // namespace quor::volume
