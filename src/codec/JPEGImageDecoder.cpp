// SPDX-License-Identifier: LicenseRef-Quor
// The platform image decoder for DICOM's baseline and extended JPEG frames,
// over libjpeg-turbo.
#include "codec/JPEGImageDecoder.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE declared before it

#include <jpeglib.h>
// jerror.h after jpeglib.h: its list of codes depends on the library's configuration.
#include <jerror.h>

namespace quor::codec {

namespace {

/// Scans beyond this many are a crafted progressive stream, not an image.
constexpr int maximumScans = 1000;
/// Working memory libjpeg may take for one frame (coefficient buffers of
/// progressive images are the large part).
constexpr long maximumWorkingMemory = 1024L * 1024 * 1024;

struct ErrorManager {
    jpeg_error_mgr library;
    std::jmp_buf jump;
    int code = 0;
    bool dataLost = false;
    char text[JMSG_LENGTH_MAX] = {};
};

/// libjpeg calls this on a fatal error and must not return: jump back to the guard.
[[noreturn]] void onErrorExit(j_common_ptr info)
{
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    errors->code = info->err->msg_code;
    info->err->format_message(info, errors->text);
    std::longjmp(errors->jump, 1);
}

/// Warnings that mean samples were invented in place of damaged or missing data.
void onMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
        if (!errors->dataLost) {
            errors->dataLost = true;
            errors->code = info->err->msg_code;
            info->err->format_message(info, errors->text);
        }
        break;
    default:
        break;
    }
}

void onOutput(j_common_ptr) {}

void onProgress(j_common_ptr info)
{
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > maximumScans) {
        info->err->msg_code = JERR_NOT_COMPILED; // any fatal code: the stream is refused
        info->err->error_exit(info);
    }
}

} // namespace

struct JPEGImageDecoder::State {
    jpeg_decompress_struct info{};
    ErrorManager errors;
    jpeg_progress_mgr progress{};
    bool created = false;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

namespace {

using State = JPEGImageDecoder::State;

// The guarded steps hold only trivially destructible locals, so the long jump of
// the error handler skips nothing that needs cleaning up.

bool createGuarded(State& state, const std::uint8_t* data, std::size_t size)
{
    state.info.err = jpeg_std_error(&state.errors.library);
    state.errors.library.error_exit = onErrorExit;
    state.errors.library.emit_message = onMessage;
    state.errors.library.output_message = onOutput;
    if (setjmp(state.errors.jump))
        return false;
    jpeg_create_decompress(&state.info);
    state.created = true;
    state.info.mem->max_memory_to_use = maximumWorkingMemory;
    state.progress.progress_monitor = onProgress;
    state.info.progress = &state.progress;
    jpeg_mem_src(&state.info, data, static_cast<unsigned long>(size));
    return true;
}

bool readHeaderGuarded(State& state)
{
    if (setjmp(state.errors.jump))
        return false;
    if (jpeg_read_header(&state.info, TRUE) != JPEG_HEADER_OK)
        return false;
    if (state.info.num_components == 1)
        state.info.out_color_space = JCS_GRAYSCALE;
    else if (state.info.jpeg_color_space != JCS_CMYK && state.info.jpeg_color_space != JCS_YCCK)
        state.info.out_color_space = JCS_RGB;
    jpeg_calc_output_dimensions(&state.info);
    return true;
}

bool decodeGuarded(State& state, std::uint8_t* out, std::size_t stride)
{
    if (setjmp(state.errors.jump))
        return false;
    jpeg_start_decompress(&state.info);
    while (state.info.output_scanline < state.info.output_height) {
        JSAMPROW row = out + std::size_t{state.info.output_scanline} * stride;
        if (jpeg_read_scanlines(&state.info, &row, 1) != 1 || state.errors.dataLost)
            return false;
    }
    jpeg_finish_decompress(&state.info);
    return !state.errors.dataLost;
}

} // namespace

std::string JPEGImageDecoder::Failure::message() const
{
    switch (kind) {
    case Kind::notAnImage:
        return "данные не в формате JPEG";
    case Kind::noImage:
        return "в данных JPEG нет изображения";
    case Kind::unsupportedPrecision:
        return "JPEG с точностью " + std::to_string(precision) + " бит не поддерживается";
    case Kind::pixelsUnavailable:
        return "данные изображения JPEG повреждены";
    }
    return {};
}

JPEGImageDecoder::JPEGImageDecoder(std::unique_ptr<State> state) : m_state(std::move(state)) {}
JPEGImageDecoder::JPEGImageDecoder(JPEGImageDecoder&&) noexcept = default;
JPEGImageDecoder& JPEGImageDecoder::operator=(JPEGImageDecoder&&) noexcept = default;
JPEGImageDecoder::~JPEGImageDecoder() = default;

std::expected<JPEGImageDecoder, JPEGImageDecoder::Failure> JPEGImageDecoder::open(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF)
        return std::unexpected(Failure{Failure::Kind::notAnImage, 0, {}});
    auto state = std::make_unique<State>();
    if (!createGuarded(*state, bytes.data(), bytes.size()))
        return std::unexpected(Failure{Failure::Kind::noImage, 0, state->errors.text});
    if (!readHeaderGuarded(*state)) {
        if (state->errors.code == JERR_BAD_PRECISION)
            return std::unexpected(
                Failure{Failure::Kind::unsupportedPrecision, state->info.data_precision, state->errors.text});
        return std::unexpected(Failure{Failure::Kind::noImage, 0, state->errors.text});
    }
    return JPEGImageDecoder(std::move(state));
}

int JPEGImageDecoder::width() const
{
    return static_cast<int>(m_state->info.output_width);
}
int JPEGImageDecoder::height() const
{
    return static_cast<int>(m_state->info.output_height);
}
int JPEGImageDecoder::bitsPerComponent() const
{
    return BITS_IN_JSAMPLE;
}
int JPEGImageDecoder::bitsPerPixel() const
{
    return BITS_IN_JSAMPLE * m_state->info.output_components;
}

std::size_t JPEGImageDecoder::bytesPerRow() const
{
    return std::size_t{m_state->info.output_width} * static_cast<std::size_t>(m_state->info.output_components);
}

std::expected<std::vector<std::uint8_t>, JPEGImageDecoder::Failure> JPEGImageDecoder::decodePixels()
{
    std::vector<std::uint8_t> pixels(bytesPerRow() * static_cast<std::size_t>(height()));
    if (!decodeGuarded(*m_state, pixels.data(), bytesPerRow()))
        return std::unexpected(Failure{Failure::Kind::pixelsUnavailable, 0, m_state->errors.text});
    return pixels;
}

} // namespace quor::codec
