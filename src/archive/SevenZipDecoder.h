// SPDX-License-Identifier: LicenseRef-Quor
// The 7z decoder: libarchive's 7z reader behind item-by-item decoding into one buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quor::archive {

class LibarchiveReader;

/// Why the decoder failed, numbered as the 7z decoders' own result codes.
enum class SevenZipCode : std::int32_t {
    dataError = 1,
    memoryError = 2,   ///< also a scratch file that cannot be made or grown
    crcError = 3,
    unsupported = 4,   ///< also encryption
    badParameter = 5,  ///< an item index out of range
    inputEnd = 6,
    readError = 8,
    archiveError = 16,
    noSignature = 17,
    cannotOpenFile = 100,
};

/// The bytes of one decoded item: ordinary memory, or for an item of at least the
/// map threshold an unnamed, preallocated scratch file mapped shared, so a large
/// item does not count against memory. Released with the object; move-only.
class SevenZipBuffer {
public:
    SevenZipBuffer() = default;
    /// `size` bytes: mapped from a scratch file in `scratchFolder` when `size` is at
    /// least `mapThreshold`, else from memory. Nothing when they cannot be had.
    static std::optional<SevenZipBuffer> make(std::size_t size, std::uint64_t mapThreshold,
                                              const std::filesystem::path& scratchFolder);

    SevenZipBuffer(SevenZipBuffer&& other) noexcept;
    SevenZipBuffer& operator=(SevenZipBuffer&& other) noexcept;
    ~SevenZipBuffer();

    std::span<std::uint8_t> bytes() { return {m_data, m_size}; }
    std::span<const std::uint8_t> bytes() const { return {m_data, m_size}; }
    bool isMapped() const { return m_mapped; }

private:
    void release();

    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_mapped = false;
};

/// One open 7z archive (also one inside a self-extracting executable): its item
/// list, and the decoding of one item at a time into a buffer that stays valid until
/// the next decoding. Items decode fastest in archive order; going back reopens the
/// archive. Produced bytes never exceed an item's declared size (more is a data
/// error). Move-only; one thread at a time.
class SevenZipDecoder {
public:
    struct Item {
        std::u16string name; ///< as stored; directories without a trailing "/"
        bool isDirectory = false;
        std::uint64_t size = 0; ///< unpacked bytes (0 for directories)
        bool encrypted = false;
        /// libarchive hands a stored symbolic link over as its target text, not as
        /// data; the item's content is that text.
        std::optional<std::string> linkText;
    };

    /// Opens the archive and reads its item list. Names libarchive cannot convert
    /// (an unpaired surrogate) are taken from our own reading of the header.
    [[nodiscard]] static std::expected<SevenZipDecoder, SevenZipCode>
    open(const std::filesystem::path& archive, const std::filesystem::path& scratchFolder, std::uint64_t mapThreshold);

    SevenZipDecoder(SevenZipDecoder&&) noexcept;
    SevenZipDecoder& operator=(SevenZipDecoder&&) noexcept;
    ~SevenZipDecoder();

    const std::vector<Item>& items() const { return m_items; }

    /// Decodes item `index`; the bytes stay valid until the next call or the end of
    /// the decoder. Asking again for the item decoded last costs nothing.
    [[nodiscard]] std::expected<std::span<const std::uint8_t>, SevenZipCode> extract(std::uint32_t index);

    /// Whether the item decoded last lives in a scratch mapping.
    bool holdsMapping() const { return m_decoded.isMapped(); }

    /// The offset of the 7z archive in the file: 0 for a plain 7z file, the place of
    /// a valid start header within the first 16 MiB of an "MZ" executable, else nothing.
    static std::optional<std::uint64_t> findStart(const std::filesystem::path& file);

private:
    SevenZipDecoder() = default;
    [[nodiscard]] std::expected<void, SevenZipCode> advanceTo(std::uint32_t index);
    [[nodiscard]] std::expected<void, SevenZipCode> readData(std::span<std::uint8_t> into);

    std::filesystem::path m_archive;
    std::filesystem::path m_scratchFolder;
    std::uint64_t m_base = 0;
    std::uint64_t m_mapThreshold = 0;
    std::vector<Item> m_items;
    // The streaming reader that decoding advances, and the index of the item whose
    // header it read last.
    std::unique_ptr<LibarchiveReader> m_reader;
    std::optional<std::uint32_t> m_position;
    std::optional<std::uint32_t> m_decodedIndex;
    SevenZipBuffer m_decoded;
};

} // namespace quor::archive
