// SPDX-License-Identifier: LicenseRef-Quor
// The one error type of DICOM reading.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <variant>

namespace quor::dicom {

/// Why a DICOM file could not be read. Every case carries exactly what its
/// Russian sentence (`message()`) needs; that sentence is what the user sees, and
/// the loader counts and quotes it. A plain value, cheap to copy, safe to pass
/// between threads.
class DicomError {
public:
    /// The cases, in this order.
    enum class Kind {
        notADicomFile,
        unsupportedTransferSyntax,
        missingRequiredTag,
        invalidPixelData,
        readFailed,
        noImage,
        truncatedPixelData,
        unexpectedEndOfData,
    };

    struct NotADicomFile {
        std::filesystem::path url;
        bool operator==(const NotADicomFile&) const = default;
    };
    struct UnsupportedTransferSyntax {
        std::string uid; ///< as read from the file
        bool operator==(const UnsupportedTransferSyntax&) const = default;
    };
    struct MissingRequiredTag {
        std::uint16_t group = 0;
        std::uint16_t element = 0;
        bool operator==(const MissingRequiredTag&) const = default;
    };
    struct InvalidPixelData {
        std::string reason; ///< a Russian phrase naming what is wrong
        bool operator==(const InvalidPixelData&) const = default;
    };
    struct ReadFailed {
        std::filesystem::path url;
        std::error_code underlying;        ///< the system's error, when there is one
        std::string underlyingDescription; ///< its localized (Russian) description
        bool operator==(const ReadFailed&) const = default;
    };
    struct NoImage {
        std::filesystem::path url;
        bool operator==(const NoImage&) const = default;
    };
    struct TruncatedPixelData {
        std::int64_t framesPresent = 0;
        std::int64_t framesExpected = 0;
        bool operator==(const TruncatedPixelData&) const = default;
    };
    struct UnexpectedEndOfData {
        bool operator==(const UnexpectedEndOfData&) const = default;
    };

    /// Alternatives in the order of `Kind`.
    using Payload = std::variant<NotADicomFile, UnsupportedTransferSyntax, MissingRequiredTag, InvalidPixelData,
                                 ReadFailed, NoImage, TruncatedPixelData, UnexpectedEndOfData>;

    static DicomError notADicomFile(std::filesystem::path url) { return DicomError(NotADicomFile{std::move(url)}); }
    static DicomError unsupportedTransferSyntax(std::string uid)
    {
        return DicomError(UnsupportedTransferSyntax{std::move(uid)});
    }
    static DicomError missingRequiredTag(std::uint16_t group, std::uint16_t element)
    {
        return DicomError(MissingRequiredTag{group, element});
    }
    static DicomError invalidPixelData(std::string reason) { return DicomError(InvalidPixelData{std::move(reason)}); }
    /// A read that failed with a system error; its description is the Russian
    /// text of the common errors and the system's own text otherwise.
    static DicomError readFailed(std::filesystem::path url, std::error_code underlying);
    /// A read that failed with an error described by the caller (in Russian).
    static DicomError readFailed(std::filesystem::path url, std::string underlyingDescription)
    {
        return DicomError(ReadFailed{std::move(url), {}, std::move(underlyingDescription)});
    }
    static DicomError noImage(std::filesystem::path url) { return DicomError(NoImage{std::move(url)}); }
    static DicomError truncatedPixelData(std::int64_t framesPresent, std::int64_t framesExpected)
    {
        return DicomError(TruncatedPixelData{framesPresent, framesExpected});
    }
    static DicomError unexpectedEndOfData() { return DicomError(UnexpectedEndOfData{}); }

    explicit DicomError(Payload payload) : m_payload(std::move(payload)) {}

    Kind kind() const { return static_cast<Kind>(m_payload.index()); }
    const Payload& payload() const { return m_payload; }

    /// The payload of case `T`, or null when the error is another case.
    template <typename T>
    const T* as() const
    {
        return std::get_if<T>(&m_payload);
    }

    /// The full Russian sentence for the user; never empty.
    std::string message() const;
    /// The same sentence, under the name the rest of the system asks for.
    std::string errorDescription() const { return message(); }

    bool operator==(const DicomError&) const = default;

private:
    Payload m_payload;
};

/// The Russian description of a system error as the user should read it: the
/// common file errors in Russian, the system's text for the rest.
std::string describeSystemError(std::error_code error);

} // namespace quor::dicom
