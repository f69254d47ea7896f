// SPDX-License-Identifier: LicenseRef-Quor
// The error of converting another maker's CBCT volume into DICOM.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace quor::vendor {

/// The four foreign formats the converters read.
enum class VendorFormat { galileos, inVivo, morita, nnt };

/// Why a vendor conversion failed: either the source is not what the converter reads
/// (`failure`, with the converter's short Russian `detail` phrase) or the file system
/// refused an operation (`fileSystem`, with the path and the system's error code).
/// `message()` is the complete Russian sentence the user sees. A value type.
class VendorConversionError {
public:
    enum class Case { failure, fileSystem };
    enum class Operation { readSource, listFolder, createFolder, writeFile };

    static VendorConversionError failure(VendorFormat format, std::string detail);
    static VendorConversionError fileSystem(VendorFormat format, Operation operation, std::filesystem::path path,
                                            std::error_code code);

    Case kind() const { return m_case; }
    VendorFormat format() const { return m_format; }
    /// The converter's phrase ("другая версия формата", ...); empty for `fileSystem`.
    const std::string& detail() const { return m_detail; }
    Operation operation() const { return m_operation; }
    const std::filesystem::path& path() const { return m_path; }
    std::error_code code() const { return m_code; }

    /// `failure`: the converter's prefix, the detail and ". Попросите клинику записать
    /// снимок в DICOM."; `fileSystem`: what could not be done with which file, and why.
    std::string message() const;

    bool operator==(const VendorConversionError&) const = default;

private:
    VendorConversionError() = default;

    Case m_case = Case::failure;
    VendorFormat m_format = VendorFormat::galileos;
    std::string m_detail;
    Operation m_operation = Operation::readSource;
    std::filesystem::path m_path;
    std::error_code m_code;
};

/// The prefix of a `failure` sentence of each converter.
std::string_view vendorFailurePrefix(VendorFormat format);

} // namespace quor::vendor
