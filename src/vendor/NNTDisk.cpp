// SPDX-License-Identifier: LicenseRef-Quor
#include "vendor/NNTDisk.h"

#include "core/MappedFile.h"
#include "core/Text.h"
#include "vendor/VendorText.h"
#include "vendor/VendorVolumeWriter.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quor::vendor {

namespace {

// Turns one document and its slice files into a DICOM series. convert() drives it:
// readDocumentInfo() collects texts and dates from the document's bytes, readSliceHeader() checks
// each slice file, and a VendorVolumeWriter is created only after the sorted stack has proved
// regular. Samples are then fetched slice by slice through readSlicePixels(), so this code keeps
// the headers of the whole stack but the pixels of one slice at a time. The byte helpers do not
// check bounds; their callers compare sizes first. Missing document facts just leave fields empty,
// while a slice that fails a check stops the conversion.
constexpr std::size_t maxModelUnits = 64;

VendorConversionError nntFailure(std::string detail)
{
    return VendorConversionError::failure(VendorFormat::nnt, std::move(detail));
}

// The view shares the storage of `bytes`, so it must not outlive them. Its length is explicit, so
// zero bytes inside binary data do not end it.
std::string_view nntText(std::span<const std::uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Little-endian read without a bounds check: the caller must have made sure that at + 2 bytes
// exist.
std::uint16_t u16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t u32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    // Each byte is widened before the shift. Unwidened, it would be promoted to a signed int, and
    // a top byte of 0x80 or more shifted by 24 would reach the sign bit. Bytes 01 02 00 00 give
    // 513.
    return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8)
        | (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

std::uint64_t u64(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint64_t>(u32(bytes, at)) | (static_cast<std::uint64_t>(u32(bytes, at + 4)) << 32);
}

float f32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    // Reinterprets the bits and converts nothing, so NaN and infinity can come out;
    // parseSliceHeader() has to reject them.
    return std::bit_cast<float>(u32(bytes, at));
}

// Bounded forward reads over the document; a failed read leaves the position.
class Cursor {
public:
    // `position` must not exceed the size of `bytes`. The unsigned subtractions in skip() and
    // word64() rely on this and would wrap to a huge count otherwise; every successful read keeps
    // it true.
    Cursor(std::span<const std::uint8_t> bytes, std::size_t position) : m_bytes(bytes), m_position(position) {}

    // readCString() takes m_position by reference and advances it only on success.
    std::optional<std::string> string() { return NNTDisk::readCString(m_bytes, m_position); }

    bool skip(std::size_t count)
    {
        if (m_bytes.size() - m_position < count)
            return false;
        m_position += count;
        return true;
    }

    std::optional<std::uint64_t> word64()
    {
        if (m_bytes.size() - m_position < 8)
            return std::nullopt;
        const auto value = u64(m_bytes, m_position);
        m_position += 8;
        return value;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position;
};

// Position right after the first occurrence of `name`, or nothing.
std::optional<std::size_t> after(std::span<const std::uint8_t> bytes, std::string_view name)
{
    // Searches the raw bytes from the start, so a name that occurs twice yields the place after
    // its first occurrence.
    const auto at = nntText(bytes).find(name);
    if (at == std::string_view::npos)
        return std::nullopt;
    return at + name.size();
}

bool isWhiteSpace(char32_t c)
{
    // All of these values lie below 0x10000 and outside the surrogate range, so trimWhiteSpace()
    // can test single UTF-16 units without cutting a surrogate pair.
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == 0x85
        || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F
        || c == 0x205F || c == 0x3000;
}

// Trims white space (including Unicode spaces) at both ends of a UTF-8 text.
std::string trimWhiteSpace(const std::string& text)
{
    const auto utf16 = core::utf8ToUtf16(text);
    // Text that does not convert to UTF-16 still gets the plain trim and is not dropped.
    if (!utf16)
        return std::string(core::trimmed(text));
    // A view into `utf16`: trimming only narrows it, and nothing is copied until the conversion
    // back.
    std::u16string_view units = *utf16;
    while (!units.empty() && isWhiteSpace(units.front()))
        units.remove_prefix(1);
    while (!units.empty() && isWhiteSpace(units.back()))
        units.remove_suffix(1);
    return core::utf16ToUtf8(units);
}

// The first `count` characters (code points) of a UTF-8 text.
std::string firstCharacters(const std::string& text, std::size_t count)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // UTF-8 continuation bytes have the form 10xxxxxx, so only the first byte of a character
        // passes this test. The cut falls just before the first byte of character count + 1 and
        // never splits one: with count 1, the bytes D0 98 D1 8F are cut at index 2.
        if ((byte & 0xC0) != 0x80) {
            if (characters == count)
                return text.substr(0, i);
            ++characters;
        }
    }
    return text;
}

