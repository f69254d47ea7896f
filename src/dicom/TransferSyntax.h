// SPDX-License-Identifier: LicenseRef-Quor
// Transfer syntaxes: display names and the ones the Part-10 reader accepts.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quor::dicom {

namespace TransferSyntaxUID {
inline constexpr std::string_view implicitVRLittleEndian = "1.2.840.10008.1.2";
inline constexpr std::string_view explicitVRLittleEndian = "1.2.840.10008.1.2.1";
inline constexpr std::string_view explicitVRBigEndian = "1.2.840.10008.1.2.2";
inline constexpr std::string_view jpegBaseline = "1.2.840.10008.1.2.4.50";
inline constexpr std::string_view jpegExtended = "1.2.840.10008.1.2.4.51";
inline constexpr std::string_view jpegLossless = "1.2.840.10008.1.2.4.57";
inline constexpr std::string_view jpegLosslessFirstOrder = "1.2.840.10008.1.2.4.70";
inline constexpr std::string_view jpegLSLossless = "1.2.840.10008.1.2.4.80";
inline constexpr std::string_view jpegLSNearLossless = "1.2.840.10008.1.2.4.81";
inline constexpr std::string_view jpeg2000Lossless = "1.2.840.10008.1.2.4.90";
inline constexpr std::string_view jpeg2000 = "1.2.840.10008.1.2.4.91";
inline constexpr std::string_view rleLossless = "1.2.840.10008.1.2.5";
} // namespace TransferSyntaxUID

/// How the data set of an accepted transfer syntax is laid out.
struct TransferSyntaxInfo {
    std::string_view uid;
    bool explicitVR = true;
    bool bigEndian = false;
    /// Pixel Data is encapsulated and compressed (JPEG, JPEG 2000, RLE).
    bool compressed = false;
};

/// The nine transfer syntaxes the Part-10 reader accepts.
std::span<const TransferSyntaxInfo> acceptedTransferSyntaxes();

/// The layout of `uid` when the reader accepts it (exact, whole-string match).
std::optional<TransferSyntaxInfo> acceptedTransferSyntax(std::string_view uid);

/// The display name of a transfer syntax ("JPEG Lossless", "Big Endian", ...);
/// a UID without a display name is returned unchanged. Exact, case-sensitive
/// matching of the whole string.
std::string transferSyntaxName(std::string_view uid);

} // namespace quor::dicom
