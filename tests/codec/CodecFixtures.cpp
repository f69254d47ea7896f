// SPDX-License-Identifier: LicenseRef-Quor
// Test-only helpers around lossless JPEG streams and DICOM files.
#include "CodecFixtures.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace quor::test {

// Sends the low count bits of bits, highest first, and keeps an unfinished byte between calls, so
// codes may cross byte borders. A count of zero writes nothing.
void JpegBitWriter::put(std::uint32_t bits, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        m_accumulator = (m_accumulator << 1) | ((bits >> i) & 1u);
        if (++m_count == 8) {
            const auto byte = static_cast<std::uint8_t>(m_accumulator);
            m_bytes.push_back(byte);
            // In scan data an FF byte would read as the start of a marker. The zero after it tells
            // a decoder that it is data.
            if (byte == 0xFF)
                m_bytes.push_back(0x00);
            m_accumulator = 0;
            m_count = 0;
        }
    }
}

// Leaves the writer empty and byte-aligned, so assemble can reuse it for the next restart
// interval.
ByteVector JpegBitWriter::finish()
{
    // With 3 bits pending this adds 5 one bits. Padding goes through put, so a last byte that
    // becomes FF is stuffed as well. On a byte border no padding is added.
    if (m_count > 0)
        put(0xFFu, 8 - m_count);
    ByteVector out = std::move(m_bytes);
    // A moved-from vector has no guaranteed content, so it is cleared before reuse.
    m_bytes.clear();
    return out;
}

// Hands out codes in increasing order, shortest first, taking categories in list order. The counts
// need 16 entries, their sum may not exceed the number of categories, and a category may not
// exceed 16. The default table gives category 0 the code 00000 and category 16 the code 10000.
HuffmanCodes canonicalCodes(const std::vector<std::uint8_t>& counts, const std::vector<std::uint8_t>& categories)
{
    HuffmanCodes codes;
    std::uint32_t code = 0;
    std::size_t next = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < counts[static_cast<std::size_t>(length - 1)]; ++i) {
            const std::uint8_t category = categories[next++];
            codes.code[category] = code++;
            codes.length[category] = length;
        }
        // The next length continues from the following code with a zero appended. With one code
        // per length this gives 0, 10, 110 and so on, so no code is the prefix of another.
        code <<= 1;
    }
    return codes;
}

void encodeDifference(JpegBitWriter& writer, const HuffmanCodes& codes, int difference)
{
    int category = 0;
    // Category 16 stands for this one value. Differences count modulo 65536, so -32768 would mean
    // the same and also gets category 16 from its bit width.
    if (difference == 32768)
        category = 16;
    else if (difference != 0)
        category = static_cast<int>(std::bit_width(static_cast<unsigned>(difference < 0 ? -difference : difference)));
    writer.put(codes.code[category], codes.length[category]);
    // Both categories name a single value, so no extra bits follow the code.
    if (category == 0 || category == 16)
        return;
    // Negative values are shifted so that their top bit is 0. For category 3, +5 is sent as 101,
    // while -5 becomes -5 + 8 - 1 = 2, sent as 010.
    const int bits = difference > 0 ? difference : difference + (1 << category) - 1;
    writer.put(static_cast<std::uint32_t>(bits), category);
}

LosslessJpegWriter LosslessJpegWriter::withLongCodes(int predictor)
{
    LosslessJpegWriter writer;
    writer.predictor = predictor;
    // Category 5 gets the one-bit code 0, category 6 gets 10, category 4 gets 110, and categories
    // 15 and 16 share length 16. The counts add up to 17, the size of the category list.
    writer.codeCounts = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2};
    writer.categories = {5, 6, 4, 7, 3, 8, 2, 9, 1, 10, 11, 12, 0, 13, 14, 15, 16};
    return writer;
}