double dayValue(std::uint64_t bits)
{
    // Dates are stored as the bits of a double. The raw integer is kept apart from it because
    // readScanRecord() saves it unrounded as studyStamp.
    return std::bit_cast<double>(bits);
}

void readPatientRecord(std::span<const std::uint8_t> document, NNTDisk::DocumentInfo& info)
{
    // The fields have no offsets of their own: strings vary in length, so each one is found only
    // by reading or skipping everything before it. Changing one step shifts all later fields.
    const auto start = after(document, "CDatiAnagraficiPaziente");
    if (!start)
        return;
    Cursor cursor(document, *start);
    const auto family = cursor.string();
    const auto given = family ? cursor.string() : std::nullopt;
    if (!family || !given)
        return;
    // Names are stored before the rest is read, so a record cut short further on still yields
    // them.
    info.familyName = trimWhiteSpace(*family);
    info.givenName = trimWhiteSpace(*given);
    // Three strings that are not used; they are read only to move the cursor.
    for (int i = 0; i < 3; ++i) {
        if (!cursor.string())
            return;
    }
    if (!cursor.skip(4))
        return;
    const auto birth = cursor.word64();
    if (!birth)
        return;
    // A day count outside the accepted range leaves birthDate empty, but reading goes on, since
    // the sex field can still be reached.
    if (const auto date = NNTDisk::dateStrings(dayValue(*birth)))
        info.birthDate = date->first;
    if (!cursor.string() || !cursor.string())
        return;
    // Only these three codes are accepted; any other text leaves `sex` empty.
    if (const auto sex = cursor.string(); sex && (*sex == "F" || *sex == "M" || *sex == "O"))
        info.sex = *sex;
}

void readScanRecord(std::span<const std::uint8_t> document, NNTDisk::DocumentInfo& info)
{
    const auto start = after(document, "CDatiScansioneDoc");
    if (!start)
        return;
    Cursor cursor(document, *start);
    // From the class name the path to the stamp is 22 bytes, three strings and 8 bytes. A failure
    // anywhere on it leaves the scan fields untouched.
    if (!cursor.skip(22))
        return;
    for (int i = 0; i < 3; ++i) {
        if (!cursor.string())
            return;
    }
    if (!cursor.skip(8))
        return;
    const auto stamp = cursor.word64();
    if (!stamp)
        return;
    const auto date = NNTDisk::dateStrings(dayValue(*stamp));
    if (!date)
        return;
    // Date, time and stamp are set together or not at all, so convert() may test studyDate alone
    // before it copies both texts.
    info.studyDate = date->first;
    info.studyTime = date->second;
    info.studyStamp = *stamp;
}

void readModel(std::span<const std::uint8_t> document, NNTDisk::DocumentInfo& info)
{
    // The key is stored as UTF-16LE, so the marker puts a zero byte after each ASCII letter. It is
    // built once, on the first call.
    static const std::string marker = [] {
        std::string utf16;
        for (const char c : std::string_view("DeviceModel_Name=")) {
            utf16.push_back(c);
            utf16.push_back('\0');
        }
        return utf16;
    }();
    const auto start = after(document, marker);
    if (!start)
        return;
    std::string units;
    // The text has no length prefix. It ends at a zero unit, at '|' (0x7C), at the end of the
    // document or after 64 units, which is 128 bytes in `units`. The at + 2 test also stops before
    // a lone last byte.
    for (std::size_t at = *start; at + 2 <= document.size() && units.size() < 2 * maxModelUnits; at += 2) {
        const auto unit = u16(document, at);
        if (unit == 0x0000 || unit == 0x007C)
            break;
        units.push_back(static_cast<char>(document[at]));
        units.push_back(static_cast<char>(document[at + 1]));
    }
    info.model = VendorText::decodeUtf16LeLossy(units);
}

std::error_code nntLastError()
{
    return {errno, std::generic_category()};
}

