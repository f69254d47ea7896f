// SPDX-License-Identifier: LicenseRef-Quor
// One parsed DICOM Part-10 file.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ByteBuffer.h"
#include "dicom/DicomMetadata.h"
#include "dicom/StoredPixelData.h"

namespace quor::dicom {

/// One parsed Part-10 file: its header record and pixel bytes. Immutable after
/// construction; shared by reference count (`std::shared_ptr<const DicomFile>`)
/// between the library, the screens and background work, and safe to read from
/// any thread.
///
/// The pixel buffers may share storage with the mapped bytes of the file they
/// came from; the buffer keeps that mapping alive. The loader may also leave the
/// pixels of a single-frame file on disk (`storedPixelData`): they are then
/// read once, straight into whatever needs them (`NativePixelReader`, `decodeFrame`), and never
/// held beside a volume built from them.
class DicomFile {
public:
    /// Member-wise construction with every field given.
    DicomFile(std::filesystem::path url, DicomMetadata metadata, core::ByteBuffer pixelData,
              std::optional<std::vector<core::ByteBuffer>> encapsulatedFrames, bool isCompressed,
              std::string transferSyntax, std::optional<StoredPixelData> storedPixelData = std::nullopt)
        : m_url(std::move(url)), m_metadata(std::move(metadata)), m_pixelData(std::move(pixelData)),
          m_encapsulatedFrames(std::move(encapsulatedFrames)), m_isCompressed(isCompressed),
          m_transferSyntax(std::move(transferSyntax)), m_storedPixelData(std::move(storedPixelData))
    {
    }

    /// Where the file was read from.
    const std::filesystem::path& url() const { return m_url; }
    const DicomMetadata& metadata() const { return m_metadata; }

    /// Native data: the pixel bytes of all frames as stored (byte order per
    /// `metadata().pixelFormat.isBigEndian`), possibly followed by up to 16 zero
    /// bytes of padding and by any extra bytes the file held. Encapsulated data:
    /// the compressed bytes of the first frame. Empty when the file has no Pixel Data
    /// or when its pixels (native, or the one compressed frame) were left on disk
    /// (`storedPixelData`).
    const core::ByteBuffer& pixelData() const { return m_pixelData; }
    /// Where the pixel bytes lie in the file when they were not kept in memory.
    const std::optional<StoredPixelData>& storedPixelData() const { return m_storedPixelData; }

    /// The compressed bytes of every frame, in frame order, when the file has
    /// encapsulated Pixel Data with two or more frames; absent otherwise (a
    /// single compressed frame is `pixelData()`).
    const std::optional<std::vector<core::ByteBuffer>>& encapsulatedFrames() const { return m_encapsulatedFrames; }

    /// The transfer syntax is one of the compressed syntaxes the reader accepts.
    bool isCompressed() const { return m_isCompressed; }

    /// The transfer syntax UID from the file meta group, or
    /// "1.2.840.10008.1.2.1" when the file declares none.
    const std::string& transferSyntax() const { return m_transferSyntax; }

private:
    std::filesystem::path m_url;
    DicomMetadata m_metadata;
    core::ByteBuffer m_pixelData;
    std::optional<std::vector<core::ByteBuffer>> m_encapsulatedFrames;
    bool m_isCompressed = false;
    std::string m_transferSyntax;
    std::optional<StoredPixelData> m_storedPixelData;
};

using DicomFilePtr = std::shared_ptr<const DicomFile>;

} // namespace quor::dicom
