// SPDX-License-Identifier: LicenseRef-Quor
// Conversion of NNTViewer (NewTom, MyRay) disk studies into DICOM CT series.
#pragma once

#include "vendor/VendorConversionError.h"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quor::vendor {

/// An NNTViewer study is a ".vdh" document (patient and scan records in the viewer's
/// serialisation format) and one file per axial slice beside it ("<base>.a001", ...).
/// The converter finds the records by their class names and reads fixed field runs
/// after them; slices must form a regular, unrotated stack. Stateless; every
/// operation is safe from any thread.
class NNTDisk {
public:
    /// The converter's error: a `failure` with this format's prefix, or a file-system error.
    using Failure = VendorConversionError;

    /// Patient and scan facts of a document; empty texts (stamp 0) where absent.
    struct DocumentInfo {
        std::string familyName;
        std::string givenName;
        std::string sex;
        std::string patientID;
        std::string model;
        std::string birthDate;
        std::string studyDate;
        std::string studyTime;
        std::uint64_t studyStamp = 0;
        bool operator==(const DocumentInfo&) const = default;
    };

    /// One slice file after its header was read.
    struct Slice {
        std::filesystem::path url;
        int width = 0;
        int height = 0;
        std::array<double, 3> voxel{}; ///< voxel size x, y, z in mm
        double z = 0;                  ///< the slice's ordinal position
    };

    static constexpr std::string_view documentSignature{"\xFF\xFF\x1B\x00\x07\x00" "CNNTDoc", 13};
    static constexpr std::string_view sliceSignature{"\xFF\xFF\x11\x00\x07\x00" "CNNTImg", 13};
    static constexpr std::size_t sliceHeaderBytes = 21;
    static constexpr std::size_t parameterBlockBytes = 153;

    /// A ".vdh" file that starts with the document signature.
    static bool detect(const std::filesystem::path& file);
    /// A file sharing a document's base name (its slices), whatever its extension
    /// other than "vdh", when that document carries the signature.
    static bool isCompanionFile(const std::filesystem::path& file);
    /// Converts the study of the document into DICOM files in `outputFolder`; returns
    /// the slice count. Leaves nothing behind on failure.
    static std::expected<std::int64_t, VendorConversionError> convert(const std::filesystem::path& document,
                                                                      const std::filesystem::path& outputFolder);

    /// Never fails: records that are missing or cut short leave their fields empty.
    static DocumentInfo readDocumentInfo(std::span<const std::uint8_t> document);
    /// Checks a slice's 21-byte header and 153-byte parameter block.
    static std::expected<Slice, VendorConversionError> parseSliceHeader(std::span<const std::uint8_t> header,
                                                                        std::span<const std::uint8_t> block);
    static std::expected<Slice, VendorConversionError> readSliceHeader(const std::filesystem::path& file);
    /// The slice's samples with the rows turned top-down.
    static std::expected<std::vector<std::uint8_t>, VendorConversionError> readSlicePixels(const Slice& slice);
    /// A Unicode string record at `position` (FF FE FF, length, UTF-16LE); moves the
    /// position past it, or leaves it and gives nothing.
    static std::optional<std::string> readCString(std::span<const std::uint8_t> bytes, std::size_t& position);
    /// Date ("yyyyMMdd") and time ("HHmmss") in UTC of a day count since 1899-12-30.
    static std::optional<std::pair<std::string, std::string>> dateStrings(double days);
    /// True for names "<base>.a<three or more digits>" (extension in any case).
    static bool isSliceFileName(std::string_view name, std::string_view baseName);
};

} // namespace quor::vendor
