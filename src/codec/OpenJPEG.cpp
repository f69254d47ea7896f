// SPDX-License-Identifier: LicenseRef-Quor
// JPEG 2000 decoding of in-memory data through the OpenJPEG library.
#include "codec/OpenJPEG.h"

#include <openjpeg.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace quor::codec {

namespace {

using Jp2Failure = OpenJPEG::Failure;

// Turns JPEG 2000 bytes in memory into planar 16-bit samples, low byte first, or into a failure
// with a Russian text. The decode call picks the codec from the leading bytes, compares a raw
// codestream's declared size with the expected geometry, and then lets OpenJPEG pull its input
// through the read, skip and seek callbacks. Those share one read position, while error texts
// gather in a log that is joined into the failure. Geometry is checked again on the parsed header,
// before the samples are decoded.
constexpr std::array<std::uint8_t, 4> codestreamStart = {0xFF, 0x4F, 0xFF, 0x51};
constexpr std::array<std::uint8_t, 12> jp2Signature = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                                       0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
constexpr OPJ_SIZE_T streamBufferSize = 1 << 20;

// The length test must precede first(), which is undefined for a count beyond the span; short or
// empty input thus gives nullopt.
std::optional<OPJ_CODEC_FORMAT> codecFor(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() >= codestreamStart.size() &&
        std::ranges::equal(bytes.first(codestreamStart.size()), codestreamStart))
        return OPJ_CODEC_J2K;
    if (bytes.size() >= jp2Signature.size() && std::ranges::equal(bytes.first(jp2Signature.size()), jp2Signature))
        return OPJ_CODEC_JP2;
    return std::nullopt;
}

/// OpenJPEG's error messages of one decode, in the order they came.
struct MessageLog {
    std::vector<std::string> messages;
};

// OpenJPEG calls this while one of its functions runs, with the log registered in decode as
// userData. Trimming removes the line break that ends its messages, so that refused can join them
// on one line.
void collectError(const char* message, void* userData)
{
    if (!userData)
        return;
    std::string_view text = message ? message : "";
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    static_cast<MessageLog*>(userData)->messages.emplace_back(text);
}

/// The caller's bytes and a read position; lives on the stack of one decode.
struct MemoryStream {
    const std::uint8_t* data;
    std::size_t length;
    std::size_t position;
};

// Gives fewer bytes than asked near the end and -1 once nothing is left, which is OpenJPEG's
// end-of-stream value. With length 10 and position 8, a request for 4 copies 2 bytes, and the next
// one returns -1.
OPJ_SIZE_T readStream(void* destination, OPJ_SIZE_T count, void* userData)
{
    auto* stream = static_cast<MemoryStream*>(userData);
    if (!destination || !stream || stream->position >= stream->length)
        return static_cast<OPJ_SIZE_T>(-1);
    // The check above ensures position < length, so this unsigned subtraction cannot wrap.
    const std::size_t n = std::min<std::size_t>(count, stream->length - stream->position);
    std::memcpy(destination, stream->data + stream->position, n);
    stream->position += n;
    return n;
}

// Returns the distance really moved, which may be shorter than asked: with length 100 and position
// 90, a skip of 20 stops at 100 and returns 10. A negative count moves back, at most to 0.
OPJ_OFF_T skipStream(OPJ_OFF_T count, void* userData)
{
    auto* stream = static_cast<MemoryStream*>(userData);
    if (!stream)
        return -1;
    const auto old = static_cast<OPJ_OFF_T>(stream->position);
    const auto length = static_cast<OPJ_OFF_T>(stream->length);
    OPJ_OFF_T target = 0;
    // Signed overflow is undefined in plain C++, so the builtin detects it and the target becomes
    // the end the count points towards.
    if (__builtin_add_overflow(old, count, &target))
        target = count < 0 ? 0 : length;
    target = std::clamp<OPJ_OFF_T>(target, 0, length);
    stream->position = static_cast<std::size_t>(target);
    return target - old;
}

// Unlike a skip, a target out of range is refused and leaves the position alone. A position equal
// to the length is valid; the next read then reports the end.
OPJ_BOOL seekStream(OPJ_OFF_T position, void* userData)
{
    auto* stream = static_cast<MemoryStream*>(userData);
    if (!stream || position < 0 || static_cast<std::uint64_t>(position) > stream->length)
        return OPJ_FALSE;
    stream->position = static_cast<std::size_t>(position);
    return OPJ_TRUE;
}

