// SPDX-License-Identifier: LicenseRef-Quor
// Conversion of Anatomage InVivo volumes (".inv" documents, or the same document
// embedded as a resource of a Windows viewer ".exe") into DICOM CT series.
#pragma once

#include "vendor/VendorConversionError.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quor::core {
class MappedFile;
}

namespace quor::vendor {

/// An InVivo document is an XML-like text header beginning "<INVFile", then, after
/// the first "_" that follows "<AppendedData" (within the first MiB), a block table
/// and JPEG 2000 codestreams, each holding a run of slices as its components.
/// Stateless; every operation is safe from any thread.
class InVivoFile {
public:
    /// The converter's error: a `failure` with this format's prefix, or a file-system error.
    using Failure = VendorConversionError;

    /// A validated document: its header values and where its blocks lie.
    struct Layout {
        int columns = 0;                ///< Dimensions[0], X
        int rows = 0;                   ///< Dimensions[1], Y
        int slices = 0;                 ///< Dimensions[2], Z
        double spacing[3] = {0, 0, 0};  ///< column, row and slice spacing, mm
        double intercept = -1000;
        double slope = 1;
        int bitsStored = 12;            ///< limited to 8 ... 16
        std::uint32_t blockDepth = 0;   ///< slices in every block but the last
        std::uint32_t lastBlockDepth = 0;
        std::vector<std::uint32_t> blockSizes;
        std::size_t blocksOffset = 0;   ///< where the first codestream starts in the document
        std::string studyDate;
        std::string studyTime;
        std::string modelName;
        std::string patientName;
        std::string patientID;
        std::string seriesInstanceUID;
    };

    /// Only the first MiB of a document is searched for its header.
    static constexpr std::size_t headerWindowBytes = 1 << 20;

    /// "inv": the file starts with "<INVFile"; "exe": a resource of the executable
    /// holds such a document. Never fails: anything unreadable is not detected.
    static bool detect(const std::filesystem::path& file);
    /// Converts the volume into DICOM files in `outputFolder`; returns the slice
    /// count. Leaves nothing behind on failure.
    static std::expected<std::int64_t, VendorConversionError> convert(const std::filesystem::path& file,
                                                                      const std::filesystem::path& outputFolder);
    /// Where in a Windows executable its embedded document lies (offset, length).
    static std::optional<std::pair<std::size_t, std::size_t>>
    embeddedDocumentRange(std::span<const std::uint8_t> file);
    /// Reads and checks the header and block table of a document.
    static std::expected<Layout, VendorConversionError> readLayout(std::span<const std::uint8_t> document);
    /// Converts a document held in memory; returns the slice count. When the document
    /// lies in the mapped `source`, a source that shrank while it was read fails the
    /// conversion with its read error.
    static std::expected<std::int64_t, VendorConversionError>
    convertDocument(std::span<const std::uint8_t> document, const std::filesystem::path& outputFolder,
                    std::shared_ptr<const core::MappedFile> source = nullptr);
    /// The unescaped value of attribute `name` of the first element "<element ...>".
    static std::optional<std::string> attribute(std::string_view element, std::string_view name,
                                                std::string_view header);
};

} // namespace quor::vendor
