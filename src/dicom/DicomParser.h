// SPDX-License-Identifier: LicenseRef-Quor
// The DICOM Part-10 reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ByteBuffer.h"
#include "core/Vec3.h"
#include "dicom/DicomError.h"
#include "dicom/DicomFile.h"
#include "dicom/DicomMetadata.h"
#include "dicom/DicomTag.h"

/// The Part-10 reader: a pure function of a file's bytes, plus the pieces it is
/// made of (cursor, value rules, encapsulated pixel data, functional groups),
/// which writers, converters and tests reuse. Nothing here keeps state between
/// calls; every function is safe to call from many threads at once.
///
/// Hostile input: every read is clamped to the bytes that remain, nothing is
/// allocated from a length the file claims before it is checked against the
/// bytes, nested sequences cannot exhaust the stack, and every loop consumes
/// bytes, so a damaged file ends in a `DicomError` or a header with defaults,
/// never in a crash or a hang.
namespace quor::dicom::DicomParser {

/// Reads one Part-10 file from `data` (the whole file). `url` is stored in the
/// result and used in errors. When `inAppTemporaryLocation` is true, native
/// pixel data and single-fragment compressed frames of 4096 bytes or more share
/// the storage of `data`; otherwise the pixel bytes are copied. Sharing is safe when `data` is owned memory (a file
/// read with `core::MappedFile::readWhole`) or a mapping of a file in the
/// program's own folders (`isAppTemporaryLocation`); a mapping of a file the
/// user may change must be copied from.
[[nodiscard]] std::expected<DicomFilePtr, DicomError> parse(const core::ByteBuffer& data,
                                                            const std::filesystem::path& url,
                                                            bool inAppTemporaryLocation);

/// Whether `url` lies under one of the program's transient folders: the
/// temporary folder, the import work folder, and the home folder of a sandboxed
/// (containerised) program. Symbolic links are resolved on both sides. The
/// roots are found once, on first use.
bool isAppTemporaryLocation(const std::filesystem::path& url);

/// The bytes [offset, offset + length) of `source` (clamped): a copy when the
/// range or the whole buffer is shorter than 4096 bytes, otherwise a slice that
/// shares the storage of `source` and keeps it alive.
core::ByteBuffer sharedSlice(const core::ByteBuffer& source, std::size_t offset, std::size_t length);

/// Undefined length of an element or item.
inline constexpr std::uint32_t undefinedLength = 0xFFFFFFFFu;

/// The reading position in a file's bytes. Reads never fail: a number read with
/// too few bytes left gives 0 and does not advance; `read` and `skip` are
/// clamped to the end.
struct Cursor {
    core::ByteBuffer data;
    std::size_t offset = 0;
    bool bigEndian = false;