// Reads up to `count` bytes at `offset`; fewer only at the end of the file.
std::expected<std::vector<std::uint8_t>, std::error_code> readAt(int fd, std::uint64_t offset, std::size_t count)
{
    std::vector<std::uint8_t> buffer(count);
    std::size_t got = 0;
    // pread() may deliver less than asked, so the loop continues from `got`. An interrupted call
    // is repeated, and a return of 0 means the end of the file.
    while (got < count) {
        const ssize_t read = ::pread(fd, buffer.data() + got, count - got, static_cast<off_t>(offset + got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return std::unexpected(nntLastError());
        if (read == 0)
            break;
        got += static_cast<std::size_t>(read);
    }
    // Cuts the buffer to what really arrived; callers detect a short file by comparing this size
    // with the one they asked for.
    buffer.resize(got);
    return buffer;
}

// Owns the descriptor and closes it on destruction; copying is deleted because two owners would
// close the same one. A negative fd() means the open failed, and errno then holds the reason, so
// callers must read it before another system call.
class ReadOnlyFile {
public:
    // Only regular files are opened: a pipe named like a slice must not block the walk.
    explicit ReadOnlyFile(const std::filesystem::path& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK))
    {
        struct stat info {};
        // O_NONBLOCK lets the open of a pipe return at once, and this test then turns it away
        // together with directories and devices.
        if (m_fd >= 0 && (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))) {
            ::close(m_fd);
            m_fd = -1;
            // Set after close(), which may change errno itself. A file that is not regular sets no
            // error of its own, so the caller would otherwise report a stale one.
            errno = EINVAL;
        }
    }
    ~ReadOnlyFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

std::unexpected<VendorConversionError> readError(const std::filesystem::path& path, std::error_code code)
{
    return std::unexpected(
        VendorConversionError::fileSystem(VendorFormat::nnt, VendorConversionError::Operation::readSource, path, code));
}

} // namespace

std::optional<std::string> NNTDisk::readCString(std::span<const std::uint8_t> bytes, std::size_t& position)
{
    const std::size_t p = position;
    // The first test keeps the subtraction from wrapping when the position lies past the end.
    if (p > bytes.size() || bytes.size() - p < 4)
        return std::nullopt;
    if (bytes[p] != 0xFF || bytes[p + 1] != 0xFE || bytes[p + 2] != 0xFF)
        return std::nullopt;
    std::size_t length = bytes[p + 3];
    std::size_t characters = p + 4;
    // A length byte of 0xFF announces a 16-bit length in the next two bytes, so the text starts at
    // p + 6 instead of p + 4. Shorter texts use the byte itself.
    if (length == 0xFF) {
        if (bytes.size() - p < 6)
            return std::nullopt;
        length = u16(bytes, p + 4);
        characters = p + 6;
    }
    // The length counts UTF-16 units, two bytes each. With the record at 100 and a length of 3,
    // the text starts at 104 and the new position is 110.
    if (bytes.size() - characters < 2 * length)
        return std::nullopt;
    position = characters + 2 * length;
    return VendorText::decodeUtf16LeLossy(nntText(bytes.subspan(characters, 2 * length)));
}

