// SPDX-License-Identifier: LicenseRef-Quor
// Test-only JPEG 2000 streams made with OpenJPEG's encoder.
#include "Jpeg2000Writer.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace quor::test {

namespace {

// Acts as a file in memory for OpenJPEG. The position can lie before the end, because an encoder
// goes back to fill in lengths it learns later.
struct Sink {
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
};

OPJ_SIZE_T writeSink(void* source, OPJ_SIZE_T count, void* userData)
{
    auto* sink = static_cast<Sink*>(userData);
    // Grows only when the write passes the end, so overwriting earlier bytes keeps what follows
    // them.
    if (sink->bytes.size() < sink->position + count)
        sink->bytes.resize(sink->position + count);
    std::memcpy(sink->bytes.data() + sink->position, source, count);
    sink->position += count;
    return count;
}

OPJ_OFF_T skipSink(OPJ_OFF_T count, void* userData)
{
    auto* sink = static_cast<Sink*>(userData);
    // The count is relative and may be negative, hence the signed sum. Skipping past the end fills
    // the gap with zeros.
    sink->position = static_cast<std::size_t>(static_cast<OPJ_OFF_T>(sink->position) + count);
    if (sink->bytes.size() < sink->position)
        sink->bytes.resize(sink->position);
    return count;
}

OPJ_BOOL seekSink(OPJ_OFF_T position, void* userData)
{
    auto* sink = static_cast<Sink*>(userData);
    sink->position = static_cast<std::size_t>(position);
    if (sink->bytes.size() < sink->position)
        sink->bytes.resize(sink->position);
    return OPJ_TRUE;
}

} // namespace

// Samples come plane by plane: the whole first component, then the next. The result is empty when
// OpenJPEG fails.
std::vector<std::uint8_t> Jpeg2000Writer::encode(const std::vector<std::int32_t>& samples) const
{
    std::vector<opj_image_cmptparm_t> parameters(static_cast<std::size_t>(components));
    for (int i = 0; i < components; ++i) {
        opj_image_cmptparm_t& p = parameters[static_cast<std::size_t>(i)];
        std::memset(&p, 0, sizeof p);
        // The first component keeps full size and only the others are subsampled.
        const int factor = i == 0 ? 1 : subsampling;
        p.dx = static_cast<OPJ_UINT32>(factor);
        p.dy = static_cast<OPJ_UINT32>(factor);
        // Rounds up so that the edge stays covered: width 5 with factor 2 gives 3 columns.
        p.w = static_cast<OPJ_UINT32>((width + factor - 1) / factor);
        p.h = static_cast<OPJ_UINT32>((height + factor - 1) / factor);
        p.prec = static_cast<OPJ_UINT32>(precision);
        p.sgnd = isSigned ? 1 : 0;
    }
    const auto space = components == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY;
    std::unique_ptr<opj_image_t, decltype(&opj_image_destroy)> image(
        opj_image_create(static_cast<OPJ_UINT32>(components), parameters.data(), space), opj_image_destroy);
    // opj_image_create sets up the components but not the image area, so it is filled in here at
    // full size.
    image->x0 = 0;
    image->y0 = 0;
    image->x1 = static_cast<OPJ_UINT32>(width);
    image->y1 = static_cast<OPJ_UINT32>(height);
    std::size_t next = 0;
    for (int i = 0; i < components; ++i) {
        const opj_image_comp_t& component = image->comps[i];
        // A 5 × 5 image of three components with subsampling 2 takes 25 + 9 + 9 = 43 samples.
        const std::size_t count = std::size_t{component.w} * component.h;
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(next), count, component.data);
        next += count;
    }

    opj_cparameters_t encoding;
    opj_set_default_encoder_parameters(&encoding);
    encoding.tcp_numlayers = 1;
    encoding.tcp_rates[0] = 0; // lossless
    encoding.cp_disto_alloc = 1;
    // Small images get fewer resolution levels: a shorter side below 8 gives 1, a side of 8 gives
    // 2, and 24 or more gives 4.
    encoding.numresolution = std::min(4, 1 + std::min(width, height) / 8);
    std::unique_ptr<opj_codec_t, decltype(&opj_destroy_codec)> codec(
        opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K), opj_destroy_codec);
    opj_setup_encoder(codec.get(), &encoding, image.get());

    // Declared before the stream, so it outlives it. No free function is passed below because the
    // sink belongs to this function.
    Sink sink;
    std::unique_ptr<opj_stream_t, decltype(&opj_stream_destroy)> stream(opj_stream_create(1 << 16, OPJ_FALSE),
                                                                        opj_stream_destroy);
    opj_stream_set_user_data(stream.get(), &sink, nullptr);
    opj_stream_set_write_function(stream.get(), writeSink);
    opj_stream_set_skip_function(stream.get(), skipSink);
    opj_stream_set_seek_function(stream.get(), seekSink);
    // The steps must run in this order, and the first failure skips the rest. Ending the
    // compression flushes the stream's buffer, so the sink is complete only after it.
    if (!opj_start_compress(codec.get(), image.get(), stream.get()) || !opj_encode(codec.get(), stream.get()) ||
        !opj_end_compress(codec.get(), stream.get()))
        return {};
    return sink.bytes;
}

} // namespace quor::test