namespace {

void putMarker(ByteVector& out, std::uint8_t code)
{
    out.insert(out.end(), {0xFF, code});
}

// JPEG header fields are big-endian, unlike the DICOM fields written by putLE16 below.
void put16(ByteVector& out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// ra is the sample to the left, rb the one above and rc the one above left. The shifts round down
// for negative values too: predictor 5 with 100, 97 and 100 gives 100 + (-3 >> 1) = 98. Predictor
// 7 takes the default branch.
std::int32_t predict(int predictor, std::int32_t ra, std::int32_t rb, std::int32_t rc)
{
    switch (predictor) {
    case 1:
        return ra;
    case 2:
        return rb;
    case 3:
        return rc;
    case 4:
        return ra + rb - rc;
    case 5:
        return ra + ((rb - rc) >> 1);
    case 6:
        return rb + ((ra - rc) >> 1);
    default:
        return (ra + rb) >> 1;
    }
}

} // namespace

// Codes the differences as they are, without checking that they belong to a real image. There must
// be rows × columns of them, each from -32768 to 32768, as the code table ends at category 16.
ByteVector LosslessJpegWriter::assemble(const std::vector<int>& differences, int rows, int columns) const
{
    ByteVector out;
    putMarker(out, 0xD8);
    putMarker(out, 0xC3);
    // Segment lengths count their own two bytes: 2 + 1 for precision + 4 for the size + 4 for the
    // component bytes = 11.
    put16(out, 11);
    out.push_back(static_cast<std::uint8_t>(precision));
    put16(out, static_cast<unsigned>(rows));
    put16(out, static_cast<unsigned>(columns));
    out.insert(out.end(), {1, 1, 0x11, 0});
    putMarker(out, 0xC4);
    // Two length bytes, one table number and 16 counts come before the categories, so the default
    // table gives 2 + 17 + 17 = 36.
    put16(out, static_cast<unsigned>(2 + 17 + categories.size()));
    out.push_back(static_cast<std::uint8_t>(tableNumber));
    out.insert(out.end(), codeCounts.begin(), codeCounts.end());
    out.insert(out.end(), categories.begin(), categories.end());
    if (restartIntervalSamples > 0) {
        putMarker(out, 0xDD);
        put16(out, 4);
        put16(out, static_cast<unsigned>(restartIntervalSamples));
    }
    putMarker(out, 0xDA);
    put16(out, 8);
    // The scan header keeps the table number in the high half of its byte. In a lossless scan the
    // predictor takes the place of the spectral start, and the point transform goes into the low
    // half of the last byte.
    out.insert(out.end(), {1, 1, static_cast<std::uint8_t>(tableNumber << 4), static_cast<std::uint8_t>(predictor), 0,
                           static_cast<std::uint8_t>(pointTransform)});

    // Markers are placed only at row starts, so the interval has to be a whole number of rows.
    // With 16 columns, 32 samples put a marker before rows 2, 4, 6 and so on.
    const int restartRows = restartIntervalSamples > 0 ? restartIntervalSamples / columns : 0;
    const HuffmanCodes codes = canonicalCodes(codeCounts, categories);
    JpegBitWriter writer;
    int restartNumber = 0;
    for (int y = 0; y < rows; ++y) {
        if (restartRows > 0 && y > 0 && y % restartRows == 0) {
            // A marker must start on a byte border, so the interval is padded out first. The
            // marker then goes straight into out, since put would stuff its FF.
            ByteVector chunk = writer.finish();
            out.insert(out.end(), chunk.begin(), chunk.end());
            // Restart numbers run from 0 to 7 and then start over, giving D0 to D7.
            putMarker(out, static_cast<std::uint8_t>(0xD0 + (restartNumber++ % 8)));
        }
        for (int x = 0; x < columns; ++x)
            encodeDifference(writer, codes, differences[static_cast<std::size_t>(y * columns + x)]);
    }
    ByteVector chunk = writer.finish();
    out.insert(out.end(), chunk.begin(), chunk.end());
    putMarker(out, 0xD9);
    return out;
}

// Turns samples into prediction differences and leaves the stream to assemble. Both work out
// restartRows the same way, which keeps the prediction resets in step with the markers.
ByteVector LosslessJpegWriter::encode(const std::vector<std::uint16_t>& values, int rows, int columns) const
{
    const int restartRows = restartIntervalSamples > 0 ? restartIntervalSamples / columns : 0;
    // The first sample has no neighbour and is predicted as half the range: 32768 for 16 bits, or
    // 512 for 12 bits with a point transform of 2.
    const std::int32_t initial = 1 << (precision - pointTransform - 1);
    const auto at = [&](int row, int column) {
        return static_cast<std::int32_t>(values[static_cast<std::size_t>(row * columns + column)]);
    };
    std::vector<int> differences;
    differences.reserve(values.size());
    for (int y = 0; y < rows; ++y) {
        // A decoder starts afresh after a restart marker, so the row after it may not use the row
        // above and is predicted like the top row.
        const bool firstRow = y == 0 || (restartRows > 0 && y % restartRows == 0);
        for (int x = 0; x < columns; ++x) {
            std::int32_t prediction;
            if (firstRow)
                prediction = x == 0 ? initial : at(y, x - 1);
            else if (x == 0)
                prediction = at(y - 1, 0);
            else
                prediction = predict(predictor, at(y, x - 1), at(y - 1, x), at(y - 1, x - 1));
            // Differences wrap modulo 65536 and end up from -32767 to 32768. Sample 0 predicted as
            // 65535 gives 1, and sample 0 predicted as 1 gives 65535, which becomes -1.
            int difference = (at(y, x) - prediction) & 0xFFFF;
            if (difference > 32768)
                difference -= 65536;
            differences.push_back(difference);
        }
    }
    return assemble(differences, rows, columns);
}

// Asks the shell about each name and stops at the first that is not found. An empty list gives
// true.
bool haveTools(std::initializer_list<const char*> tools)
{
    return std::ranges::all_of(tools, [](const char* tool) {
        return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
    });
}

// The redirection is added at the end, so in a chain of commands it covers only the last one.
bool runCommand(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

namespace {

void putLE16(ByteVector& out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putLE32(ByteVector& out, std::uint32_t value)
{
    putLE16(out, value & 0xFFFF);
    putLE16(out, value >> 16);
}

// Takes the value by copy because it may have to grow: DICOM values have an even length. UI and OB
// are padded with a zero byte, the rest with a space, so the text "1" is stored as "1 ".
void element(ByteVector& out, unsigned group, unsigned number, const char* vr, ByteVector value)
{
    if (value.size() % 2)
        value.push_back(std::string_view(vr) == "UI" || std::string_view(vr) == "OB" ? 0 : ' ');
    putLE16(out, group);
    putLE16(out, number);
    out.push_back(static_cast<std::uint8_t>(vr[0]));
    out.push_back(static_cast<std::uint8_t>(vr[1]));
    const std::string_view v(vr);
    // These types have two reserved bytes and a 32-bit length. The others have a 16-bit length, so
    // their values must stay below 65536 bytes.
    if (v == "OB" || v == "OW" || v == "UN" || v == "SQ" || v == "UT") {
        putLE16(out, 0);
        putLE32(out, static_cast<std::uint32_t>(value.size()));
    } else {
        putLE16(out, static_cast<unsigned>(value.size()));
    }
    out.insert(out.end(), value.begin(), value.end());
}

ByteVector text(std::string_view s)
{
    return ByteVector(s.begin(), s.end());
}

ByteVector us(unsigned value)
{
    ByteVector out;
    putLE16(out, value);
    return out;
}

// A file that cannot be opened gives an empty vector, in which findPixelData finds nothing.
ByteVector readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return ByteVector(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t le32(const std::uint8_t* p)
{
    // Each byte is widened before the shift, so a top byte of 80 or more does not run into the
    // sign bit of an int.
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

/// Offset of the Pixel Data element header (explicit VR, OB or OW).
std::optional<std::size_t> findPixelData(const ByteVector& bytes)
{
    // Starts after the 128-byte preamble and "DICM", and requires a full 12-byte header, so
    // callers can read the length at offset 8 without another check. This scans bytes rather than
    // parsing elements, so the first match wins.
    for (std::size_t i = 132; i + 12 <= bytes.size(); ++i) {
        if (bytes[i] == 0xE0 && bytes[i + 1] == 0x7F && bytes[i + 2] == 0x10 && bytes[i + 3] == 0x00 &&
            bytes[i + 4] == 'O' && (bytes[i + 5] == 'B' || bytes[i + 5] == 'W') && bytes[i + 6] == 0 &&
            bytes[i + 7] == 0)
            return i;
    }
    return std::nullopt;
}

} // namespace

void writeDicom(const std::filesystem::path& file, int rows, int columns, int bitsAllocated, int bitsStored,
                bool isSigned, const ByteVector& pixelBytes)
{
    const std::string sopClass = "1.2.840.10008.5.1.4.1.1.2";
    const std::string sopInstance = "1.2.826.0.1.3680043.10.1234.1";
    // The meta group is built apart because its byte count has to be written ahead of it, in the
    // group length element.
    ByteVector meta;
    element(meta, 0x0002, 0x0001, "OB", {0x00, 0x01});
    element(meta, 0x0002, 0x0002, "UI", text(sopClass));
    element(meta, 0x0002, 0x0003, "UI", text(sopInstance));
    // Names explicit VR little-endian, the layout that element writes.
    element(meta, 0x0002, 0x0010, "UI", text("1.2.840.10008.1.2.1"));
    element(meta, 0x0002, 0x0012, "UI", text("1.2.826.0.1.3680043.10.1234"));
    ByteVector out(128, 0);
    out.insert(out.end(), {'D', 'I', 'C', 'M'});
    ByteVector groupLength;
    putLE32(groupLength, static_cast<std::uint32_t>(meta.size()));
    element(out, 0x0002, 0x0000, "UL", groupLength);
    out.insert(out.end(), meta.begin(), meta.end());
    element(out, 0x0008, 0x0016, "UI", text(sopClass));
    element(out, 0x0008, 0x0018, "UI", text(sopInstance));
    element(out, 0x0008, 0x0060, "CS", text("CT"));
    element(out, 0x0010, 0x0010, "PN", text("Test^Codec"));
    element(out, 0x0010, 0x0020, "LO", text("1"));
    element(out, 0x0020, 0x000D, "UI", text("1.2.826.0.1.3680043.10.1234.2"));
    element(out, 0x0020, 0x000E, "UI", text("1.2.826.0.1.3680043.10.1234.3"));
    element(out, 0x0028, 0x0002, "US", us(1));
    element(out, 0x0028, 0x0004, "CS", text("MONOCHROME2"));
    element(out, 0x0028, 0x0010, "US", us(static_cast<unsigned>(rows)));
    element(out, 0x0028, 0x0011, "US", us(static_cast<unsigned>(columns)));
    element(out, 0x0028, 0x0100, "US", us(static_cast<unsigned>(bitsAllocated)));
    element(out, 0x0028, 0x0101, "US", us(static_cast<unsigned>(bitsStored)));
    // The high bit is counted from zero: 12 stored bits give 11, with samples in the low bits of
    // each word.
    element(out, 0x0028, 0x0102, "US", us(static_cast<unsigned>(bitsStored - 1)));
    element(out, 0x0028, 0x0103, "US", us(isSigned ? 1 : 0));
    element(out, 0x7FE0, 0x0010, bitsAllocated == 8 ? "OB" : "OW", pixelBytes);
    // The temporary stream is closed at the end of this statement, so a command-line tool can read
    // the file straight away.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

std::optional<std::vector<ByteVector>> readFragments(const std::filesystem::path& file)
{
    const ByteVector bytes = readFile(file);
    const auto start = findPixelData(bytes);
    // An undefined length, all ones, marks encapsulated data. A native image has a real length
    // here and gives no result.
    if (!start || le32(bytes.data() + *start + 8) != 0xFFFFFFFFu)
        return std::nullopt;
    std::vector<ByteVector> fragments;
    std::size_t pos = *start + 12;
    // The first item is the offset table, present even when empty, so it is passed over whatever
    // its length.
    bool offsetTable = true;
    // Reading also stops when the file ends without a delimiter, and the fragments found so far
    // are returned.
    while (pos + 8 <= bytes.size()) {
        const std::uint32_t tag = le32(bytes.data() + pos);
        const std::uint32_t length = le32(bytes.data() + pos + 4);
        pos += 8;
        if (tag == 0xE0DDFFFEu)
            break;
        // The length is compared with what is left, so a damaged item cannot lead to a read past
        // the end.
        if (tag != 0xE000FFFEu || length > bytes.size() - pos)
            return std::nullopt;
        if (!offsetTable)
            fragments.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(pos + length));
        offsetTable = false;
        pos += length;
    }
    return fragments;
}

std::optional<ByteVector> readNativePixels(const std::filesystem::path& file)
{
    const ByteVector bytes = readFile(file);
    const auto start = findPixelData(bytes);
    if (!start)
        return std::nullopt;
    const std::uint32_t length = le32(bytes.data() + *start + 8);
    if (length == 0xFFFFFFFFu || length > bytes.size() - *start - 12)
        return std::nullopt;
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(*start + 12);
    // A padding byte counted in the length is returned too, so 8-bit data of 15 samples comes back
    // as 16 bytes.
    return ByteVector(first, first + length);
}

ByteVector littleEndianWords(const std::vector<std::uint16_t>& samples)
{
    ByteVector out;
    out.reserve(samples.size() * 2);
    for (const std::uint16_t sample : samples)
        putLE16(out, sample);
    return out;
}

} // namespace quor::test
