// SPDX-License-Identifier: LicenseRef-Quor
// The Part-10 reader: preamble, file meta group, data-set walk and image checks.
#include "dicom/DicomParser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <system_error>

#include "dicom/DicomTags.h"
#include "dicom/TransferSyntax.h"
#include "platform/AppPaths.h"

namespace quor::dicom::DicomParser {

namespace {

// The four bytes "DICM" follow the preamble, so the meta group starts at byte 132 and `parse`
// refuses anything shorter.
constexpr std::size_t kPreambleLength = 128;
// Smallest slice, in bytes, that `sharedSlice` hands out without copying: 4095 bytes are copied,
// 4096 are shared.
constexpr std::size_t kSharedSliceThreshold = 4096;
// Largest shortfall of native pixel bytes that `checkImage` fills with zeros instead of refusing
// the file.
constexpr std::size_t kMaxPixelPadding = 16;

constexpr DicomTag kPixelData{0x7FE0, 0x0010};
constexpr DicomTag kSharedFunctionalGroups{0x5200, 0x9229};
constexpr DicomTag kPerFrameFunctionalGroups{0x5200, 0x9230};

// The caller must make sure two bytes are there; nothing is checked here. Bytes 01 02 give 258
// when big-endian and 513 when little-endian.
std::uint16_t load16(const std::uint8_t* p, bool bigEndian)
{
    return bigEndian ? static_cast<std::uint16_t>((p[0] << 8) | p[1]) : static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t load32(const std::uint8_t* p, bool bigEndian)
{
    // Widened to unsigned before shifting: a byte of 0x80 or more shifted left by 24 as a plain
    // int would reach the sign bit.
    const std::uint32_t b0 = p[0], b1 = p[1], b2 = p[2], b3 = p[3];
    return bigEndian ? (b0 << 24) | (b1 << 16) | (b2 << 8) | b3 : b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
}

// The group comes first in both byte orders; only the bytes inside each half swap. (7FE0,0010) is
// E0 7F 10 00 in a little-endian file and 7F E0 00 10 in a big-endian one.
DicomTag readTag(Cursor& cursor)
{
    const std::uint16_t group = cursor.readUInt16();
    const std::uint16_t element = cursor.readUInt16();
    return {group, element};
}

// Reads the VR and length of an explicit-VR element whose tag was just read.
void readExplicitVRAndLength(Cursor& cursor, std::string& vr, std::uint32_t& length)
{
    const auto vrBytes = cursor.read(2);
    // Bytes outside ASCII cannot be a VR. The blank VR put in their place is not a long-length
    // one, so the element is read with a 16-bit length.
    if (vrBytes.size() == 2 && vrBytes[0] < 0x80 && vrBytes[1] < 0x80)
        vr.assign(reinterpret_cast<const char*>(vrBytes.data()), 2);
    else
        vr = "  ";
    // These two bytes are consumed in both cases. For "US" they are the length itself; for "OW"
    // they are reserved, their value is dropped and the real length is the 32-bit number that
    // follows.
    const std::uint16_t shortLength = cursor.readUInt16();
    length = isLongLengthVR(vr) ? cursor.readUInt32() : shortLength;
}

// An empty root would end up as "/" once the slash is added and then match every absolute path; a
// relative one would depend on the current directory.
bool isTemporaryRootCandidate(const std::filesystem::path& path)
{
    return !path.empty() && path.is_absolute();
}

// Roots and file paths must both go through here, or a temporary folder reached by a symbolic link
// would not match its real path. Parts of the path that do not exist are allowed; when resolving
// fails, the path is only tidied as text.
std::string resolvedPathString(const std::filesystem::path& path)
{
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(path, error);
    if (error)
        resolved = path.lexically_normal();
    return resolved.string();
}

std::vector<std::string> temporaryRoots()
{
    // A temporary folder the system cannot name is left out, and the imports folder is then the
    // only candidate.
    std::vector<std::filesystem::path> candidates;
    std::error_code error;
    const auto temporary = std::filesystem::temp_directory_path(error);
    if (!error)
        candidates.push_back(temporary);
    // The import work folder holds what the program extracted and converted
    // itself; it is as much the program's own as the temporary folder.
    candidates.push_back(platform::AppPaths::importsFolder());
    std::vector<std::string> roots;
    for (const auto& candidate : candidates) {
        if (!isTemporaryRootCandidate(candidate))
            continue;
        std::string root = resolvedPathString(candidate);
        // The closing slash makes the prefix test stop at a folder boundary: without it the root
        // /tmp/work would also match /tmp/workshop/a.dcm.
        if (!root.ends_with('/'))
            root += '/';
        roots.push_back(std::move(root));
    }
    return roots;
}

// The working values of one parse.
struct ParseState {
    DicomMetadata header;
    core::ByteBuffer pixelData;
    std::optional<std::vector<core::ByteBuffer>> encapsulatedFrames;
    // Zero stands for "not in the file"; `checkImage` uses it to tell a file without an image from
    // a damaged one.
    int rows = 0;
    int columns = 0;
    // Without Bits Allocated a sample counts as two bytes when `checkImage` works out the expected
    // size.
    int bitsAllocated = 16;
    int bitsStored = 16;
    bool isSigned = false;
    int samplesPerPixel = 1;
    // Text is decoded at the moment its element is met, so the character set only affects elements
    // after it. Data sets are ordered by tag, which puts (0008,0005) ahead of the names and
    // descriptions.
    TextEncoding textEncoding = TextEncoding::isoLatin1;
    bool characterSetDeclared = false;
    // Functional group values are gathered apart from `header` and reach it only through
    // `mergeFunctionalGroups`, after the whole data set was walked.
    FGAccumulator shared;
    std::vector<FGAccumulator> perFrame;
};

// The attributes `applyAttribute` reads; the same names key both switches.
bool isTableAttribute(std::uint32_t key)
{
    // `parse` skips the value of every tag not listed here, so a case added to `applyAttribute`
    // alone would never run.
    switch (key) {
    case tags::specificCharacterSet: case tags::imageType: case tags::sopInstanceUID:
    case tags::studyDate: case tags::modality: case tags::studyDescription:
    case tags::seriesDescription: case tags::patientName: case tags::patientID:
    case tags::patientSex: case tags::sliceThickness: case tags::radiographicMagnification:
    case tags::imagerPixelSpacing: case tags::studyInstanceUID: case tags::seriesInstanceUID:
    case tags::seriesNumber: case tags::instanceNumber: case tags::imagePositionPatient:
    case tags::imageOrientationPatient: case tags::sliceLocation: case tags::samplesPerPixel:
    case tags::photometricInterpretation: case tags::numberOfFrames: case tags::rows:
    case tags::columns: case tags::pixelSpacing: case tags::bitsAllocated:
    case tags::bitsStored: case tags::highBit: case tags::pixelRepresentation:
    case tags::pixelSpacingCalibrationType: case tags::windowCenter: case tags::windowWidth:
    case tags::rescaleIntercept: case tags::rescaleSlope: case tags::presentationLutShape:
        return true;
    default:
        return false;
    }
}

// Both numbers must be usable or neither is taken: 0.5 and 0.25 give a spacing, 0.5 and 0 give
// nothing, and so does a single number. Numbers after the second are ignored.
std::optional<Spacing2> positiveSpacing(std::span<const std::uint8_t> value)
{
    const auto numbers = numberList(value);
    if (numbers.size() < 2)
        return std::nullopt;
    const double first = numbers[0];
    const double second = numbers[1];
    if (!std::isfinite(first) || !std::isfinite(second) || !(first > 0) || !(second > 0))
        return std::nullopt;
    return Spacing2{first, second};
}

std::optional<double> finiteFirstNumber(std::span<const std::uint8_t> value)
{
    const auto number = firstNumber(value);
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return number;
}

// Changes ASCII letters only, whatever the locale, so the bytes of multi-byte UTF-8 characters
// stay intact.
std::string upperCased(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Applies one attribute of the table to the parse state.
std::expected<void, DicomError> applyAttribute(const ElementHeader& header, std::span<const std::uint8_t> value,
                                               bool bigEndian, ParseState& state)
{
    DicomMetadata& h = state.header;
    const auto u16 = [&] { return uint16Value(value, header.vr, bigEndian); };
    // Most unusable values leave the default from `DicomMetadata` in place, and the matching
    // `has...` flag stays false. Only the two rescale attributes make this function fail. When a
    // tag occurs twice, the later usable value replaces the earlier one.
    switch (header.tag.combined()) {
    case tags::specificCharacterSet:
        state.textEncoding = encodingForCharacterSet(value);
        state.characterSetDeclared = true;
        break;
    case tags::imageType: h.imageType = cleanedText(value); break;
    case tags::sopInstanceUID: h.sopInstanceUID = cleanedText(value); break;
    case tags::studyDate: h.studyDate = cleanedText(value); break;
    case tags::modality: h.modality = cleanedText(value); break;
    case tags::studyDescription:
        h.studyDescription = localizedText(value, state.characterSetDeclared, state.textEncoding);
        break;
    case tags::seriesDescription:
        h.seriesDescription = localizedText(value, state.characterSetDeclared, state.textEncoding);
        break;
    case tags::patientName:
        h.patientName = localizedText(value, state.characterSetDeclared, state.textEncoding);
        break;
    case tags::patientID:
        h.patientID = localizedText(value, state.characterSetDeclared, state.textEncoding);
        break;
    case tags::patientSex: h.patientSex = cleanedText(value); break;
    case tags::sliceThickness:
        // Any finite number is accepted, zero and negative ones included; users of the thickness
        // must check the sign themselves.
        if (const auto thickness = finiteFirstNumber(value)) {
            h.sliceThickness = *thickness;
            h.hasSliceThickness = true;
        }
        break;
    case tags::radiographicMagnification:
        if (const auto magnification = finiteFirstNumber(value); magnification && *magnification > 0)
            h.radiographicMagnification = *magnification;
        break;
    case tags::imagerPixelSpacing:
        if (const auto spacing = positiveSpacing(value))
            h.imagerPixelSpacing = *spacing;
        break;
    case tags::studyInstanceUID: h.studyInstanceUID = cleanedText(value); break;
    case tags::seriesInstanceUID: h.seriesInstanceUID = cleanedText(value); break;
    case tags::seriesNumber: h.seriesNumber = integerValue(value).value_or(0); break;
    case tags::instanceNumber: h.instanceNumber = integerValue(value).value_or(0); break;
    case tags::imagePositionPatient:
        if (const auto numbers = exactNumbers(value, 3)) {
            h.imagePosition = {(*numbers)[0], (*numbers)[1], (*numbers)[2]};
            h.hasImagePositionPatient = true;
        }
        break;
    case tags::imageOrientationPatient:
        // The six numbers are taken together, so the row and column vectors never mix file values
        // with defaults.
        if (const auto numbers = exactNumbers(value, 6)) {
            h.imageOrientationRow = {(*numbers)[0], (*numbers)[1], (*numbers)[2]};
            h.imageOrientationCol = {(*numbers)[3], (*numbers)[4], (*numbers)[5]};
            h.hasImageOrientationPatient = true;
        }
        break;
    case tags::sliceLocation:
        if (const auto location = firstNumber(value))
            h.sliceLocation = *location;
        break;
    case tags::samplesPerPixel: state.samplesPerPixel = u16(); break;
    case tags::photometricInterpretation:
        h.photometricInterpretation = upperCased(cleanedText(value));
        h.isMonochrome1 = h.photometricInterpretation == "MONOCHROME1";
        break;
    case tags::numberOfFrames: {
        const auto frames = integerValue(value);
        // A count that is unreadable, zero, negative or 1 becomes 1, which keeps the rule that
        // `numberOfFrames` is never below 1.
        h.numberOfFrames = frames && *frames >= 2 ? *frames : 1;
        break;
    }
    case tags::rows: state.rows = u16(); break;
    case tags::columns: state.columns = u16(); break;
    case tags::pixelSpacing:
        if (const auto spacing = positiveSpacing(value)) {
            h.pixelSpacing = *spacing;
            h.hasPixelSpacing = true;
        }
        break;
    case tags::bitsAllocated: state.bitsAllocated = u16(); break;
    case tags::bitsStored: state.bitsStored = u16(); break;
    case tags::highBit: h.highBit = u16(); break;
    // Only the value 1 means signed; any other value is read as unsigned.
    case tags::pixelRepresentation: state.isSigned = u16() == 1; break;
    case tags::pixelSpacingCalibrationType: h.pixelSpacingCalibrationType = upperCased(cleanedText(value)); break;
    case tags::presentationLutShape: h.presentationLutShape = upperCased(cleanedText(value)); break;
    // The result is assigned even when it is empty, so an unusable value leaves the window absent.
    case tags::windowCenter: h.windowCenter = finiteFirstNumber(value); break;
    case tags::windowWidth: h.windowWidth = finiteFirstNumber(value); break;
    // A missing intercept or slope keeps its default of 0 or 1, but one that is present and
    // unreadable fails the whole file: falling back to the default would show wrong measured
    // values without any sign of it.
    case tags::rescaleIntercept: {
        const auto intercept = finiteFirstNumber(value);
        if (!intercept)
            return std::unexpected(DicomError::invalidPixelData("Rescale Intercept содержит недопустимое число"));
        h.rescaleIntercept = *intercept;
        break;
    }
    case tags::rescaleSlope: {
        // A slope of 0 is finite and is stored as it stands; `usableRescaleSlope` turns it into 1
        // for the readers of pixel values.
        const auto slope = finiteFirstNumber(value);
        if (!slope)
            return std::unexpected(DicomError::invalidPixelData("Rescale Slope содержит недопустимое число"));
        h.rescaleSlope = *slope;
        break;
    }
    default: break;
    }
    return {};
}

// Reads the file meta group after "DICM" and returns the transfer syntax UID.
std::expected<std::string, DicomError> readFileMetaGroup(Cursor& cursor)
{
    // Stays in force when the meta group is missing or carries no (0002,0010).
    std::string transferSyntax(TransferSyntaxUID::explicitVRLittleEndian);
    const std::size_t start = cursor.offset;
    auto first = readElementHeader(cursor, true);
    if (!first)
        return std::unexpected(first.error());
    if (first->tag != DicomTag{0x0002, 0x0000} || first->length != 4) {
        // No usable meta group: the data set starts right after "DICM".
        cursor.offset = start;
        return transferSyntax;
    }
    const std::uint32_t groupLength = cursor.readUInt32LE();
    // The group length counts from the byte after its own value. With "DICM" ending at byte 132,
    // an 8-byte header and a 4-byte value, a length of 190 puts the end at 144 + 190 = 334.
    const std::size_t end = cursor.offset + groupLength;
    while (cursor.offset < end) {
        // A group length that points past the end of the file ends here as an error, since the
        // bytes run out before `end` is reached.
        if (cursor.remaining() < 8)
            return std::unexpected(DicomError::unexpectedEndOfData());
        auto header = readElementHeader(cursor, true);
        if (!header)
            return std::unexpected(header.error());
        const auto value = cursor.read(header->length);
        if (header->tag == DicomTag{0x0002, 0x0010})
            transferSyntax = cleanedText(value);
    }
    // A last element whose length overshoots the group leaves the cursor too far on; the declared
    // end wins, so that the data set is read from its first tag.
    cursor.offset = end;
    return transferSyntax;
}

// Checks the pixel matrix and the amount of native pixel data.
std::expected<void, DicomError> checkImage(ParseState& state, bool compressed, const std::filesystem::path& url)
{
    const auto rows = static_cast<std::int64_t>(state.rows);
    const auto columns = static_cast<std::int64_t>(state.columns);
    const auto bytes = static_cast<std::int64_t>(state.pixelData.size());
    const auto matrixReason = [&] {
        return "rows=" + std::to_string(rows) + ", cols=" + std::to_string(columns) + ", bytes=" + std::to_string(bytes);
    };
    // Nothing of an image is present, as in DICOM objects that carry no picture. This gets its own
    // error so it can be told apart from the next case, where some parts are there and others are
    // missing.
    if (rows == 0 && columns == 0 && bytes == 0)
        return std::unexpected(DicomError::noImage(url));
    if (rows == 0 || columns == 0 || bytes == 0)
        return std::unexpected(DicomError::invalidPixelData(matrixReason()));
    // The size of compressed data does not follow from the matrix, so only its presence can be
    // checked.
    if (compressed)
        return {};

    const std::int64_t frameSize =
        rows * columns * static_cast<std::int64_t>(state.samplesPerPixel) * (state.bitsAllocated / 8);
    const std::int64_t frames = std::max<std::int64_t>(state.header.numberOfFrames, 1);
    std::int64_t expected = 0;
    // A frame count whose size does not even fit in 64 bits cannot be present in
    // the file: it is refused as truncated rather than passed on unchecked.
    const bool overflows = __builtin_mul_overflow(frameSize, frames, &expected);
    // Surplus bytes are accepted and stay in the buffer, so its size can exceed the image. A frame
    // size of 0 also returns here, which keeps the division at the end from dividing by zero.
    if (!overflows && bytes >= expected)
        return {};
    // A 512 x 512 image with one 16-bit sample needs 524288 bytes. With 524280 present, 8 are
    // missing and become zeros; with 524270 present, 18 are missing and the file is refused.
    if (!overflows && expected - bytes <= static_cast<std::int64_t>(kMaxPixelPadding)) {
        std::vector<std::uint8_t> padded(static_cast<std::size_t>(expected), 0);
        std::copy(state.pixelData.begin(), state.pixelData.end(), padded.begin());
        state.pixelData = core::ByteBuffer::adopt(std::move(padded));
        return {};
    }
    // Reports how many whole frames are there: 5000000 bytes at 524288 per frame make 9, however
    // many the header promises.
    return std::unexpected(DicomError::truncatedPixelData(bytes / frameSize, frames));
}

} // namespace

// Too few bytes give 0 and leave the cursor where it is, which looks the same as a stored 0.
// Callers that must know the difference check `remaining()` first; the other number readers behave
// alike.
std::uint16_t Cursor::readUInt16()
{
    if (remaining() < 2)
        return 0;
    const auto value = load16(data.data() + offset, bigEndian);
    offset += 2;
    return value;
}

std::uint32_t Cursor::readUInt32()
{
    if (remaining() < 4)
        return 0;
    const auto value = load32(data.data() + offset, bigEndian);
    offset += 4;
    return value;
}

std::uint16_t Cursor::readUInt16LE()
{
    if (remaining() < 2)
        return 0;
    const auto value = load16(data.data() + offset, false);
    offset += 2;
    return value;
}

// Ignores the cursor's byte order, for values that are little-endian in every file, such as the
// length of the meta group.
std::uint32_t Cursor::readUInt32LE()
{
    if (remaining() < 4)
        return 0;
    const auto value = load32(data.data() + offset, false);
    offset += 4;
    return value;
}

// A length beyond the end is cut to what is left, so the result can be shorter than `n` and
// callers must go by its size. The bytes belong to `data` and are not copied.
std::span<const std::uint8_t> Cursor::read(std::size_t n)
{
    const std::size_t count = std::min(n, remaining());
    const std::span<const std::uint8_t> bytes(data.data() + std::min(offset, data.size()), count);
    offset += count;
    return bytes;
}

// Cuts and advances like `read`, but returns a buffer instead of a bare span.
core::ByteBuffer Cursor::readShared(std::size_t n)
{
    const std::size_t count = std::min(n, remaining());
    auto slice = data.slice(offset, count);
    offset += count;
    return slice;
}

void Cursor::skip(std::size_t n)
{
    offset += std::min(n, remaining());
}

// These VRs have two reserved bytes and a 32-bit length in explicit-VR files; all others, unknown
// ones included, have a 16-bit length.
bool isLongLengthVR(std::string_view vr)
{
    static constexpr std::array<std::string_view, 13> kLong{"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                                            "SV", "UC", "UN", "UR", "UT", "UV"};
    return std::find(kLong.begin(), kLong.end(), vr) != kLong.end();
}

// Takes 8 bytes, or 12 for an explicit VR with a long length. The cursor is left at the first byte
// of the value. Implicit files carry no VR, so it is set to two blanks there and tests on `vr` do
// not match.
std::expected<ElementHeader, DicomError> readElementHeader(Cursor& cursor, bool explicitVR)
{
    if (cursor.remaining() < 8)
        return std::unexpected(DicomError::unexpectedEndOfData());
    ElementHeader header;
    header.tag = readTag(cursor);
    if (explicitVR) {
        readExplicitVRAndLength(cursor, header.vr, header.length);
    } else {
        header.vr = "  ";
        header.length = cursor.readUInt32();
    }
    return header;
}

// Expects the cursor just after the header of the sequence and leaves it after the delimiter that
// closes it. Nesting is counted in a loop rather than by recursion, so deeply nested files use no
// call stack. If the data ends first, it stops without an error.
void skipUndefinedLengthSequence(Cursor& cursor, bool explicitVR)
{
    // Sequences and items alternate, so one depth counter is the whole stack:
    // even depths are inside a sequence, odd depths inside an item.
    std::size_t depth = 0;
    std::string vr;
    while (cursor.remaining() >= 8) {
        // Items and delimiters have a tag and a 32-bit length but no VR, even in explicit files,
        // so this level never reads one.
        if (depth % 2 == 0) {
            const DicomTag tag = readTag(cursor);
            const std::uint32_t length = cursor.readUInt32();
            if (tag != kItem) {
                // The Sequence Delimitation Item (or anything else) ends this sequence.
                if (depth == 0)
                    return;
                --depth;
                continue;
            }
            // An item of known length is jumped over with all it contains; only one of undefined
            // length has to be walked element by element. Example: item (depth 1), nested sequence
            // (2), its item (3), then the delimiters lead back 2, 1, 0.
            if (length == undefinedLength)
                ++depth;
            else
                cursor.skip(length);
            continue;
        }
        const DicomTag tag = readTag(cursor);
        if (tag == kItemDelimitation) {
            // Consumes the length field of the delimiter; it must be tested before the VR is read
            // because it has none.
            cursor.readUInt32();
            --depth;
            continue;
        }
        if (tag == kSequenceDelimitation) {
            // Leave the delimiter for the sequence level.
            cursor.offset -= 4;
            --depth;
            continue;
        }
        std::uint32_t length = 0;
        if (explicitVR)
            readExplicitVRAndLength(cursor, vr, length);
        else
            length = cursor.readUInt32();
        // Inside an item, an element of undefined length is taken as a nested sequence, whatever
        // its VR.
        if (length == undefinedLength)
            ++depth;
        else
            cursor.skip(length);
    }
}

core::ByteBuffer sharedSlice(const core::ByteBuffer& source, std::size_t offset, std::size_t length)
{
    const core::ByteBuffer slice = source.slice(offset, length);
    if (slice.size() < kSharedSliceThreshold || source.size() < kSharedSliceThreshold)
        return core::ByteBuffer::copyOf(slice.bytes());
    return slice;
}

bool isAppTemporaryLocation(const std::filesystem::path& url)
{
    // Built once, on the first call, and thread-safe as a local static. A temporary or imports
    // folder that changes later is not noticed.
    static const std::vector<std::string> roots = temporaryRoots();
    const std::string path = resolvedPathString(url);
    return std::any_of(roots.begin(), roots.end(), [&](const std::string& root) { return path.starts_with(root); });
}

// Walks the data set once from front to back, collecting values in `ParseState`, then merges the
// functional groups, fills in the pixel format and checks the image. The steps after the walk
// depend on that order, and the state is moved into the `DicomFile` last.
std::expected<DicomFilePtr, DicomError> parse(const core::ByteBuffer& data, const std::filesystem::path& url,
                                              bool inAppTemporaryLocation)
{
    // The size test has to come first, as `substr` throws when its start lies beyond the end.
    if (data.size() < kPreambleLength + 4 || data.view().substr(kPreambleLength, 4) != "DICM")
        return std::unexpected(DicomError::notADicomFile(url));

    Cursor cursor{data, kPreambleLength + 4, false};
    auto transferSyntax = readFileMetaGroup(cursor);
    if (!transferSyntax)
        return std::unexpected(transferSyntax.error());
    const auto syntax = acceptedTransferSyntax(*transferSyntax);
    if (!syntax)
        return std::unexpected(DicomError::unsupportedTransferSyntax(*transferSyntax));
    const bool explicitVR = syntax->explicitVR;
    // Set only now because the meta group is little-endian even when the data set after it is
    // big-endian.
    cursor.bigEndian = syntax->bigEndian;

    ParseState state;
    // Fewer than 8 leftover bytes cannot hold an element header; they end the walk without an
    // error.
    while (cursor.remaining() >= 8) {
        auto header = readElementHeader(cursor, explicitVR);
        if (!header)
            break;
        const bool undefined = header->length == undefinedLength;
        if (header->tag == kPixelData) {
            if (undefined) {
                // Relies on Number of Frames being read already, which tag order ensures:
                // (0028,0008) comes before (7FE0,0010).
                auto frames = readEncapsulatedPixelData(cursor, std::max<std::int64_t>(state.header.numberOfFrames, 1),
                                                        inAppTemporaryLocation);
                if (!frames)
                    return std::unexpected(frames.error());
                // Taken before the list is moved from. With several frames `pixelData` is the
                // first of them; with a single one it holds the whole image and no frame list is
                // kept.
                state.pixelData = frames->front();
                if (frames->size() >= 2)
                    state.encapsulatedFrames = std::move(*frames);
                else
                    state.encapsulatedFrames.reset();
            } else {
                const std::size_t start = cursor.offset;
                // A cut-off file gives the bytes it has; `checkImage` later decides whether they
                // are enough.
                const std::size_t count = std::min<std::size_t>(header->length, cursor.remaining());
                state.pixelData = inAppTemporaryLocation ? sharedSlice(data, start, count)
                                                         : core::ByteBuffer::copyOf(cursor.read(count));
                // `sharedSlice` does not move the cursor while `read` does; setting the offset
                // makes both ways end at the same byte.
                cursor.offset = start + count;
            }
            continue;
        }
        // Must be tested before the general sequence branches below, which would skip these two
        // groups unread.
        if (header->tag == kSharedFunctionalGroups || header->tag == kPerFrameFunctionalGroups) {
            const std::optional<std::size_t> end =
                undefined ? std::nullopt : std::optional<std::size_t>(cursor.offset + header->length);
            if (header->tag == kSharedFunctionalGroups)
                readSharedFunctionalGroups(cursor, explicitVR, end, state.shared);
            else
                state.perFrame = readPerFrameFunctionalGroups(cursor, explicitVR, end);
            continue;
        }
        // Skipped whole, so attributes inside a sequence, such as the UID of a referenced image,
        // cannot overwrite those of the file itself.
        if (header->vr == "SQ" && !undefined) {
            cursor.skip(header->length);
            continue;
        }
        // Implicit files show no "SQ", so here the undefined length alone marks a sequence. Their
        // sequences of known length fall through to the table test and are skipped there.
        if (undefined) {
            skipUndefinedLengthSequence(cursor, explicitVR);
            continue;
        }
        if (!isTableAttribute(header->tag.combined())) {
            cursor.skip(header->length);
            continue;
        }
        const auto value = cursor.read(header->length);
        if (auto applied = applyAttribute(*header, value, cursor.bigEndian, state); !applied)
            return std::unexpected(applied.error());
    }

    // Waits for the end of the walk because the groups, tagged (5200,xxxx), come after the plain
    // attributes they are merged with.
    if (auto merged = mergeFunctionalGroups(state.shared, state.perFrame, state.header); !merged)
        return std::unexpected(merged.error());

    // Put together only now, when all its parts are known, and before the header is moved into the
    // file object.
    state.header.pixelFormat = PixelFormat{state.rows,     state.columns,         state.bitsAllocated,
                                           state.bitsStored, state.isSigned,      state.samplesPerPixel,
                                           syntax->bigEndian};
    // May replace `pixelData` with a zero-filled copy, so it has to run before the buffer is moved
    // out.
    if (auto checked = checkImage(state, syntax->compressed, url); !checked)
        return std::unexpected(checked.error());

    return std::make_shared<const DicomFile>(url, std::move(state.header), std::move(state.pixelData),
                                             std::move(state.encapsulatedFrames), syntax->compressed,
                                             std::move(*transferSyntax));
}

} // namespace quor::dicom::DicomParser
