// SPDX-License-Identifier: LicenseRef-Quor
#include "CaiFrameFile.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace quor::caieval {

namespace {

// Unpacks a zlib file into memory and reads its fields in a fixed order through a cursor that
// checks each length. A wrong signature, a short file, an overlong list or leftover bytes reject
// the whole file. The calibration gains and the undamaged truth are then computed from the stored
// codes and differences.
constexpr char kMagic[] = "QCAIFRM1";
constexpr std::size_t kTagBytes = 64;

/// Reads little-endian values off the front of the unpacked bytes.
class Cursor {
public:
    // Only a reference is kept, so the byte vector must outlive the cursor and must not change
    // size while it is read.
    explicit Cursor(const std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}

    bool take(void* out, std::size_t count)
    {
        // m_at never passes the size, so the subtraction cannot wrap, whereas m_at + count could.
        // On failure nothing is copied and the position stays.
        if (m_bytes.size() - m_at < count)
            return false;
        std::memcpy(out, m_bytes.data() + m_at, count);
        m_at += count;
        return true;
    }
    bool atEnd() const { return m_at == m_bytes.size(); }

    // Copies raw bytes into the elements, so T must be a plain number type.
    template <typename T>
    bool values(std::vector<T>& out, std::size_t count)
    {
        out.resize(count);
        return take(out.data(), count * sizeof(T));
    }

    bool list(std::vector<int>& out, std::size_t limit)
    {
        std::uint32_t count = 0;
        // The stored count is checked against the limit before anything is allocated for it.
        return take(&count, sizeof count) && count <= limit && values(out, count);
    }

private:
    const std::vector<std::uint8_t>& m_bytes;
    std::size_t m_at = 0;
};

} // namespace

std::expected<CaiFrameFile, std::string> readCaiFrameFile(const std::filesystem::path& file)
{
    using sensor::kFrameSamples;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::unexpected("cannot open " + file.string());
    const std::vector<std::uint8_t> packed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad() || packed.empty())
        return std::unexpected("cannot read " + file.string());
    // The largest layout: every list full.
    uLongf size = 8 + kTagBytes + 4 * kFrameSamples + 3 * 4 + 4 * (kFrameSamples + sensor::kFrameRows + sensor::kFrameColumns)
                  + 4 * kFrameSamples;
    std::vector<std::uint8_t> bytes(size);
    // size goes in as the capacity and comes out as the unpacked length; data larger than the
    // capacity makes the call fail.
    if (uncompress(bytes.data(), &size, packed.data(), static_cast<uLong>(packed.size())) != Z_OK)
        return std::unexpected(file.string() + " is not zlib data");
    // Cut to the real length, or atEnd would never hold for a file with shorter lists.
    bytes.resize(size);

    Cursor cursor(bytes);
    char magic[8] = {};
    char tag[kTagBytes] = {};
    CaiFrameFile frame;
    std::vector<std::uint16_t> codes;
    std::vector<std::int32_t> undamagedDelta;
    auto& calibration = frame.calibration;
    // The order of these reads is the file layout, and the first failure stops the chain. Eight
    // signature bytes are compared, without the literal's closing zero.
    if (!cursor.take(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0 || !cursor.take(tag, sizeof tag)
        || !cursor.values(frame.raw.pixels, kFrameSamples) || !cursor.values(codes, kFrameSamples)
        || !cursor.list(calibration.defectivePixels, kFrameSamples)
        || !cursor.list(calibration.defectiveRows, sensor::kFrameRows)
        || !cursor.list(calibration.defectiveColumns, sensor::kFrameColumns)
        || !cursor.values(undamagedDelta, kFrameSamples) || !cursor.atEnd())
        return std::unexpected(file.string() + " is not a frame file");
    // At most 63 characters are taken, so a tag without a closing zero still ends inside the
    // buffer.
    frame.tag.assign(tag, strnlen(tag, sizeof tag - 1));
    calibration.detectorSerial = "000000000000000000000000";
    calibration.supportsTestCapture = true;
    calibration.gains.resize(kFrameSamples);
    frame.truth.resize(kFrameSamples);
    for (std::size_t i = 0; i < kFrameSamples; ++i) {
        // Gains are stored as fixed-point codes: 16384 means 1.0 and 24576 means 1.5.
        calibration.gains[i] = static_cast<float>(codes[i]) / 16384.0f;
        // The sum is signed, so differences may be negative. A raw value of 1000 with a difference
        // of 24 and a gain of 1.5 gives a truth of 1024 * 1.5 = 1536.
        const std::int32_t undamaged = static_cast<std::int32_t>(frame.raw.pixels[i]) + undamagedDelta[i];
        frame.truth[i] = calibration.gains[i] * static_cast<float>(undamaged);
    }
    return frame;
}

} // namespace quor::caieval