std::optional<std::pair<std::string, std::string>> NNTDisk::dateStrings(double days)
{
    // Accepts 1899-12-31 up to, but not including, 2100-01-01. Testing for finite values first
    // matters because NaN would pass both comparisons and then reach the integer cast.
    if (!std::isfinite(days) || days < 1 || days >= 73051)
        return std::nullopt;
    using namespace std::chrono;
    // 25569 is the day count of 1970-01-01, so the subtraction moves the value to the Unix epoch.
    // 25569.5 becomes 43200 seconds and gives "19700101" and "120000".
    const auto seconds = static_cast<std::int64_t>(std::floor((days - 25569.0) * 86400.0));
    const sys_seconds instant{std::chrono::seconds(seconds)};
    // Rounding down, not towards zero, keeps the time of day positive before 1970: 25568.75 is
    // -21600 seconds, which gives "19691231" and "180000".
    const auto day = floor<std::chrono::days>(instant);
    const year_month_day date{day};
    const hh_mm_ss<std::chrono::seconds> time{instant - day};
    std::array<char, 32> dateText{};
    std::array<char, 32> timeText{};
    std::snprintf(dateText.data(), dateText.size(), "%04d%02u%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    std::snprintf(timeText.data(), timeText.size(), "%02d%02d%02d", static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
    return std::pair<std::string, std::string>{dateText.data(), timeText.data()};
}

NNTDisk::DocumentInfo NNTDisk::readDocumentInfo(std::span<const std::uint8_t> document)
{
    DocumentInfo info;
    readPatientRecord(document, info);
    if (const auto start = after(document, "CCoppiaIDPazientiDB")) {
        std::size_t position = *start;
        // The ID string follows its class name directly. It is cut to 64 characters, the longest
        // patient ID DICOM allows.
        if (const auto id = readCString(document, position))
            info.patientID = firstCharacters(*id, 64);
    }
    readScanRecord(document, info);
    readModel(document, info);
    return info;
}

bool NNTDisk::isSliceFileName(std::string_view name, std::string_view baseName)
{
    // The dot right after the base keeps studies apart: for base "scan", "scan.a001" passes and
    // "scan2.a001" does not.
    if (!name.starts_with(baseName) || name.size() <= baseName.size() || name[baseName.size()] != '.')
        return false;
    const auto extension = name.substr(name.rfind('.') + 1);
    if (extension.size() < 4 || (extension[0] != 'a' && extension[0] != 'A'))
        return false;
    return std::all_of(extension.begin() + 1, extension.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool NNTDisk::detect(const std::filesystem::path& file)
{
    // The extension is compared first, so files with other extensions are not opened.
    return core::toLowerAscii(file.extension().string()) == ".vdh" && fileStartsWith(file, documentSignature);
}

bool NNTDisk::isCompanionFile(const std::filesystem::path& file)
{
    const std::string extension = core::toLowerAscii(file.extension().string());
    // The document is not its own companion, and a file without an extension is not taken for a
    // slice.
    if (extension.empty() || extension == "." || extension == ".vdh")
        return false;
    auto document = file;
    document.replace_extension(".vdh");
    return fileStartsWith(document, documentSignature);
}

std::expected<NNTDisk::Slice, VendorConversionError> NNTDisk::parseSliceHeader(std::span<const std::uint8_t> header,
                                                                              std::span<const std::uint8_t> block)
{
    // One phrase covers every mismatch of layout, so the user sees the same message whichever
    // check failed.
    const auto otherVersion = [] { return std::unexpected(nntFailure("другая версия формата")); };
    // The size test must come first: first() and u32() need those bytes to exist.
    if (header.size() < sliceHeaderBytes || nntText(header.first(13)) != sliceSignature || u32(header, 13) != 7)
        return otherVersion();
    if (block.size() < parameterBlockBytes)
        return otherVersion();
    const std::uint32_t width = u32(block, 4);
    const std::uint32_t height = u32(block, 8);
    if (width < 1 || width > 4096 || height < 1 || height > 4096)
        return otherVersion();
    // The stored byte count must match two bytes per sample, so 512 x 512 needs 524288.
    // readSliceHeader() has already used this number to find the block, and a match shows that the
    // block follows the pixels directly.
    if (u32(header, 17) != static_cast<std::uint64_t>(width) * height * 2)
        return otherVersion();
    if (u16(block, 12) != 16 || u16(block, 14) != 2)
        return otherVersion();
    const auto text = nntText(block);
    // The explicit lengths are needed because these literals contain zero bytes, at which a plain
    // C string would end.
    if (text.substr(18, 6) != std::string_view("\xFF\xFF\x03\x00\x10\x00", 6) || text.substr(24, 16) != "CParamImmagineRT"
        || text.substr(52, 6) != std::string_view("\xFF\xFF\x01\x00\x11\x00", 6)
        || text.substr(58, 17) != "CMatriceRotazione" || text.substr(111, 2) != std::string_view("\x03\x80", 2))
        return otherVersion();
    // Two 3 x 3 matrices of floats must both be the identity. Indexes 0, 4 and 8 form the
    // diagonal, hence i % 4.
    for (const std::size_t matrix : {std::size_t{75}, std::size_t{113}}) {
        for (std::size_t i = 0; i < 9; ++i) {
            const double expected = i % 4 == 0 ? 1.0 : 0.0;
            const double value = f32(block, matrix + 4 * i);
            // Written as a negated comparison so that NaN, for which every ordering test is false,
            // is rejected too.
            if (!(std::abs(value - expected) <= 0.0001))
                return std::unexpected(nntFailure("объём повёрнут"));
        }
    }
    Slice slice;
    slice.width = static_cast<int>(width);
    slice.height = static_cast<int>(height);
    for (std::size_t i = 0; i < 3; ++i) {
        slice.voxel[i] = f32(block, 40 + 4 * i);
        if (!std::isfinite(slice.voxel[i]) || slice.voxel[i] < 0.01 || slice.voxel[i] > 5.0)
            return otherVersion();
    }
    slice.z = f32(block, 149);
    // convert() sorts by z, and a NaN there would break the ordering that the sort requires.
    if (!std::isfinite(slice.z))
        return otherVersion();
    return slice;
}

std::expected<NNTDisk::Slice, VendorConversionError> NNTDisk::readSliceHeader(const std::filesystem::path& file)
{
    const ReadOnlyFile source(file);
    if (source.fd() < 0)
        return readError(file, nntLastError());
    const auto header = readAt(source.fd(), 0, sliceHeaderBytes);
    if (!header)
        return readError(file, header.error());
    // Checked here as well as in parseSliceHeader(), because the next step reads the pixel size
    // from bytes 17 to 20.
    if (header->size() < sliceHeaderBytes)
        return std::unexpected(nntFailure("другая версия формата"));
    // The pixel size is not verified yet, but it only chooses an offset. A wrong one that points
    // past the end gives a short block, which parseSliceHeader() refuses.
    const auto block = readAt(source.fd(), sliceHeaderBytes + static_cast<std::uint64_t>(u32(*header, 17)),
                              parameterBlockBytes);
    if (!block)
        return readError(file, block.error());
    auto slice = parseSliceHeader(*header, *block);
    // The parser sees bytes only, so the path is added here; readSlicePixels() reopens the file
    // through it.
    if (slice)
        slice->url = file;
    return slice;
}

std::expected<std::vector<std::uint8_t>, VendorConversionError> NNTDisk::readSlicePixels(const Slice& slice)
{
    const ReadOnlyFile source(slice.url);
    if (source.fd() < 0)
        return readError(slice.url, nntLastError());
    // Width and height must come from a parsed header, which limits them to 4096 each and the
    // buffer to 32 MiB.
    const auto rowBytes = static_cast<std::size_t>(slice.width) * 2;
    const auto rows = static_cast<std::size_t>(slice.height);
    const auto stored = readAt(source.fd(), sliceHeaderBytes, rowBytes * rows);
    if (!stored)
        return readError(slice.url, stored.error());
    // The file is opened anew for its pixels, so its length is tested again here.
    if (stored->size() < rowBytes * rows)
        return std::unexpected(nntFailure("срез обрезан"));
    // The file keeps the bottom row first; DICOM wants the top row first.
    std::vector<std::uint8_t> pixels(rowBytes * rows);
    // With three rows, output row 0 comes from stored row 2, row 1 stays and row 2 comes from row
    // 0. Only the order of rows changes, not the samples inside them.
    for (std::size_t y = 0; y < rows; ++y)
        std::copy_n(stored->data() + (rows - 1 - y) * rowBytes, rowBytes, pixels.data() + y * rowBytes);
    return pixels;
}

std::expected<std::int64_t, VendorConversionError> NNTDisk::convert(const std::filesystem::path& document,
                                                                    const std::filesystem::path& outputFolder)
{
    const auto mapped = mapSourceFile(document);
    if (!mapped)
        return readError(document, mapped.error());
    const auto info = readDocumentInfo({(*mapped)->data(), (*mapped)->size()});
    // Tested after the parse, because the file may shrink while its mapping is being read. `info`
    // is used only if the mapping is still intact.
    if (!(*mapped)->intact())
        return readError(document, core::MappedFile::shrunkError());

    const auto folder = document.parent_path();
    const auto names = listFolderEntryNames(folder.empty() ? std::filesystem::path(".") : folder);
    if (!names) {
        return std::unexpected(VendorConversionError::fileSystem(
            VendorFormat::nnt, VendorConversionError::Operation::listFolder, folder, names.error()));
    }
    const std::string baseName = document.stem().string();
    std::vector<Slice> slices;
    for (const auto& name : *names) {
        if (!isSliceFileName(name, baseName))
            continue;
        // One unreadable or unsuitable slice ends the conversion; leaving it out would put a gap
        // into the volume.
        auto slice = readSliceHeader(folder / name);
        if (!slice)
            return std::unexpected(slice.error());
        slices.push_back(std::move(*slice));
    }
    // At least two slices are needed, as the step below divides by count - 1.
    if (slices.size() < 2)
        return std::unexpected(nntFailure("в документе нет срезов"));
    std::stable_sort(slices.begin(), slices.end(), [](const Slice& a, const Slice& b) { return a.z < b.z; });
    // A reference into the sorted vector, taken after the sort; `slices` must not be reordered or
    // resized from here on.
    const Slice& first = slices.front();
    for (const auto& slice : slices) {
        if (slice.width != first.width || slice.height != first.height || slice.voxel != first.voxel)
            return std::unexpected(nntFailure("срезы разного размера"));
    }
    const auto count = static_cast<std::int64_t>(slices.size());
    // z counts slices, not millimetres, so the mean step must be close to 1. Positions 0, 1, 2, 4
    // give 4 / 3 and are refused.
    const double step = (slices.back().z - first.z) / static_cast<double>(count - 1);
    if (!(std::abs(step - 1) < 0.01))
        return std::unexpected(nntFailure("неровный шаг срезов"));
    // The mean alone can hide a duplicate beside a gap: 0, 0, 2 has a step of 1, but slice 1 is
    // expected at 1 and lies at 0.
    for (std::int64_t k = 0; k < count; ++k) {
        const double expected = first.z + step * static_cast<double>(k);
        if (!(std::abs(slices[static_cast<std::size_t>(k)].z - expected) < 0.05))
            return std::unexpected(nntFailure("неровный шаг срезов"));
    }

    VendorVolume volume;
    volume.format = VendorFormat::nnt;
    // Built only from the study's own facts, without clock or output folder, so converting the
    // same document again gives the same seed.
    volume.uidSeed = baseName + "|" + std::to_string(info.studyStamp) + "|" + std::to_string(count) + "|"
        + std::to_string(first.width) + "x" + std::to_string(first.height) + "|" + info.familyName + "|"
        + info.givenName;
    if (!info.studyDate.empty()) {
        volume.studyDate = info.studyDate;
        volume.studyTime = info.studyTime;
    }
    volume.manufacturer = "NNT";
    volume.seriesDescription = "Диск NNTViewer";
    volume.modelName = info.model;
    // DICOM separates family and given name with '^'; without a given name the separator is left
    // out.
    volume.patientName = info.givenName.empty() ? info.familyName : info.familyName + "^" + info.givenName;
    volume.patientID = info.patientID;
    volume.birthDate = info.birthDate;
    volume.sex = info.sex;
    volume.rows = static_cast<std::uint16_t>(first.height);
    volume.columns = static_cast<std::uint16_t>(first.width);
    // The distance between rows runs along y and that between columns along x, hence the swapped
    // indexes.
    volume.rowSpacingMM = first.voxel[1];
    volume.columnSpacingMM = first.voxel[0];
    volume.sliceSpacingMM = first.voxel[2];
    // The window applies to rescaled values. 1048 is 4096 / 2 - 1000, so it starts at -1000, which
    // is where a stored 0 lands.
    volume.windowCenter = 1048;
    volume.windowWidth = 4096;
    volume.rescaleIntercept = -1000;
    volume.rescaleSlope = 1;

    auto writer = VendorVolumeWriter::create(std::move(volume), outputFolder);
    if (!writer)
        return std::unexpected(writer.error());
    // Minus half the extent of a slice: 500 columns of 0.3 mm give x = -75.
    const double x = -(first.voxel[0] * first.width) / 2;
    const double y = -(first.voxel[1] * first.height) / 2;
    for (std::int64_t k = 0; k < count; ++k) {
        const auto pixels = readSlicePixels(slices[static_cast<std::size_t>(k)]);
        if (!pixels)
            return std::unexpected(pixels.error());
        // Uses the evened position rather than the slice's own z, so the spacing is uniform, and
        // scales it to millimetres. With first.z 10, step 1 and 0.3 mm, k = 5 gives 4.5.
        const double z = first.voxel[2] * (first.z + step * static_cast<double>(k));
        if (auto written = writer->writeSlice(k + 1, {x, y, z}, *pixels); !written)
            return std::unexpected(written.error());
    }
    // Reached only when every slice has been written; each error above returns before finish().
    return writer->finish();
}

} // namespace quor::vendor
