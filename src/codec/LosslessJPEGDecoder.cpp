// SPDX-License-Identifier: LicenseRef-Quor
// Decoder of the lossless JPEG process (SOF3) for one grey component.
#include "codec/LosslessJPEGDecoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace quor::codec {

namespace {

using Failure = LosslessJPEGDecoder::Failure;
using Bytes = std::span<const std::uint8_t>;

constexpr std::uint8_t markerSOI = 0xD8;
constexpr std::uint8_t markerEOI = 0xD9;
constexpr std::uint8_t markerSOS = 0xDA;
constexpr std::uint8_t markerDRI = 0xDD;
constexpr std::uint8_t markerSOF3 = 0xC3;
constexpr std::uint8_t markerDHT = 0xC4;

// Two bytes, high one first: 01 02 gives 258. The caller checks that both exist.
unsigned be16(const std::uint8_t* p)
{
    return (unsigned{p[0]} << 8) | p[1];
}

/// A frame marker of a process this decoder does not handle (C0 to CF except
/// SOF3, DHT, JPG and DAC).
bool isOtherFrameMarker(std::uint8_t code)
{
    return code >= 0xC0 && code <= 0xCF && code != markerSOF3 && code != markerDHT && code != 0xC8 && code != 0xCC;
}

/// Reads a length-prefixed segment at `pos` and moves past it.
std::expected<Bytes, Failure> readSegment(Bytes bytes, std::size_t& pos)
{
    // `pos` must not lie past the end: the subtraction is unsigned and would wrap to a huge size.
    if (bytes.size() - pos < 2)
        return std::unexpected(Failure::corrupt("обрыв сегмента"));
    // The length counts its own two bytes: 5 means three bytes of payload and moves `pos` on by 5.
    // Less than 2 is impossible. On failure `pos` stays where it was.
    const unsigned length = be16(bytes.data() + pos);
    if (length < 2 || length > bytes.size() - pos)
        return std::unexpected(Failure::corrupt("длина сегмента " + std::to_string(length)));
    const Bytes payload = bytes.subspan(pos + 2, length - 2);
    pos += length;
    return payload;
}

using Tables = std::array<std::unique_ptr<LosslessJPEGDecoder::HuffmanTable>, 16>;

// Expands each table of a DHT segment into a direct lookup by the next 16 bits of the stream. One
// segment may hold several tables back to back, and a later table replaces an earlier one of the
// same number. Returns the failure, or nothing on success.
std::optional<Failure> loadHuffmanTables(Bytes payload, Tables& tables)
{
    std::size_t d = 0;
    while (d < payload.size()) {
        // One byte for class and number, then sixteen counts, one per code length.
        if (payload.size() - d < 17)
            return Failure::corrupt("короткий DHT");
        const std::uint8_t classAndNumber = payload[d];
        const std::uint8_t* counts = payload.data() + d + 1;
        std::size_t total = 0;
        for (int i = 0; i < 16; ++i)
            total += counts[i];
        // Checked before any symbol is read, so the fill below stays inside the payload.
        if (total > 256 || payload.size() - d - 17 < total)
            return Failure::corrupt("DHT: " + std::to_string(total) + " символов");
        const std::uint8_t* symbols = payload.data() + d + 17;
        // Moved on before the class is looked at, so a skipped table still leads to the next one.
        d += 17 + total;
        if (classAndNumber > 15)
            continue; // an AC table: lossless coding never uses it
        auto table = std::make_unique<LosslessJPEGDecoder::HuffmanTable>();
        // Codes are canonical: consecutive within a length, and doubled on the step to the next
        // length. If length 2 uses 00 and 01, the counter stands at 2 and length 3 starts at 100.
        unsigned code = 0;
        std::size_t next = 0;
        for (unsigned length = 1; length <= 16; ++length) {
            for (unsigned i = 0; i < counts[length - 1]; ++i) {
                // A code must fit in its length. This also bounds the fill, as (code + 1) * span
                // then never exceeds 65536.
                if (code >= (1u << length))
                    return Failure::corrupt("DHT: переполнение кодов");
                // A short code owns every 16-bit value that begins with it: code 01 of length 2
                // has a span of 16384 and fills entries 16384 to 32767.
                const unsigned span = 1u << (16 - length);
                // Symbol (the difference category) in the high byte, code length in the low byte.
                // A real entry has a length of at least 1, so length 0 marks bits that match no
                // code.
                const auto entry = static_cast<std::uint16_t>(symbols[next++] * 256u + length);
                std::fill_n(table->lookup.begin() + code * span, span, entry);
                ++code;
            }
            code <<= 1;
        }
        tables[classAndNumber] = std::move(table);
    }
    return std::nullopt;
}

/// True when one of the eight bytes of `word` is FF.
constexpr bool hasFFByte(std::uint64_t word)
{
    // After inversion an FF byte is 00, and the usual zero-byte test finds it: subtracting 1
    // borrows into the top bit, while the mask with ~inverted rejects bytes whose top bit was
    // already set.
    const std::uint64_t inverted = ~word;
    return ((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) != 0;
}

/// The entropy-coded data of one scan as a bit stream. Bits come most significant
/// first; FF 00 is an FF data byte; at a marker or the end of the input zero bytes
/// are fed in and counted, so running past the data shows at the next check.
class BitReader {
public:
    BitReader(Bytes bytes, std::size_t start) : m_data(bytes.data()), m_size(bytes.size()), m_pos(start) {}

    // Makes at least `bits` bits available. Must precede `peek16`, `take` and `drop`, none of
    // which checks the count.
    [[gnu::always_inline]] void ensure(int bits)
    {
        if (m_count < bits)
            refill();
    }

    // Looks at the top 16 bits without consuming them.
    [[gnu::always_inline]] unsigned peek16() const { return static_cast<unsigned>(m_buffer >> 48); }

    [[gnu::always_inline]] void drop(int bits)
    {
        m_buffer <<= bits;
        m_count -= bits;
    }

    /// The next `bits` bits (1 to 16) as an unsigned value; they must be buffered.
    [[gnu::always_inline]] unsigned take(int bits)
    {
        const auto value = static_cast<unsigned>(m_buffer >> (64 - bits));
        drop(bits);
        return value;
    }

    /// True when zero bits fed in past the data have been consumed.
    bool overran() const { return static_cast<std::uint64_t>(m_count) < m_zeroFill; }

    /// Empties the buffer and steps over the RSTn marker that must come next.
    bool restart()
    {
        // What is left in the buffer is padding before the marker. The zero count is reset with
        // it, so `overran` has to be asked before the restart.
        m_buffer = 0;
        m_count = 0;
        m_zeroFill = 0;
        m_marker = false;
        // A marker may be preceded by extra FF bytes; stop at the last of them.
        while (m_pos + 1 < m_size && m_data[m_pos] == 0xFF && m_data[m_pos + 1] == 0xFF)
            ++m_pos;
        if (m_pos + 1 >= m_size || m_data[m_pos] != 0xFF || m_data[m_pos + 1] < 0xD0 || m_data[m_pos + 1] > 0xD7)
            return false;
        m_pos += 2;
        return true;
    }

private:
    [[gnu::always_inline]] void refill()
    {
        // Fast path: eight bytes without FF are plain data; take as many as fit.
        if (!m_marker && m_size - m_pos >= 8) {
            // memcpy reads eight bytes from any alignment; the swap then puts the first stream
            // byte on top, where the next bits are expected.
            std::uint64_t word;
            std::memcpy(&word, m_data + m_pos, 8);
            if constexpr (std::endian::native == std::endian::little)
                word = std::byteswap(word);
            if (!hasFFByte(word)) {
                // Whole bytes only. With 13 bits buffered, 6 bytes fit: the count becomes 61 and
                // the position moves by 6, leaving the other two bytes for the next refill.
                const int taken = (64 - m_count) / 8;
                // An empty buffer is handled apart because the mask below would shift by 64, which
                // is undefined.
                if (taken == 8) {
                    m_buffer = word;
                } else {
                    // Bytes that do not fit are masked off. The bits below `m_count` must stay
                    // zero, since later bytes are merged in with OR.
                    const std::uint64_t kept = word & ~(~std::uint64_t{0} >> (8 * taken));
                    m_buffer |= kept >> m_count;
                }
                m_count += 8 * taken;
                m_pos += static_cast<std::size_t>(taken);
                return;
            }
        }
        // Byte by byte near an FF, a marker or the end of the input. Stops above 56, where another
        // byte would no longer fit.
        while (m_count <= 56) {
            std::uint64_t byte = 0;
            if (!m_marker && m_pos < m_size) {
                const std::uint8_t b = m_data[m_pos];
                if (b != 0xFF) {
                    byte = b;
                    ++m_pos;
                } else if (m_pos + 1 < m_size && m_data[m_pos + 1] == 0) {
                    byte = 0xFF;
                    m_pos += 2;
                } else {
                    // The position stays on the FF, so that `restart` finds the marker there.
                    // Until then no more input is read.
                    m_marker = true;
                    m_zeroFill += 8;
                }
            } else {
                m_zeroFill += 8;
            }
            m_buffer |= byte << (56 - m_count);
            m_count += 8;
        }
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos;
    // Unread bits, left-aligned; everything below the top `m_count` bits is zero.
    std::uint64_t m_buffer = 0;
    int m_count = 0;
    bool m_marker = false;
    // Zero bits fed in since the start or the last restart. They sit behind all real bits, so
    // fewer buffered bits than this means some were consumed: with 3 real and 56 zero bits,
    // dropping 3 is fine and dropping 4 leaves 55.
    std::uint64_t m_zeroFill = 0;
};

// Plain codes for the sample loop; `decodeScan` turns them into messages.
enum class SampleError { none, unknownCode, badCategory, truncated, noRestartMarker };

/// Where a scan stopped, and the category that stopped it.
struct ScanResult {
    SampleError error = SampleError::none;
    unsigned badCategory = 0;
};

// Bits that index the fast table; 12 give 4096 entries, rebuilt for each scan.
constexpr int fastBits = 12;

/// Differences whose code and extra bits together fit in the next 12 bits, found
/// with one lookup: entry = difference * 256 + bits used, 0 where the full table
/// must decide. Built from the scan's table; nothing here changes what decodes.
using FastTable = std::array<std::int32_t, 1 << fastBits>;

void buildFastTable(const std::uint16_t* lookup, FastTable& fast)
{
    for (unsigned prefix = 0; prefix < fast.size(); ++prefix) {
        // The prefix is padded with zeros to 16 bits. For a code of at most 12 bits the padding
        // does not matter, because all values with that prefix share one entry.
        const unsigned entry = lookup[prefix << (16 - fastBits)];
        const int length = static_cast<int>(entry & 0xFF);
        const int category = static_cast<int>(entry >> 8);
        std::int32_t value = 0;
        // Left to the full lookup, which also reports the unknown codes and bad categories.
        if (length == 0 || length > fastBits || category > 16) {
            value = 0;
        } else if (category == 0) {
            value = length;
        } else if (category == 16) {
            // Category 16 has no extra bits: the difference is always 32768.
            value = 32768 * 256 + length;
        } else if (length + category <= fastBits) {
            // The extra bits follow the code directly. With length 3 and category 2 they are bits
            // 4 and 5 of the prefix, reached by a shift of 7.
            const int bits = static_cast<int>(prefix >> (fastBits - length - category)) & ((1 << category) - 1);
            // The lower half of the extra-bit values stands for negative differences. In category
            // 2 the bits 2 and 3 mean themselves, while 0 and 1 mean -3 and -2.
            const int difference = bits >= (1 << (category - 1)) ? bits : bits - (1 << category) + 1;
            // Unpacks for negative values too: -2 with 5 bits is stored as -507, whose low byte is
            // 5 and whose arithmetic shift by 8 is -2.
            value = difference * 256 + length + category;
        }
        fast[prefix] = value;
    }
}

/// One difference; false (with the result set) on a code the table lacks.
[[gnu::always_inline]] inline bool decodeDifference(BitReader& reader, const FastTable& fast,
                                                    const std::uint16_t* lookup, ScanResult& result, int& value)
{
    // Enough for the longest code; near the end of the data zero bits make up the rest.
    reader.ensure(16);
    const std::int32_t quick = fast[reader.peek16() >> (16 - fastBits)];
    if (quick != 0) [[likely]] {
        reader.drop(quick & 0xFF);
        value = quick >> 8;
        return true;
    }
    const unsigned entry = lookup[reader.peek16()];
    const int length = static_cast<int>(entry & 0xFF);
    if (length == 0) [[unlikely]] {
        result.error = SampleError::unknownCode;
        return false;
    }
    reader.drop(length);
    const int category = static_cast<int>(entry >> 8);
    if (category == 0) {
        value = 0;
    } else if (category < 16) {
        // A long code may have used up the buffer, so the extra bits are asked for separately.
        reader.ensure(category);
        const int bits = static_cast<int>(reader.take(category));
        value = bits >= (1 << (category - 1)) ? bits : bits - (1 << category) + 1;
    } else if (category == 16) {
        value = 32768;
    } else [[unlikely]] {
        result.error = SampleError::badCategory;
        result.badCategory = static_cast<unsigned>(category);
        return false;
    }
    return true;
}

// Undoes the point transform and writes the low byte first, whatever the host's byte order. With
// shift 4, 0x0123 becomes 0x1230, stored as 30 12.
[[gnu::always_inline]] inline void storeSample(std::uint8_t* out, std::int32_t value, int shift)
{
    const auto word = static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) << shift);
    out[0] = static_cast<std::uint8_t>(word);
    out[1] = static_cast<std::uint8_t>(word >> 8);
}

// Prediction from the left (`ra`), upper (`rb`) and upper-left (`rc`) neighbours. The predictor is
// a template parameter, so the choice costs nothing per sample. Results may be negative or exceed
// 16 bits; the caller wraps them after adding the difference. The shifts round down: for predictor
// 5 with ra 10, rb 7 and rc 10, -3 >> 1 is -2 and the result 8.
template <int Predictor>
[[gnu::always_inline]] inline std::int32_t predict(std::int32_t ra, std::int32_t rb, std::int32_t rc)
{
    if constexpr (Predictor == 1)
        return ra;
    else if constexpr (Predictor == 2)
        return rb;
    else if constexpr (Predictor == 3)
        return rc;
    else if constexpr (Predictor == 4)
        return ra + rb - rc;
    else if constexpr (Predictor == 5)
        return ra + ((rb - rc) >> 1);
    else if constexpr (Predictor == 6)
        return rb + ((ra - rc) >> 1);
    else
        return (ra + rb) >> 1;
}

struct ScanGeometry {
    unsigned columns;
    unsigned rows;
    // Rows between restart markers; 0 when there are none.
    unsigned restartRows;
    // Prediction for the first sample of the scan and after each restart.
    std::int32_t initial;
    int pointTransform;
};

/// Decodes every row of the scan. The bit reader is a local whose members are
/// only touched by inlined code, so it lives in registers: the output stores
/// (through a byte pointer, which may alias anything in memory) cannot force it
/// back to memory after every sample.
template <int Predictor>
ScanResult decodeRows(BitReader reader, const std::uint16_t* lookup, const ScanGeometry& geometry, std::int32_t* rowA,
                      std::int32_t* rowB, std::uint8_t* output)
{
    ScanResult result;
    FastTable fast;
    buildFastTable(lookup, fast);
    // Both rows hold samples before the point transform shift, because prediction works on those
    // values.
    std::int32_t* previous = rowA;
    std::int32_t* current = rowB;
    const unsigned columns = geometry.columns;
    const int shift = geometry.pointTransform;

    for (unsigned row = 0; row < geometry.rows; ++row) {
        bool firstRow = row == 0;
        // The test for at least 1 also keeps the remainder from dividing by zero.
        if (geometry.restartRows >= 1 && row > 0 && row % geometry.restartRows == 0) {
            if (reader.overran())
                return {SampleError::truncated, 0};
            if (!reader.restart())
                return {SampleError::noRestartMarker, 0};
            // Nothing above a restart may be used for prediction, so this row is decoded like the
            // first one.
            firstRow = true;
        }
        std::uint8_t* out = output + std::size_t{row} * columns * 2;
        int d = 0;
        if (firstRow) {
            // Column 0 from the initial prediction, the others from their left neighbour.
            std::int32_t left = geometry.initial;
            for (unsigned x = 0; x < columns; ++x) {
                if (!decodeDifference(reader, fast, lookup, result, d))
                    return result;
                // Sums are taken modulo 65536: 32768 plus a difference of 32768 gives 0.
                left = (left + d) & 0xFFFF;
                current[x] = left;
                storeSample(out + 2 * x, left, shift);
            }
        } else {
            if (!decodeDifference(reader, fast, lookup, result, d))
                return result;
            // Column 0 has no left neighbour, so the sample above predicts it whichever predictor
            // is selected.
            std::int32_t ra = (previous[0] + d) & 0xFFFF;
            current[0] = ra;
            storeSample(out, ra, shift);
            for (unsigned x = 1; x < columns; ++x) {
                if (!decodeDifference(reader, fast, lookup, result, d))
                    return result;
                ra = (predict<Predictor>(ra, previous[x], previous[x - 1]) + d) & 0xFFFF;
                current[x] = ra;
                storeSample(out + 2 * x, ra, shift);
            }
        }
        // The row just decoded becomes the one above; the older buffer is overwritten next.
        std::swap(previous, current);
    }
    // Invented zero bits can decode as valid codes, so a stream that ends early is noticed only
    // here or at a restart.
    if (reader.overran())
        return {SampleError::truncated, 0};
    return result;
}

using RowsDecoder = ScanResult (*)(BitReader, const std::uint16_t*, const ScanGeometry&, std::int32_t*, std::int32_t*,
                                   std::uint8_t*);

// Indexed by the predictor number. Entry 0 is null, so `decodeScan` must refuse numbers outside 1
// to 7 before calling through it.
constexpr std::array<RowsDecoder, 8> rowsDecoders = {
    nullptr,        &decodeRows<1>, &decodeRows<2>, &decodeRows<3>,
    &decodeRows<4>, &decodeRows<5>, &decodeRows<6>, &decodeRows<7>,
};

struct FrameHeader {
    unsigned precision = 0;
    unsigned lines = 0;
    unsigned samplesPerLine = 0;
    unsigned component = 0;
    // Tells a frame header that was read from the zero defaults.
    bool seen = false;
};

std::string sizeDetail(unsigned x, unsigned y, int columns, int rows)
{
    return "размер " + std::to_string(x) + "×" + std::to_string(y) + ", в DICOM " + std::to_string(columns) + "×" +
           std::to_string(rows);
}

// Checks the scan header against the frame, the tables and the size the caller expects, then
// decodes the rows. `pos` is the first byte after the SOS segment. The checks are ordered: later
// ones divide, shift and index by values that earlier ones have limited.
std::expected<SampleBuffer, Failure> decodeScan(Bytes sos, const FrameHeader& frame, const Tables& tables,
                                                unsigned restartInterval, Bytes bytes, std::size_t pos, int rows,
                                                int columns)
{
    if (sos.size() < 6 || sos[0] != 1)
        return std::unexpected(Failure::unsupported("сканирование нескольких компонент"));
    if (sos[1] != frame.component)
        return std::unexpected(Failure::corrupt("чужая компонента в SOS"));
    // High four bits, so 0 to 15, which always indexes `tables` validly.
    const unsigned tableNumber = sos[2] >> 4;
    const unsigned predictor = sos[3];
    const unsigned pointTransform = sos[5] & 0x0F;
    const unsigned precision = frame.precision;
    if (precision < 2 || precision > 16)
        return std::unexpected(Failure::unsupported("точность " + std::to_string(precision)));
    if (predictor < 1 || predictor > 7)
        return std::unexpected(Failure::unsupported("предиктор " + std::to_string(predictor)));
    // Keeps the shift for the initial prediction from going negative.
    if (pointTransform >= precision)
        return std::unexpected(Failure::corrupt("point transform " + std::to_string(pointTransform)));
    const unsigned x = frame.samplesPerLine;
    const unsigned y = frame.lines;
    // Requiring at least one column also makes the remainder by `x` below valid.
    if (!(columns >= 1 && rows >= 1 && x == static_cast<unsigned>(columns) && y == static_cast<unsigned>(rows)))
        return std::unexpected(Failure::corrupt(sizeDetail(x, y, columns, rows)));
    if (!tables[tableNumber])
        return std::unexpected(Failure::corrupt("нет таблицы Хаффмана " + std::to_string(tableNumber)));
    // Restarts are handled between rows only. For 512 columns an interval of 1024 means every 2
    // rows; 0, the default without DRI, passes and means none.
    if (restartInterval % x != 0)
        return std::unexpected(
            Failure::unsupported("restart-интервал " + std::to_string(restartInterval) + " не кратен строке"));
    const unsigned restartRows = restartInterval / x;
    // Half the sample range after the point transform: 2048 for 12 bits without a transform, 128
    // for 12 bits with a transform of 4.
    const auto initial = static_cast<std::int32_t>(1u << (precision - pointTransform - 1));

    // Every sample takes at least one bit of entropy-coded data, so a frame larger
    // than eight samples per remaining byte would end truncated: refuse it before
    // allocating its output.
    const std::uint64_t sampleCount = std::uint64_t{x} * y;
    // A 512×512 frame has 262144 samples and so needs at least 32768 bytes.
    if (sampleCount > std::uint64_t{bytes.size() - pos} * 8)
        return std::unexpected(Failure::corrupt("данные изображения обрезаны"));

    // Needs no clearing: the buffer is returned only when every row has been written.
    SampleBuffer output = SampleBuffer::uninitialised(static_cast<std::size_t>(sampleCount));
    std::vector<std::int32_t> rowA(x, 0);
    std::vector<std::int32_t> rowB(x, 0);
    const ScanGeometry geometry{x, y, restartRows, initial, static_cast<int>(pointTransform)};
    const ScanResult result = rowsDecoders[predictor](BitReader(bytes, pos), tables[tableNumber]->lookup.data(),
                                                      geometry, rowA.data(), rowB.data(), output.data());
    switch (result.error) {
    case SampleError::none:
        return output;
    case SampleError::unknownCode:
        return std::unexpected(Failure::corrupt("неизвестный код Хаффмана"));
    case SampleError::badCategory:
        return std::unexpected(Failure::corrupt("категория разности " + std::to_string(result.badCategory)));
    case SampleError::truncated:
        return std::unexpected(Failure::corrupt("данные изображения обрезаны"));
    case SampleError::noRestartMarker:
        return std::unexpected(Failure::corrupt("нет маркера RST"));
    }
    return std::unexpected(Failure::corrupt("данные изображения обрезаны"));
}

} // namespace

