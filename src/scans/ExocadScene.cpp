// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ExocadScene.h"

#include "archive/FileErrorText.h"
#include "core/CyrillicCodePages.h"
#include "core/LittleEndian.h"
#include "core/MappedFile.h"
#include "core/Text.h"

#include <algorithm>
#include <bit>
#include <string_view>

namespace quor::scans {

namespace {

// Extracts the 3D scene that an exocad HTML page carries as base64 text and turns it into a list
// of meshes. readExocadScene maps the file and passes its bytes to readExocadScenePage, which
// finds the payload between two markers, decodes it and calls parseExocadScene. The parser walks
// the bytes once, front to back, through a SceneCursor, so even unwanted fields must be read in
// their exact order for the next one to start at the right byte. Errors are returned as values,
// and the first one ends the parse.
constexpr std::uint64_t maxExocadPageBytes = 250'000'000;
// Lengths and counts come from the scene itself and are compared with these limits before use, so
// a damaged word cannot start a huge copy or loop.
constexpr std::uint32_t maxExocadStringLength = 100'000'000;
constexpr std::uint32_t maxBlobLength = 500'000'000;
constexpr std::uint32_t maxListCount = 100'000;
// The search is for this exact text, spaces included.
constexpr std::string_view startMarker = "DentalWebGL.m_Data = {\"data\": \"";
constexpr std::string_view endMarker = "\"}";

template <typename T>
using ExocadResult = std::expected<T, ExocadNativeError>;

ExocadNativeError malformed(std::string text)
{
    return {ExocadNativeError::Kind::malformed, std::move(text), 0};
}
ExocadNativeError endOfData() { return malformed("неожиданный конец данных"); }
ExocadNativeError badCount() { return malformed("неправильное количество элементов"); }

// A forward-only reader over borrowed bytes: the spans it returns point into the scene and last
// only as long as it does. A failed read may already have consumed part of a field, such as its
// length word, so the cursor is not used again after an error.
class SceneCursor {
public:
    explicit SceneCursor(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    ExocadResult<std::span<const std::uint8_t>> bytes(std::uint64_t n)
    {
        // m_position never passes the size, so this subtraction cannot wrap, while adding n to the
        // position could. With 10 bytes and position 8, a request for 4 fails because 4 > 2, and
        // the position stays at 8.
        if (n > m_bytes.size() - m_position)
            return std::unexpected(endOfData());
        const auto out = m_bytes.subspan(m_position, static_cast<std::size_t>(n));
        m_position += static_cast<std::size_t>(n);
        return out;
    }
    ExocadResult<std::uint32_t> word()
    {
        const auto b = bytes(4);
        if (!b)
            return std::unexpected(b.error());
        return core::readUInt32(*b, 0);
    }
    ExocadResult<void> skip(std::uint64_t n)
    {
        const auto b = bytes(n);
        if (!b)
            return std::unexpected(b.error());
        return {};
    }
    ExocadResult<void> words(std::uint64_t n) { return skip(4 * n); }
    /// A length-prefixed run padded to a multiple of 4.
    ExocadResult<std::span<const std::uint8_t>> padded(std::uint32_t limit)
    {
        const auto length = word();
        if (!length)
            return std::unexpected(length.error());
        if (*length > limit)
            return std::unexpected(badCount());
        return paddedOf(*length);
    }
    ExocadResult<std::span<const std::uint8_t>> paddedOf(std::uint32_t length)
    {
        const auto content = bytes(length);
        if (!content)
            return std::unexpected(content.error());
        // The outer remainder turns a pad of 4 into 0: length 5 skips 3 bytes, length 8 skips
        // none. The padding must be present even at the end of the data.
        const auto pad = skip((4 - length % 4) % 4);
        if (!pad)
            return std::unexpected(pad.error());
        return content;
    }
    ExocadResult<std::string> string()
    {
        const auto b = padded(maxExocadStringLength);
        if (!b)
            return std::unexpected(b.error());
        std::string text(reinterpret_cast<const char*>(b->data()), b->size());
        // UTF-8 is tested first, and other bytes are tried as Windows-1251. If that fails too the
        // text is empty, but the parse can go on because the field has already been consumed.
        if (core::isValidUtf8(text))
            return text;
        return core::CyrillicCodePages::decode1251(*b).value_or(std::string());
    }
    ExocadResult<core::Float4> colour()
    {
        const auto b = bytes(4);
        if (!b)
            return std::unexpected(b.error());
        // The fourth byte is consumed but not used, and alpha is fixed at 1. A byte of 51 becomes
        // 0.2.
        return core::Float4(static_cast<float>((*b)[0]) / 255.0f, static_cast<float>((*b)[1]) / 255.0f,
                            static_cast<float>((*b)[2]) / 255.0f, 1.0f);
    }
    ExocadResult<core::Float4x4> matrix()
    {
        const auto b = bytes(64);
        if (!b)
            return std::unexpected(b.error());
        core::Float4x4 m;
        // Reads the i-th little-endian float. Values are stored column by column, so column 2, row
        // 1 is float 9, at byte 36.
        const auto f = [&b](std::size_t i) { return std::bit_cast<float>(core::readUInt32(*b, 4 * i)); };
        for (std::size_t c = 0; c < 4; ++c)
            m.columns[c] = {f(4 * c), f(4 * c + 1), f(4 * c + 2), f(4 * c + 3)};
        return m;
    }
    struct Image {
        std::string extension;
        std::vector<std::uint8_t> data;
    };
    ExocadResult<std::optional<Image>> image()
    {
        const auto length = word();
        if (!length)
            return std::unexpected(length.error());
        if (*length > maxBlobLength)
            return std::unexpected(badCount());
        // A zero length is the whole field: no extension or data follows, so reading on would eat
        // into the next field.
        if (*length == 0)
            return std::optional<Image>();
        const auto extension = string();
        if (!extension)
            return std::unexpected(extension.error());
        // The length stands before the extension and the data after it, so the length read above
        // is used here instead of reading another prefix.
        const auto data = paddedOf(*length);
        if (!data)
            return std::unexpected(data.error());
        return std::optional<Image>(Image{*extension, {data->begin(), data->end()}});
    }
    ExocadResult<std::uint32_t> listCount()
    {
        const auto count = word();
        if (!count)
            return std::unexpected(count.error());
        if (*count > maxListCount)
            return std::unexpected(badCount());
        return *count;
    }
    /// A name list; returns its last name.
    ExocadResult<std::string> nameList()
    {
        // Each entry is a string followed by a four-byte colour, which is read only to move past
        // it. An empty list gives an empty name, which parseExocadScene replaces with a numbered
        // one.
        const auto count = listCount();
        if (!count)
            return std::unexpected(count.error());
        std::string last;
        for (std::uint32_t i = 0; i < *count; ++i) {
            auto name = string();
            if (!name)
                return std::unexpected(name.error());
            if (auto c = colour(); !c)
                return std::unexpected(c.error());
            last = std::move(*name);
        }
        return last;
    }
    ExocadResult<void> matrixList()
    {
        const auto count = listCount();
        if (!count)
            return std::unexpected(count.error());
        // The contents are dropped; reading them is the only way to find where the list ends,
        // since the strings vary in length.
        for (std::uint32_t i = 0; i < *count; ++i) {
            if (auto s = string(); !s)
                return std::unexpected(s.error());
            if (auto m = matrix(); !m)
                return std::unexpected(m.error());
        }
        return {};
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

std::string imageExtension(const std::string& stated, const std::vector<std::uint8_t>& data)
{
    // A recognised stated extension wins over the content, with "JPEG" becoming "jpg". The leading
    // bytes are looked at only for other extensions, and can tell only PNG and JPEG.
    const std::string lower = core::toLowerAscii(stated);
    if (lower == "jpg" || lower == "jpeg")
        return "jpg";
    if (lower == "png" || lower == "webp")
        return lower;
    if (data.size() >= 4 && data[0] == 0x89 && data[1] == 0x50 && data[2] == 0x4E && data[3] == 0x47)
        return "png";
    if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return "jpg";
    return "img";
}

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

/// Base64 with characters outside the alphabet ignored; nothing for a length that cannot be.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text)
{
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t buffer = 0;
    int bits = 0;
    std::size_t symbols = 0;
    for (const char c : text) {
        if (c == '=')
            break;
        const int value = base64Value(c);
        if (value < 0)
            continue;
        // At most 6 bits are left over from before, so the buffer never holds more than 12. For
        // "TW" the values 19 and 22 give 1238; shifting right by 4 yields the byte 77, and the low
        // 4 bits, 6, wait for the next symbol.
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        ++symbols;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(buffer >> bits));
            buffer &= (1u << bits) - 1;
        }
    }
    // A single symbol beyond a full group holds 6 bits, too few for a byte. Two or three are
    // accepted, with or without "=" at the end.
    if (symbols % 4 == 1)
        return std::nullopt;
    return out;
}

// Runs one read, drops its value and returns its error from the enclosing function. It expands to
// an if without an else, so an else written after a use would bind to the macro's own if.
#define QUOR_SCENE(expression)                                                                                       \
    if (auto step = (expression); !step)                                                                               \
    return std::unexpected(step.error())

} // namespace

std::string ExocadNativeError::message() const
{
    switch (kind) {
    case Kind::unsupportedVersion: return "Версия сцены exocad " + std::to_string(version) + " пока не поддерживается.";
    case Kind::malformed: return "Сцена exocad повреждена: " + text;
    case Kind::dataNotFound: return "В HTML exocad не найдена встроенная 3D-сцена.";
    case Kind::encrypted: return "Сцена exocad защищена паролем.";
    case Kind::fileSystem: return text;
    }
    return {};
}

std::expected<std::vector<ExocadNativeMesh>, ExocadNativeError> parseExocadScene(std::span<const std::uint8_t> scene)
{
    // The version comes first because it decides which of the fields below exist. Each version
    // test must stay at its place in the sequence, or later reads are shifted.
    SceneCursor c(scene);
    const auto version = c.word();
    if (!version)
        return std::unexpected(version.error());
    const std::uint32_t v = *version;
    if (v < 1 || v > 6)
        return std::unexpected(ExocadNativeError{ExocadNativeError::Kind::unsupportedVersion, {}, v});
    if (v >= 2)
        QUOR_SCENE(c.string());
    if (v >= 6) {
        QUOR_SCENE(c.word());
        QUOR_SCENE(c.string());
        QUOR_SCENE(c.string());
    }
    const auto protection = c.string();
    if (!protection)
        return std::unexpected(protection.error());
    // A non-empty string here marks the scene as password-protected, so parsing stops before the
    // fields that follow.
    if (!protection->empty())
        return std::unexpected(ExocadNativeError{ExocadNativeError::Kind::encrypted, {}, 0});
    if (v >= 2)
        QUOR_SCENE(c.string());
    QUOR_SCENE(c.string());
    QUOR_SCENE(c.skip(72)); // the view block
    QUOR_SCENE(c.image());
    QUOR_SCENE(c.matrixList());
    QUOR_SCENE(c.matrixList());

    const auto firstCount = c.listCount();
    if (!firstCount)
        return std::unexpected(firstCount.error());
    // Nothing from this list is kept; its entries are read through only to reach the meshes behind
    // it.
    for (std::uint32_t i = 0; i < *firstCount; ++i) {
        if (v >= 4)
            QUOR_SCENE(c.padded(maxBlobLength));
        QUOR_SCENE(c.string());
        QUOR_SCENE(c.words(6));
        QUOR_SCENE(c.colour());
        QUOR_SCENE(c.nameList());
        if (v >= 3)
            QUOR_SCENE(c.word());
    }

    const auto meshCount = c.listCount();
    if (!meshCount)
        return std::unexpected(meshCount.error());
    std::vector<ExocadNativeMesh> meshes;
    for (std::uint32_t i = 0; i < *meshCount; ++i) {
        ExocadNativeMesh mesh;
        QUOR_SCENE(c.words(2));
        // Kept until the image has been read: the image field is present in the stream whatever
        // the flag says.
        const auto textureFlag = c.word();
        if (!textureFlag)
            return std::unexpected(textureFlag.error());
        for (int k = 0; k < 4; ++k) {
            const auto colour = c.colour();
            if (!colour)
                return std::unexpected(colour.error());
            // Of the four colours in a row, the second is the diffuse one.
            if (k == 1)
                mesh.diffuseColor = *colour;
        }
        QUOR_SCENE(c.words(3));
        QUOR_SCENE(c.colour());
        QUOR_SCENE(c.word());
        const auto matrix = c.matrix();
        if (!matrix)
            return std::unexpected(matrix.error());
        mesh.transform = *matrix;
        const auto ctm = c.padded(maxBlobLength);
        if (!ctm)
            return std::unexpected(ctm.error());
        // Copied because the cursor's span points into the scene buffer, which readExocadScenePage
        // frees on return.
        mesh.ctm.assign(ctm->begin(), ctm->end());
        auto image = c.image();
        if (!image)
            return std::unexpected(image.error());
        QUOR_SCENE(c.word());
        const auto name = c.nameList();
        if (!name)
            return std::unexpected(name.error());
        // The index starts at 0, so a nameless mesh at i = 2 becomes "Модель 3".
        mesh.name = name->empty() ? "Модель " + std::to_string(i + 1) : *name;
        // A texture needs both the flag and a non-empty image. The extension is worked out first
        // because it may inspect the data, which the next statement moves away.
        if (*textureFlag != 0 && *image) {
            mesh.textureFileExtension = imageExtension((*image)->extension, (*image)->data);
            mesh.textureData = std::move((*image)->data);
        }
        // Versions 1 and 2 have no such word, and their meshes keep the default of visible.
        if (v >= 3) {
            const auto visible = c.word();
            if (!visible)
                return std::unexpected(visible.error());
            mesh.isVisible = *visible != 0;
        }
        if (v >= 5)
            QUOR_SCENE(c.words(2));
        meshes.push_back(std::move(mesh));
    }
    // An empty list counts as an error, so a successful result holds at least one mesh. Bytes
    // after the last mesh are not looked at.
    if (meshes.empty())
        return std::unexpected(malformed("нет 3D-моделей"));
    return meshes;
}

#undef QUOR_SCENE

std::expected<std::vector<ExocadNativeMesh>, ExocadNativeError> readExocadScenePage(std::span<const std::uint8_t> page)
{
    // Repeated here because this function can also be called directly with bytes that did not pass
    // the limit on mapping.
    if (page.size() > maxExocadPageBytes)
        return std::unexpected(malformed("слишком большой HTML"));
    const std::string_view text(reinterpret_cast<const char*>(page.data()), page.size());
    std::size_t from = 0;
    while (true) {
        const std::size_t start = text.find(startMarker, from);
        if (start == std::string_view::npos)
            break;
        const std::size_t payloadStart = start + startMarker.size();
        const std::size_t end = text.find(endMarker, payloadStart);
        // With no end marker after this start, a later start could not have one either, so the
        // search ends.
        if (end == std::string_view::npos)
            break;
        const std::string_view payload = text.substr(payloadStart, end - payloadStart);
        // A payload that is too short, cannot be decoded or has an unknown version is passed over,
        // and the search goes on to the next marker.
        if (payload.size() > 100) {
            const auto scene = decodeBase64(payload);
            if (scene && scene->size() > 3) {
                const std::uint32_t version = core::readUInt32(*scene, 0);
                // The first payload with a known version settles the outcome: an error from its
                // parse is returned, and later payloads are not tried.
                if (version >= 1 && version <= 6)
                    return parseExocadScene(*scene);
            }
        }
        from = end + endMarker.size();
    }
    return std::unexpected(ExocadNativeError{ExocadNativeError::Kind::dataNotFound, {}, 0});
}

std::expected<std::vector<ExocadNativeMesh>, ExocadNativeError> readExocadScene(const std::filesystem::path& path)
{
    // The size is told from the opened file, and only a regular file is opened: a
    // pipe would never end.
    const auto mapped = core::MappedFile::open(path, maxExocadPageBytes);
    const auto fileError = [&path](std::error_code e) {
        const std::string why =
            e == std::errc::invalid_argument ? std::string("это не обычный файл") : archive::describeFileError(e);
        return ExocadNativeError{ExocadNativeError::Kind::fileSystem,
                                 "Не удалось прочитать файл «" + path.filename().string() + "»: " + why + ".", 0};
    };
    // Gives the same error as the size check in readExocadScenePage, so callers see one answer for
    // an oversized page.
    if (!mapped && mapped.error() == std::errc::file_too_large)
        return std::unexpected(malformed("слишком большой HTML"));
    if (!mapped)
        return std::unexpected(fileError(mapped.error()));
    auto result = readExocadScenePage({(*mapped)->data(), (*mapped)->size()});
    // Asked only after the last read from the mapping. If the file shrank meanwhile, the result is
    // discarded even when parsing succeeded, as it may rest on bytes that were no longer there.
    if (!(*mapped)->intact())
        return std::unexpected(fileError(core::MappedFile::shrunkError()));
    return result;
}

} // namespace quor::scans
