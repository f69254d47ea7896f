// SPDX-License-Identifier: LicenseRef-Quor
#include "xray/XRayDICOM.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include <unicode/ubrk.h>

#include "ceph/CephImageSource.h"
#include "core/ByteBuffer.h"
#include "core/Text.h"
#include "dicom/DicomLoader.h"
#include "dicom/DicomParser.h"
#include "dicom/DicomWriter.h"

namespace quor::xray::XRayDICOM {

// Reads single-frame monochrome DICOM pictures into grey images with a pixel size, and writes a
// 16-bit frame out as a Secondary Capture file. Reading parses the bytes, checks the header, and
// only then decodes the pixels; the film test applies the same header check, so both accept the
// same formats. Writing cleans the patient texts first, because the cleaned texts go both into the
// data set and into the text from which the file's UIDs are derived. Failures come back as values,
// either as the fixed message below or as the parser's or decoder's own.
const std::string_view unsupportedMessage = "Откройте однокадровый монохромный DICOM с 8- или 16-битными пикселями.";

namespace {

// Secondary Capture Image Storage. It goes into both the file meta group and the data set, which
// must name the same class.
constexpr std::string_view secondaryCaptureUID = "1.2.840.10008.5.1.4.1.1.7";
/// One eighth of the largest finite double: rescaled values and windows stay far from overflow.
constexpr double valueBound = 2.2471164185778946e307;
/// Seconds from 1 January 1970 to 1 January 2001, both UTC.
constexpr double unixSecondsAt2001 = 978'307'200.0;
constexpr std::size_t maxCharacters = 64;

const std::string& implementationClassUID()
{
    static const std::string uid = dicom::derivedDicomUID("Quor: XRay DICOM");
    return uid;
}

// An absent or NaN factor fails as well, so a factor that passes can be divided by without a zero
// check.
bool usableMagnification(const std::optional<double>& m)
{
    return m && *m >= 1.0 && *m <= 2.0;
}

XRayPixelSize horizontalFirst(const dicom::Spacing2& spacing)
{
    return {spacing[1], spacing[0]};
}

bool isLineBreak(char32_t c)
{
    // LF, VT, FF and CR, then next line, line separator and paragraph separator.
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The cluster must not be empty. A surrogate pair is combined into one code point: D83D DE00 gives
// 0x10000 + 0xF400 + 0x200 = 0x1F600.
char32_t firstScalar(std::u16string_view cluster)
{
    const char16_t lead = cluster[0];
    if (lead >= 0xD800 && lead <= 0xDBFF && cluster.size() > 1)
        return 0x10000 + ((char32_t{lead} - 0xD800) << 10) + (char32_t{cluster[1]} - 0xDC00);
    return lead;
}

/// The text's user-perceived characters (grapheme clusters), so a letter with its
/// combining marks, or CR LF, is one character when names are cut and cleaned.
std::vector<std::u16string> characters(std::string_view text)
{
    std::vector<std::u16string> result;
    const auto utf16 = core::utf8ToUtf16(text);
    if (!utf16 || utf16->empty())
        return result;
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, "", utf16->data(), static_cast<int32_t>(utf16->size()), &status);
    if (U_FAILURE(status)) {
        // Without a break iterator the text is still split, one UTF-16 unit per entry; CR LF then
        // counts as two.
        for (const char16_t unit : *utf16)
            result.emplace_back(1, unit);
        return result;
    }
    // Each pair of neighbouring boundaries encloses one cluster. The iterator reads the UTF-16
    // buffer in place, so that buffer has to live until the iterator is closed.
    for (int32_t start = ubrk_first(breaks), end = ubrk_next(breaks); end != UBRK_DONE;
         start = end, end = ubrk_next(breaks))
        result.push_back(utf16->substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    ubrk_close(breaks);
    return result;
}

/// The first 64 characters, and no more than 64 UTF-8 bytes: checkers and many
/// readers count the 64 of PN and LO in bytes, so a long Cyrillic name is cut at
/// the last whole character within them.
std::string joined(const std::vector<std::u16string>& parts)
{
    std::string text;
    for (std::size_t i = 0; i < std::min(parts.size(), maxCharacters); ++i) {
        const std::string character = core::utf16ToUtf8(parts[i]);
        // Stops at the first character that does not fit instead of trying shorter ones after it,
        // so the result is always a prefix. With two-byte Cyrillic letters, 32 fit and the 33rd
        // would make 66 bytes.
        if (text.size() + character.size() > maxCharacters)
            break;
        text += character;
    }
    return text;
}

/// "yyyyMMdd" and "HHmmss" of a stored date, in UTC or the machine's zone; empty
/// texts when the date has no four-digit year.
std::pair<std::string, std::string> dateAndTime(XRayDate date, bool utc)
{
    // Rounds down, not toward zero, so moments before 2001 keep their second: -0.5 becomes
    // 978307199, which is 23:59:59 on 31 December 2000 in UTC.
    const double unixSeconds = std::floor(date.secondsSince2001) + unixSecondsAt2001;
    // The negated comparison also turns NaN away. It has to precede the cast, which is undefined
    // for values that time_t cannot hold; the exact year limit is tested further down.
    if (!(std::abs(unixSeconds) < 4e11))
        return {};
    const auto seconds = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    if ((utc ? gmtime_r(&seconds, &parts) : localtime_r(&seconds, &parts)) == nullptr)
        return {};
    const int year = parts.tm_year + 1900;
    if (year < 1 || year > 9999)
        return {};
    char day[32];
    char time[32];
    std::snprintf(day, sizeof day, "%04d%02d%02d", year, parts.tm_mon + 1, parts.tm_mday);
    std::snprintf(time, sizeof time, "%02d%02d%02d", parts.tm_hour, parts.tm_min, parts.tm_sec);
    return {day, time};
}

void appendText(std::vector<std::uint8_t>& buffer, std::uint16_t group, std::uint16_t element, std::string_view vr,
                std::string_view text)
{
    dicom::appendDicomElement(buffer, group, element, vr, dicom::dicomValueData(text, vr));
}

void appendUS(std::vector<std::uint8_t>& buffer, std::uint16_t group, std::uint16_t element, std::uint16_t value)
{
    // Low byte first, as in the pixel data: 16 is stored as 10 00 in hexadecimal.
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
    dicom::appendDicomElement(buffer, group, element, "US", bytes);
}

// The byte count keeps joined fields apart: "ab" and "c" give "2:ab1:c", while "a" and "bc" give
// "1:a2:bc".
std::string lengthPrefixed(std::string_view text)
{
    return std::to_string(text.size()) + ":" + std::string(text);
}

// No value means the header is accepted. The rescale test multiplies the slope by 65536, more than
// the magnitude of any 16-bit sample, so every rescaled value stays within the bound.
std::optional<Failure> headerRefusal(const dicom::DicomMetadata& meta)
{
    const dicom::PixelFormat& format = meta.pixelFormat;
    const bool monochrome =
        meta.photometricInterpretation == "MONOCHROME1" || meta.photometricInterpretation == "MONOCHROME2";
    // The product is taken in 64 bits, since 65535 rows by 65535 columns would overflow a 32-bit
    // int.
    const bool sized = format.rows >= 1 && format.columns >= 1 &&
                       std::int64_t{format.rows} * std::int64_t{format.columns} <= maxPixelCount;
    const bool bits = (format.bitsAllocated == 8 || format.bitsAllocated == 16) && format.bitsStored >= 1 &&
                      format.bitsStored <= format.bitsAllocated;
    // The high bit may be missing, but if given it must be the top stored bit: 11 for 12 stored
    // bits.
    const bool highBit = !meta.highBit || *meta.highBit == format.bitsStored - 1;
    // Written as "below" so that a NaN fails.
    const bool rescale = std::abs(meta.rescaleSlope) * 65536.0 + std::abs(meta.rescaleIntercept) < valueBound;
    // A missing window value passes; NaN does not.
    const auto windowOK = [](const std::optional<double>& v) { return !v || std::abs(*v) < valueBound; };
    if (meta.numberOfFrames == 1 && format.samplesPerPixel == 1 && monochrome && sized && bits && highBit && rescale &&
        windowOK(meta.windowCenter) && windowOK(meta.windowWidth))
        return std::nullopt;
    return Failure{};
}

} // namespace

std::string Failure::message() const
{
    return kind == Kind::unsupported ? std::string(unsupportedMessage) : passedMessage;
}

bool isDICOM(std::span<const std::uint8_t> bytes, const std::filesystem::path& url)
{
    // The extension alone is enough, whatever the bytes hold. Otherwise "DICM" must follow the
    // 128-byte preamble, and the length is tested before those bytes are indexed.
    const std::string extension = core::toLowerAscii(url.extension().string());
    if (extension == ".dcm" || extension == ".dicom")
        return true;
    return bytes.size() >= 132 && bytes[128] == 'D' && bytes[129] == 'I' && bytes[130] == 'C' && bytes[131] == 'M';
}

bool isFilmByContent(const std::filesystem::path& file)
{
    // Twice the largest picture read at 16 bits: room for a header and padding, while a
    // multi-frame volume of hundreds of megabytes is never read on the way.
    constexpr std::uintmax_t largestFilm = 2 * 2 * static_cast<std::uintmax_t>(maxPixelCount);
    // With an error code, a missing or unreadable file gives false here instead of an exception.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size < 132 || size > largestFilm)
        return false;
    if (!dicom::DicomLoader::hasPreamble(file))
        return false;
    const auto parsed = dicom::DicomLoader::parseFile(file);
    if (!parsed)
        return false;
    const dicom::DicomMetadata& meta = (*parsed)->metadata();
    // Position and orientation together place a slice in space, so such a file counts as part of a
    // volume; only one of them does not exclude it.
    const bool inVolume = meta.modality == "CT" || (meta.hasImagePositionPatient && meta.hasImageOrientationPatient);
    return !inVolume && !headerRefusal(meta);
}

// Gives the size at the object, horizontal first, or nothing when the header cannot tell it from
// the size at the detector. For example, an imager spacing of 0.125 alone with a magnification of
// 1.25 gives 0.125 / 1.25 = 0.1.
std::optional<XRayPixelSize> pixelSize(const dicom::DicomMetadata& meta)
{
    const bool calibrated =
        meta.pixelSpacingCalibrationType == "GEOMETRY" || meta.pixelSpacingCalibrationType == "FIDUCIAL";
    const bool magnification = usableMagnification(meta.radiographicMagnification);
    // Reads the magnification unchecked, so it may be called only once `magnification` is known to
    // be true.
    const auto divided = [&](const dicom::Spacing2& spacing) {
        const XRayPixelSize size = horizontalFirst(spacing);
        const double m = *meta.radiographicMagnification;
        return XRayPixelSize{size.first / m, size.second / m};
    };
    if (meta.hasPixelSpacing) {
        if (calibrated)
            return horizontalFirst(meta.pixelSpacing);
        if (!meta.imagerPixelSpacing)
            return std::nullopt;
        const dicom::Spacing2& ps = meta.pixelSpacing;
        const dicom::Spacing2& ips = *meta.imagerPixelSpacing;
        // More than one percent apart on either axis counts as different: against an imager
        // spacing of 0.100, 0.1005 is the same and 0.090 is not.
        const bool differs = std::abs(ps[0] - ips[0]) > 0.01 * ips[0] || std::abs(ps[1] - ips[1]) > 0.01 * ips[1];
        // Comes before the magnification: a pixel spacing that differs from the detector's is
        // taken as already corrected, and dividing it would correct it twice.
        if (differs)
            return horizontalFirst(ps);
        if (magnification)
            return divided(ps);
        return std::nullopt;
    }
    if (meta.imagerPixelSpacing && magnification)
        return divided(*meta.imagerPixelSpacing);
    return std::nullopt;
}

std::expected<Picture, Failure> read(std::span<const std::uint8_t> bytes, const std::filesystem::path& url)
{
    const auto file = dicom::DicomParser::parse(core::ByteBuffer::copyOf(bytes), url, false);
    if (!file)
        return std::unexpected(Failure{Failure::Kind::passedOn, file.error().message()});
    const dicom::DicomMetadata& meta = (*file)->metadata();
    // Refused before decoding, so no pixel work is spent on a format that is not supported.
    if (auto refusal = headerRefusal(meta))
        return std::unexpected(*refusal);
    auto converted = ceph::decodeDicomCephImage(**file);
    if (!converted)
        return std::unexpected(Failure{Failure::Kind::passedOn, converted.error().message()});
    ceph::CephGrayImage& grey = converted->image;
    // The pixels are moved out of the local decoding result, not copied; `grey` must not be used
    // for them afterwards.
    return Picture{core::GrayImage(grey.width, grey.height, std::move(grey.pixels)), pixelSize(meta)};
}

std::string dicomPatientName(std::string_view name)
{
    std::vector<std::u16string> parts = characters(name);
    for (auto& part : parts) {
        // "^" and "=" divide a PN value into parts and a backslash separates values, so "A^B"
        // becomes "A B" and stays one plain name. CR LF is one cluster and leaves a single space.
        const bool separator = part == u"^" || part == u"=" || part == u"\\";
        if (separator || isLineBreak(firstScalar(part)))
            part = u" ";
    }
    return joined(parts);
}

std::string dicomPatientID(const XRayPatient& card)
{
    // An empty chart number falls back to the card's id, so the patient can still be told apart.
    std::vector<std::u16string> parts = characters(card.chartNumber.empty() ? card.id.toString() : card.chartNumber);
    for (auto& part : parts) {
        if (part == u"\\")
            part = u" ";
    }
    return joined(parts);
}

std::expected<std::vector<std::uint8_t>, XRayImageFailure>
fileData(std::span<const std::uint16_t> frame, const core::Uuid& imageId, XRayDate date, const XRayPatient* card)
{
    // Checked first because the rows and columns written below are fixed, and minmax needs at
    // least one sample.
    if (frame.size() != frameSampleCount)
        return std::unexpected(XRayImageFailure::exportImage);
    const auto [low, high] = std::ranges::minmax(frame);

    const std::string name = card ? dicomPatientName(card->name) : std::string();
    const std::string patientID = card ? dicomPatientID(*card) : std::string();
    // The birth date is read in the machine's zone as a calendar day, while the study date and
    // time are in UTC, matching the "+0000" offset written below.
    const std::string birthDate = card && card->birthDate ? dateAndTime(*card->birthDate, false).first : std::string();
    const auto [studyDate, studyTime] = dateAndTime(date, true);

    std::string base = "Quor: XRay frame " + imageId.toString();
    if (card) {
        // The patient fields enter as they are written to the file, so correcting a name or number
        // changes the text the UIDs come from.
        base += ":" + lengthPrefixed(card->id.toString()) + lengthPrefixed(name) + lengthPrefixed(patientID) +
                lengthPrefixed(birthDate);
    }
    const std::string uidBase = dicom::derivedDicomUID(base);
    // The suffixes split one base into instance (.1), study (.2) and series (.3). The base holds
    // the image id, so each image gets a study and series of its own.
    const std::string sopInstanceUID = uidBase + ".1";

    dicom::Part10Buffers buffers =
        dicom::makeFileMetaGroup(secondaryCaptureUID, sopInstanceUID, implementationClassUID());
    auto& set = buffers.dataSet;
    // ISO_IR 192 declares UTF-8. Only the card's texts can go beyond ASCII, so without a card it
    // is left out.
    if (card)
        appendText(set, 0x0008, 0x0005, "CS", "ISO_IR 192");
    // Elements must stay in ascending tag order, as DICOM requires; a new one belongs at its tag's
    // place, not at the end.
    appendText(set, 0x0008, 0x0008, "CS", "DERIVED\\SECONDARY");
    appendText(set, 0x0008, 0x0016, "UI", secondaryCaptureUID);
    appendText(set, 0x0008, 0x0018, "UI", sopInstanceUID);
    appendText(set, 0x0008, 0x0020, "DA", studyDate);
    appendText(set, 0x0008, 0x0023, "DA", studyDate);
    appendText(set, 0x0008, 0x0030, "TM", studyTime);
    appendText(set, 0x0008, 0x0033, "TM", studyTime);
    // Unknown values are written empty here and below, because these attributes must be present
    // even without a value.
    appendText(set, 0x0008, 0x0050, "SH", "");
    appendText(set, 0x0008, 0x0060, "CS", "IO");
    appendText(set, 0x0008, 0x0064, "CS", "DI");
    appendText(set, 0x0008, 0x0090, "PN", "");
    appendText(set, 0x0008, 0x0201, "SH", "+0000");
    appendText(set, 0x0010, 0x0010, "PN", name);
    appendText(set, 0x0010, 0x0020, "LO", patientID);
    appendText(set, 0x0010, 0x0030, "DA", birthDate);
    appendText(set, 0x0010, 0x0040, "CS", "");
    appendText(set, 0x0018, 0x1018, "LO", "Quor");
    appendText(set, 0x0020, 0x000D, "UI", uidBase + ".2");
    appendText(set, 0x0020, 0x000E, "UI", uidBase + ".3");
    appendText(set, 0x0020, 0x0010, "SH", "");
    appendText(set, 0x0020, 0x0011, "IS", "1");
    appendText(set, 0x0020, 0x0013, "IS", "1");
    appendText(set, 0x0020, 0x0020, "CS", "");
    appendUS(set, 0x0028, 0x0002, 1);
    // The lowest sample is shown white.
    appendText(set, 0x0028, 0x0004, "CS", "MONOCHROME1");
    appendUS(set, 0x0028, 0x0010, static_cast<std::uint16_t>(frameRows));
    appendUS(set, 0x0028, 0x0011, static_cast<std::uint16_t>(frameColumns));
    appendUS(set, 0x0028, 0x0100, 16);
    appendUS(set, 0x0028, 0x0101, 16);
    // One less than the bits stored, the relation the header check demands on reading.
    appendUS(set, 0x0028, 0x0102, 15);
    appendUS(set, 0x0028, 0x0103, 0);
    appendText(set, 0x0028, 0x0301, "CS", "NO");
    // Exact: the sum of two 16-bit samples plus one halves without rounding in a double.
    const double center[1] = {(static_cast<double>(low) + static_cast<double>(high) + 1.0) / 2.0};
    // For samples from 100 to 300 the centre is 200.5 and the width 201, whose linear window runs
    // exactly from 100 to 300. A flat frame gets width 1, the least DICOM allows, never 0.
    const double width[1] = {static_cast<double>(high) - static_cast<double>(low) + 1.0};
    dicom::appendDecimalStringElement(buffers, 0x0028, 0x1050, center);
    dicom::appendDecimalStringElement(buffers, 0x0028, 0x1051, width);

    std::vector<std::uint8_t> pixels(frame.size() * 2);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        pixels[2 * i] = static_cast<std::uint8_t>(frame[i] & 0xFF);
        pixels[2 * i + 1] = static_cast<std::uint8_t>(frame[i] >> 8);
    }
    // Comes last because the pixel data tag is higher than all those before it.
    dicom::appendPixelDataElement(buffers, pixels);
    return dicom::part10FileData(buffers.fileMeta, buffers.dataSet);
}

} // namespace quor::xray::XRayDICOM