    std::size_t remaining() const { return offset < data.size() ? data.size() - offset : 0; }
    std::uint16_t readUInt16();
    std::uint32_t readUInt32();
    std::uint16_t readUInt16LE();
    std::uint32_t readUInt32LE();
    /// min(n, remaining) bytes as a view into `data` (valid while `data` lives).
    std::span<const std::uint8_t> read(std::size_t n);
    /// The same bytes as a buffer sharing `data`'s storage.
    core::ByteBuffer readShared(std::size_t n);
    void skip(std::size_t n);
};

/// The header of one data element. `vr` is two blanks in implicit VR and when
/// the two VR bytes are not ASCII.
struct ElementHeader {
    DicomTag tag;
    std::string vr;
    std::uint32_t length = 0;
};

/// True for the 13 VRs whose explicit-VR header has two reserved bytes and a
/// 32-bit length (OB, OD, OF, OL, OV, OW, SQ, SV, UC, UN, UR, UT, UV).
bool isLongLengthVR(std::string_view vr);

/// Reads an element header; fails with `unexpectedEndOfData` when fewer than 8
/// bytes remain.
std::expected<ElementHeader, DicomError> readElementHeader(Cursor& cursor, bool explicitVR);

/// Skips the items of a sequence of undefined length, up to and including its
/// Sequence Delimitation Item, at any nesting depth, without recursion.
void skipUndefinedLengthSequence(Cursor& cursor, bool explicitVR);

// Value rules. Text results are UTF-8.

/// The bytes as ISO 8859-1, trimmed of white space, line breaks and control
/// and format characters at both ends, with every NUL removed.
std::string cleanedText(std::span<const std::uint8_t> value);
/// The first backslash-separated part of the cleaned text as a signed decimal
/// 64-bit integer.
std::optional<std::int64_t> integerValue(std::span<const std::uint8_t> value);
/// Every backslash-separated part that parses as a C-locale floating-point
/// number (decimal, hexadecimal, inf, infinity, nan), in order.
std::vector<double> numberList(std::span<const std::uint8_t> value);
/// The first entry of `numberList`.
std::optional<double> firstNumber(std::span<const std::uint8_t> value);
/// Exactly `count` backslash-separated finite numbers, or nothing.
std::optional<std::vector<double>> exactNumbers(std::span<const std::uint8_t> value, std::size_t count);
/// A 16-bit value: binary for the VRs US, SS, OW and implicit VR (two blanks),
/// else parsed from text; 0 when it does not parse.
std::uint16_t uint16Value(std::span<const std::uint8_t> value, std::string_view vr, bool bigEndian);

/// Text encodings of Specific Character Set (0008,0005) that the reader knows.
enum class TextEncoding { isoLatin1, utf8, isoCyrillic, gb18030, isoLatin2, isoHebrew, isoLatin5, windows1251, dos866 };

/// The encoding a Specific Character Set value selects (ISO 8859-1 for anything
/// unknown or empty).
TextEncoding encodingForCharacterSet(std::span<const std::uint8_t> value);

/// The bytes decoded with `encoding`, or nothing when they are not valid in it.
std::optional<std::string> decodeText(std::span<const std::uint8_t> bytes, TextEncoding encoding);

/// Decodes a name or description so that text written by Russian-language
/// systems comes out as Cyrillic, also when the file declares no character set
/// or a wrong one. `declared` tells whether the file declared one; `encoding` is
/// the one in force.
std::string decodeLocalizedText(std::span<const std::uint8_t> bytes, bool declared, TextEncoding encoding);

/// `decodeLocalizedText`, then trimmed and NUL-free as for cleaned text.
std::string localizedText(std::span<const std::uint8_t> bytes, bool declared, TextEncoding encoding);

// Encapsulated pixel data.

/// One fragment of encapsulated Pixel Data.
struct EncapsulatedFragment {
    /// Offset of the fragment's Item tag counted from the first byte after the
    /// Basic Offset Table item: the offset the table uses.
    std::uint64_t itemOffset = 0;
    /// The fragment's bytes (shares the file's storage).
    core::ByteBuffer data;
};

/// Reads encapsulated Pixel Data from just after its header through the
/// Sequence Delimitation Item and cuts it into `numberOfFrames` frames. A frame of
/// several fragments is a joined copy; a frame of one fragment shares the file's
/// storage when `share` is true (under `sharedSlice`'s rule: what is shorter than
/// 4096 bytes is copied) and is a copy otherwise, as for native pixels in `parse`.
std::expected<std::vector<core::ByteBuffer>, DicomError> readEncapsulatedPixelData(Cursor& cursor,
                                                                                   std::int64_t numberOfFrames,
                                                                                   bool share);

/// Groups fragments into frames using the Basic Offset Table (or, without one,
/// one fragment per frame or all fragments as the only frame); `share` as above.
std::expected<std::vector<core::ByteBuffer>, DicomError>
framesFromFragments(const std::vector<EncapsulatedFragment>& fragments, const std::vector<std::uint32_t>& offsets,
                    std::int64_t numberOfFrames, bool share);

// Functional groups of enhanced multi-frame files.

/// What the functional-group items of one scope (the shared groups, or one
/// frame) hold.
struct FGAccumulator {
    std::optional<double> rescaleSlope;
    std::optional<double> rescaleIntercept;
    std::optional<Spacing2> pixelSpacing;
    std::optional<double> sliceThickness;
    std::optional<core::Vec3> iopRow;
    std::optional<core::Vec3> iopCol;
    std::optional<core::Vec3> imagePosition;
    /// Pixel Value Transformation Sequences (0028,9145) met.
    int pixelValueTransformSequenceCount = 0;
    /// Some such sequence did not hold exactly one item.
    bool hasInvalidPixelValueTransformItemCount = false;
};

/// The sequence tags that are walked as sequences in implicit VR, where the VR
/// is not written: Pixel Measures, Plane Position, Plane Orientation and Pixel
/// Value Transformation.
bool isImplicitFunctionalGroupSequence(DicomTag tag);

/// Reads every item of the Shared Functional Groups Sequence into `shared`.
/// `end` is the sequence's end offset, or nothing when open-ended.
void readSharedFunctionalGroups(Cursor& cursor, bool explicitVR, std::optional<std::size_t> end,
                                FGAccumulator& shared);
/// Reads the Per-Frame Functional Groups Sequence: one accumulator per item.
std::vector<FGAccumulator> readPerFrameFunctionalGroups(Cursor& cursor, bool explicitVR,
                                                        std::optional<std::size_t> end);
/// Reads the elements of one item into `accumulator`, following nested sequences.
void readFunctionalGroupItem(Cursor& cursor, bool explicitVR, std::optional<std::size_t> end,
                             FGAccumulator& accumulator);
/// Stores one element's value in `accumulator` when it is one the groups carry.
void applyFunctionalGroupElement(DicomTag tag, std::span<const std::uint8_t> value, FGAccumulator& accumulator);
/// Merges the shared and per-frame groups into `header` (whose `numberOfFrames`
/// is the frame count); fails on an ambiguous or incomplete rescale.
std::expected<void, DicomError> mergeFunctionalGroups(const FGAccumulator& shared,
                                                      const std::vector<FGAccumulator>& perFrame,
                                                      DicomMetadata& header);

} // namespace quor::dicom::DicomParser