std::string LosslessJPEGDecoder::Failure::message() const
{
    if (kind == Kind::notLossless)
        return "данные не в формате JPEG без потерь";
    return detail;
}

// Walks the segments up to the first frame header and looks only at its marker, so `decode` may
// still refuse a stream accepted here. Reaching SOS or EOI first, or a broken segment, gives
// false.
bool LosslessJPEGDecoder::isLosslessJPEG(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != markerSOI)
        return false;
    std::size_t pos = 2;
    for (;;) {
        if (pos >= bytes.size() || bytes[pos] != 0xFF)
            return false;
        while (pos < bytes.size() && bytes[pos] == 0xFF)
            ++pos;
        if (pos >= bytes.size())
            return false;
        const std::uint8_t code = bytes[pos++];
        if (code == markerEOI || code == markerSOS)
            return false;
        if (code == markerSOF3)
            return true;
        if (isOtherFrameMarker(code))
            return false;
        if (!readSegment(bytes, pos))
            return false;
    }
}

// Collects tables, restart interval and frame header from the segments in stream order, and hands
// them to `decodeScan` at the first SOS. Whatever follows that scan is not read.
std::expected<SampleBuffer, LosslessJPEGDecoder::Failure>
LosslessJPEGDecoder::decode(std::span<const std::uint8_t> bytes, int rows, int columns)
{
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != markerSOI)
        return std::unexpected(Failure::notLossless());
    std::size_t pos = 2;
    FrameHeader frame;
    Tables tables;
    unsigned restartInterval = 0;
    for (;;) {
        if (pos >= bytes.size() || bytes[pos] != 0xFF)
            return std::unexpected(Failure::corrupt("ожидался маркер"));
        // Any number of FF bytes may stand before a marker code.
        while (pos < bytes.size() && bytes[pos] == 0xFF)
            ++pos;
        if (pos >= bytes.size())
            return std::unexpected(Failure::corrupt("обрыв на маркере"));
        const std::uint8_t code = bytes[pos++];
        if (isOtherFrameMarker(code))
            return std::unexpected(Failure::notLossless());
        if (code == markerEOI)
            return std::unexpected(Failure::corrupt("нет данных изображения"));
        // A scan without a frame header has no process to decode by.
        if (code == markerSOS && !frame.seen)
            return std::unexpected(Failure::notLossless());

        const auto segment = readSegment(bytes, pos);
        if (!segment)
            return std::unexpected(segment.error());
        const Bytes payload = *segment;
        switch (code) {
        case markerSOF3:
            // Six bytes reach the component count, which is tested before the rest so that several
            // components are reported as unsupported.
            if (payload.size() < 6)
                return std::unexpected(Failure::corrupt("короткий SOF3"));
            if (payload[5] != 1)
                return std::unexpected(Failure::unsupported("компонент: " + std::to_string(payload[5])));
            if (payload.size() < 9)
                return std::unexpected(Failure::corrupt("короткий SOF3"));
            // Precision, lines, samples per line and component number; the size is compared with
            // the caller's only in `decodeScan`.
            frame = {payload[0], be16(payload.data() + 1), be16(payload.data() + 3), payload[6], true};
            break;
        case markerDHT:
            if (auto failure = loadHuffmanTables(payload, tables))
                return std::unexpected(std::move(*failure));
            break;
        case markerDRI:
            if (payload.size() < 2)
                return std::unexpected(Failure::corrupt("короткий DRI"));
            restartInterval = be16(payload.data());
            break;
        case markerSOS:
            return decodeScan(payload, frame, tables, restartInterval, bytes, pos, rows, columns);
        default:
            break; // APPn, COM, DQT and the like carry nothing the decoder needs
        }
    }
}

} // namespace quor::codec