/// Destroys the OpenJPEG objects in the order image, codec, stream on every exit.
struct Resources {
    opj_stream_t* stream = nullptr;
    opj_codec_t* codec = nullptr;
    opj_image_t* image = nullptr;

    Resources() = default;
    // A copy would destroy the same OpenJPEG objects a second time.
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;
    ~Resources()
    {
        if (image)
            opj_image_destroy(image);
        if (codec)
            opj_destroy_codec(codec);
        if (stream)
            opj_stream_destroy(stream);
    }
};

// Joins the label and the logged texts: label "L" with messages "a" and "b" gives "L: a; b". An
// empty log leaves the label alone, without a colon.
Jp2Failure refused(std::string label, const MessageLog& log)
{
    if (log.messages.empty())
        return Jp2Failure::corrupt(std::move(label));
    label += ": ";
    for (std::size_t i = 0; i < log.messages.size(); ++i) {
        if (i > 0)
            label += "; ";
        label += log.messages[i];
    }
    return Jp2Failure::corrupt(std::move(label));
}

std::uint32_t be32(const std::uint8_t* p)
{
    // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not
    // fit a signed int. Bytes 00 00 02 00 give 512.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

/// The component count and image area a raw codestream declares in its SIZ
/// segment, checked as the decoded header would be. OpenJPEG sets up its tile
/// structures for the declared size while it reads the header, which takes
/// seconds for a forged size; a stream that differs from the DICOM geometry is
/// refused before that. Nothing when the bytes hold no complete SIZ (OpenJPEG then
/// reports the header itself).
std::optional<Jp2Failure> checkCodestreamSize(std::span<const std::uint8_t> bytes, int rows, int columns, int components)
{
    // Adds up to 42 bytes: two markers, the segment length, the capabilities field, eight 32-bit
    // sizes and offsets, and the component count. The last byte read below is siz[35], which is
    // byte 41.
    constexpr std::size_t sizEnd = 4 + 2 + 2 + 8 * 4 + 2;
    // A JP2 file begins with other bytes and passes through here; its geometry is checked after
    // its header is read.
    if (bytes.size() < sizEnd || bytes[0] != 0xFF || bytes[1] != 0x4F)
        return std::nullopt;
    const std::uint8_t* siz = bytes.data() + 6; // past SOC, the SIZ marker and its length
    const unsigned count = (unsigned{siz[34]} << 8) | siz[35];
    if (count != static_cast<unsigned>(components))
        return Jp2Failure::unsupported("компонент: " + std::to_string(count));
    // The image area is the grid extent minus the image offset: extent 600 with offset 88 gives
    // 512. In signed 64 bits an offset beyond the extent turns negative and fails the comparison
    // instead of wrapping.
    const std::int64_t width = std::int64_t{be32(siz + 2)} - be32(siz + 10);
    const std::int64_t height = std::int64_t{be32(siz + 6)} - be32(siz + 14);
    if (width != columns || height != rows)
        return Jp2Failure::corrupt("размер " + std::to_string(width) + "×" + std::to_string(height) + ", в DICOM " +
                                std::to_string(columns) + "×" + std::to_string(rows));
    return std::nullopt;
}

} // namespace

std::string OpenJPEG::Failure::message() const
{
    if (kind == Kind::notJPEG2000)
        return "данные не в формате JPEG 2000";
    return detail;
}

bool OpenJPEG::isJPEG2000(std::span<const std::uint8_t> bytes)
{
    return codecFor(bytes).has_value();
}

