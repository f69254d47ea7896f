// SPDX-License-Identifier: LicenseRef-Quor
#include "onnx/OnnxMetadata.h"

#include "core/MappedFile.h"

#include <cstdint>

namespace quor::onnx {
namespace {

// Reads the metadata entries straight from the protobuf bytes of a model. The outer walk takes one
// tag after another, hands each field 14 to the entry parser and skips other fields, with a
// bounds-checked cursor moving through borrowed bytes. Any malformed piece fails the whole read
// rather than giving a partial map. The file variant checks size and type first, and a file of
// exactly the limit still passes.
constexpr std::uint64_t kMaxFileBytes = 512ULL << 20;

/// A cursor over protobuf wire data.
class Wire {
public:
    explicit Wire(std::string_view bytes) : m_bytes(bytes) {}
    bool atEnd() const { return m_at >= m_bytes.size(); }

    // Joins groups of seven bits, lowest first, until a byte without the high bit: 0x96 0x01 gives
    // 22 + (1 << 7) = 150. Ends with nothing when the bytes run out or the tenth byte still asks
    // for more.
    std::optional<std::uint64_t> varint()
    {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (atEnd())
                return std::nullopt;
            const auto byte = static_cast<std::uint8_t>(m_bytes[m_at++]);
            value |= std::uint64_t{byte & 0x7Fu} << shift;
            if (!(byte & 0x80))
                return value;
        }
        return std::nullopt;
    }
    std::optional<std::string_view> lengthDelimited()
    {
        const auto length = varint();
        // Compares with the bytes left instead of adding to the position, so a huge length cannot
        // overflow. The position never passes the end, so the subtraction cannot wrap.
        if (!length || *length > m_bytes.size() - m_at)
            return std::nullopt;
        const std::string_view out = m_bytes.substr(m_at, static_cast<std::size_t>(*length));
        m_at += static_cast<std::size_t>(*length);
        return out;
    }
    bool skip(std::size_t count)
    {
        if (count > m_bytes.size() - m_at)
            return false;
        m_at += count;
        return true;
    }
    /// Skips one field's value of `wireType`; false for groups and unknown types.
    bool skipValue(std::uint64_t wireType)
    {
        switch (wireType) {
        case 0:
            return varint().has_value();
        case 1:
            return skip(8);
        case 2:
            return lengthDelimited().has_value();
        case 5:
            return skip(4);
        default:
            return false;
        }
    }

private:
    std::string_view m_bytes;
    std::size_t m_at = 0;
};

// Parses one key and value pair. An absent key or value stays an empty string, and a repeated one
// takes the last text.
std::optional<std::pair<std::string, std::string>> entry(std::string_view bytes)
{
    Wire wire(bytes);
    std::pair<std::string, std::string> out;
    while (!wire.atEnd()) {
        const auto tag = wire.varint();
        if (!tag)
            return std::nullopt;
        const std::uint64_t field = *tag >> 3, type = *tag & 7;
        if ((field == 1 || field == 2) && type == 2) {
            const auto text = wire.lengthDelimited();
            if (!text)
                return std::nullopt;
            (field == 1 ? out.first : out.second) = std::string(*text);
        } else if (field == 1 || field == 2 || !wire.skipValue(type)) {
            return std::nullopt;
        }
    }
    return out;
}

} // namespace

std::optional<std::map<std::string, std::string>> onnxMetadataProps(std::string_view bytes)
{
    Wire wire(bytes);
    std::map<std::string, std::string> props;
    while (!wire.atEnd()) {
        const auto tag = wire.varint();
        if (!tag || (*tag >> 3) == 0)
            return std::nullopt;
        // The low three bits are the wire type and the rest the field number: tag 114 is field 14
        // with type 2.
        const std::uint64_t field = *tag >> 3, type = *tag & 7;
        if (field == 14) {
            const auto message = type == 2 ? wire.lengthDelimited() : std::nullopt;
            const auto pair = message ? entry(*message) : std::nullopt;
            if (!pair)
                return std::nullopt;
            // A key that occurs again replaces the earlier value. Input without entries, even
            // empty input, gives an empty map and not a failure.
            props.insert_or_assign(pair->first, pair->second);
        } else if (!wire.skipValue(type)) {
            return std::nullopt;
        }
    }
    return props;
}

std::optional<std::map<std::string, std::string>> onnxMetadataPropsOfFile(const std::filesystem::path& file)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error || size > kMaxFileBytes || !std::filesystem::is_regular_file(file, error))
        return std::nullopt;
    const auto mapped = core::MappedFile::readWhole(file);
    if (!mapped)
        return std::nullopt;
    const auto bytes = mapped->bytes();
    // The view borrows the mapping, which lives until the return; the map holds its own copies of
    // the strings.
    return onnxMetadataProps(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace quor::onnx
