// SPDX-License-Identifier: LicenseRef-Quor
// Encoding of explicit VR little endian data elements and Part-10 files.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quor::dicom {

/// The two byte buffers of a Part-10 file under construction. `fileMeta` holds the
/// encoded file meta elements from (0002,0001) on (the group length is added by
/// `part10FileData`); `dataSet` holds the data-set elements in the order the caller
/// appended them. The writer neither validates nor reorders: the caller appends in
/// ascending tag order, as DICOM requires.
struct Part10Buffers {
    std::vector<std::uint8_t> fileMeta;
    std::vector<std::uint8_t> dataSet;
};

/// Transfer syntax of everything the writer produces: explicit VR little endian.
inline constexpr std::string_view explicitVRLittleEndianUID = "1.2.840.10008.1.2.1";
/// Implementation class UID written into every file's meta group.
inline constexpr std::string_view quorImplementationClassUID = "2.25.141158441307354728413757503104453416151";
/// CT Image Storage.
inline constexpr std::string_view ctImageStorageUID = "1.2.840.10008.5.1.4.1.1.2";

/// Appends one element: group, element, the two VR characters, the length (16-bit, or
/// reserved bytes and 32-bit for long-length VRs) and the value bytes unchanged.
/// A value that does not fit its length field (over 65 535 bytes under a short VR,
/// over 4 294 967 295 under a long one) or a VR that is not two characters is refused:
/// nothing is appended and the result is false. Callers keep values within bounds.
bool appendDicomElement(std::vector<std::uint8_t>& buffer, std::uint16_t group, std::uint16_t element,
                        std::string_view vr, std::span<const std::uint8_t> value);

/// The value bytes of a text element: its UTF-8 bytes, padded to even length with
/// NUL under "UI" and a blank under every other VR.
std::vector<std::uint8_t> dicomValueData(std::string_view text, std::string_view vr);

/// One decimal-string number: "%.6f" without trailing zeros or a trailing point;
/// "-0" becomes "0" (0.1234567 gives "0.123457", -1024 gives "-1024").
std::string formatDecimalString(double value);

/// Appends a "DS" element with the numbers joined by backslashes to `dataSet`.
void appendDecimalStringElement(Part10Buffers& buffers, std::uint16_t group, std::uint16_t element,
                                std::span<const double> values);

/// Appends Pixel Data (7FE0,0010) as "OW" to `dataSet`, padded with one zero byte
/// when the byte count is odd. Returns false (appending nothing) when it cannot fit.
bool appendPixelDataElement(Part10Buffers& buffers, std::span<const std::uint8_t> pixels);

/// The file meta elements (0002,0001) to (0002,0013) for explicit VR little endian with
/// the implementation version name "QUOR"; `dataSet` is empty.
Part10Buffers makeFileMetaGroup(std::string_view sopClassUID, std::string_view sopInstanceUID,
                                std::string_view implementationClassUID);

/// The complete file: 128 zero bytes, "DICM", the (0002,0000) group length, the meta
/// bytes and the data-set bytes.
std::vector<std::uint8_t> part10FileData(std::span<const std::uint8_t> fileMeta,
                                         std::span<const std::uint8_t> dataSet);

/// "2.25." followed by the first 16 bytes of SHA-256 of the text's UTF-8 bytes read as
/// one unsigned big-endian integer in decimal. The same text always gives the same
/// UID; at most 44 characters. Thread-safe.
std::string derivedDicomUID(std::string_view text);

} // namespace quor::dicom