std::expected<SampleBuffer, OpenJPEG::Failure> OpenJPEG::decode(std::span<const std::uint8_t> bytes, int rows,
                                                                int columns, int components)
{
    const auto format = codecFor(bytes);
    if (!format)
        return std::unexpected(Jp2Failure::notJPEG2000());
    // The later casts of these three values to unsigned types rely on their being at least 1.
    if (rows < 1 || columns < 1 || components < 1)
        return std::unexpected(Jp2Failure::corrupt("размер " + std::to_string(columns) + "×" + std::to_string(rows) + "×" +
                                                std::to_string(components)));
    if (bytes.empty())
        return std::unexpected(Jp2Failure::corrupt("пустые данные"));
    if (auto failure = checkCodestreamSize(bytes, rows, columns, components))
        return std::unexpected(std::move(*failure));

    MessageLog log;
    MemoryStream memory{bytes.data(), bytes.size(), 0};
    // Declared after the log and the memory stream, so it is destroyed first, while the objects
    // that OpenJPEG points to still exist.
    Resources resources;
    resources.stream = opj_stream_create(streamBufferSize, OPJ_TRUE);
    if (!resources.stream)
        return std::unexpected(Jp2Failure::corrupt("не удалось создать поток"));
    // No free function is passed, because the stream state is a local variable that OpenJPEG must
    // not release.
    opj_stream_set_user_data(resources.stream, &memory, nullptr);
    // OpenJPEG works out the bytes left from this length, so it must equal the length the
    // callbacks use.
    opj_stream_set_user_data_length(resources.stream, memory.length);
    opj_stream_set_read_function(resources.stream, readStream);
    opj_stream_set_skip_function(resources.stream, skipStream);
    opj_stream_set_seek_function(resources.stream, seekStream);

    resources.codec = opj_create_decompress(*format);
    if (!resources.codec)
        return std::unexpected(Jp2Failure::corrupt("не удалось создать декодер"));
    // Set before the decoder setup, so that errors from there onwards reach the log.
    opj_set_error_handler(resources.codec, collectError, &log);

    opj_dparameters_t parameters;
    std::memset(&parameters, 0, sizeof parameters);
    // The defaults ask for no reduced resolution, which the full-size check of each component
    // below depends on.
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(resources.codec, &parameters))
        return std::unexpected(refused("параметры декодера", log));
    if (!opj_read_header(resources.stream, resources.codec, &resources.image) || !resources.image)
        return std::unexpected(refused("заголовок JPEG 2000", log));

    const opj_image_t& image = *resources.image;
    if (image.numcomps != static_cast<OPJ_UINT32>(components) || !image.comps)
        return std::unexpected(Jp2Failure::unsupported("компонент: " + std::to_string(image.numcomps)));
    const std::int64_t width = std::int64_t{image.x1} - image.x0;
    const std::int64_t height = std::int64_t{image.y1} - image.y0;
    if (width != columns || height != rows)
        return std::unexpected(Jp2Failure::corrupt("размер " + std::to_string(width) + "×" + std::to_string(height) +
                                                ", в DICOM " + std::to_string(columns) + "×" + std::to_string(rows)));
    for (OPJ_UINT32 i = 0; i < image.numcomps; ++i) {
        const opj_image_comp_t& component = image.comps[i];
        // A step other than 1 would give a component fewer samples than rows x columns.
        if (component.dx != 1 || component.dy != 1)
            return std::unexpected(Jp2Failure::unsupported("субдискретизация " + std::to_string(component.dx) + "×" +
                                                        std::to_string(component.dy)));
        if (component.prec < 1 || component.prec > 16)
            return std::unexpected(Jp2Failure::unsupported("точность " + std::to_string(component.prec) + " бит"));
    }

    // Finishing the codestream must succeed too; otherwise the samples already decoded are
    // dropped.
    if (!opj_decode(resources.codec, resources.stream, resources.image) ||
        !opj_end_decompress(resources.codec, resources.stream))
        return std::unexpected(refused("данные JPEG 2000", log));

    // Widened before multiplying, as 50000 x 50000 would overflow an int.
    const std::size_t plane = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    SampleBuffer output = SampleBuffer::uninitialised(plane * static_cast<std::size_t>(components));
    for (OPJ_UINT32 i = 0; i < image.numcomps; ++i) {
        const opj_image_comp_t& component = image.comps[i];
        // The loop below reads a full plane from component.data, so the component's own width and
        // height must match first.
        if (!component.data || component.w != static_cast<OPJ_UINT32>(columns) ||
            component.h != static_cast<OPJ_UINT32>(rows))
            return std::unexpected(Jp2Failure::corrupt("декодированный кадр не совпадает с заголовком"));
        // Two bytes per sample: for 512 x 512, component 1 starts at byte 524288.
        std::uint8_t* out = output.data() + i * plane * 2;
        const OPJ_INT32* samples = component.data;
        for (std::size_t k = 0; k < plane; ++k) {
            // Conversion to unsigned keeps the low bits: -2 becomes 0xFFFE and is stored as FE FF,
            // whatever the host's byte order.
            const auto word = static_cast<std::uint16_t>(static_cast<std::uint32_t>(samples[k]));
            out[2 * k] = static_cast<std::uint8_t>(word);
            out[2 * k + 1] = static_cast<std::uint8_t>(word >> 8);
        }
    }
    return output;
}

} // namespace quor::codec
