// SPDX-License-Identifier: LicenseRef-Quor
// Test-only helpers: a small lossless JPEG writer, and DICOM files made and read
// around the DCMTK and GDCM command-line tools.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quor::test {

using ByteVector = std::vector<std::uint8_t>;

/// Writes lossless JPEG (SOF3) streams of one component, so that tests control
/// every field. The default table has 17 five-bit codes, code s for category s.
struct LosslessJpegWriter {
    int precision = 16;
    int pointTransform = 0;
    int predictor = 1;
    int restartIntervalSamples = 0; ///< DRI value; restart markers go every interval
    int tableNumber = 0;
    /// Huffman table: number of codes of each length 1 to 16, and the categories
    /// in code order (canonical codes, as DHT defines them).
    std::vector<std::uint8_t> codeCounts = {0, 0, 0, 0, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<std::uint8_t> categories = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

    /// A table with codes of every length from 1 to 16; category 0 gets a 13-bit code.
    static LosslessJpegWriter withLongCodes(int predictor);

    /// `values` are the samples already reduced by the point transform.
    ByteVector encode(const std::vector<std::uint16_t>& values, int rows, int columns) const;

    /// A complete stream whose scan codes the given differences (row by row, with
    /// restart markers where due), for streams no real image gives.
    ByteVector assemble(const std::vector<int>& differences, int rows, int columns) const;
};

/// Big-endian bit writer with JPEG byte stuffing (FF becomes FF 00).
class JpegBitWriter {
public:
    void put(std::uint32_t bits, int count);
    /// Pads the last byte with one bits and returns the stuffed bytes.
    ByteVector finish();

private:
    ByteVector m_bytes;
    std::uint32_t m_accumulator = 0;
    int m_count = 0;
};

/// Code and length of each category under a canonical table.
struct HuffmanCodes {
    std::uint32_t code[17] = {};
    int length[17] = {};
};
HuffmanCodes canonicalCodes(const std::vector<std::uint8_t>& counts, const std::vector<std::uint8_t>& categories);

/// The difference category (with its code) and its extra bits as T.81 codes them.
void encodeDifference(JpegBitWriter& writer, const HuffmanCodes& codes, int difference);

/// True when every command named is on PATH.
bool haveTools(std::initializer_list<const char*> tools);

/// Runs a shell command quietly; true when it exits with 0.
bool runCommand(const std::string& command);

/// Writes an explicit VR little-endian CT image with native 16- or 8-bit samples.
void writeDicom(const std::filesystem::path& file, int rows, int columns, int bitsAllocated, int bitsStored,
                bool isSigned, const ByteVector& pixelBytes);

/// The frames of encapsulated Pixel Data (one fragment per frame assumed, the
/// offset table skipped), or nothing when the file has none.
std::optional<std::vector<ByteVector>> readFragments(const std::filesystem::path& file);

/// The bytes of native (explicit-length) Pixel Data.
std::optional<ByteVector> readNativePixels(const std::filesystem::path& file);

/// Samples as little-endian 16-bit bytes.
ByteVector littleEndianWords(const std::vector<std::uint16_t>& samples);

} // namespace quor::test
