// SPDX-License-Identifier: LicenseRef-Quor
// Unpacks an arbitrary parcel stream, plain or raw DEFLATE, fed in arbitrary cuts:
// whatever it holds, nothing is written outside the delivery folder and no link appears.
#include "ExtractionScratch.h"
#include "inbox/InboxUnpacker.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quor::inbox;
    static quor::fuzz::ExtractionScratch scratch;
    if (size < 3)
        return 0;
    // Byte 0: the compression and whether the meta announces counts; byte 1: the cut;
    // byte 2: the announced file count. The rest is the stream.
    const std::uint8_t mode = data[0];
    const std::size_t cut = std::size_t{data[1]} * 7 + 1;
    const std::span<const std::uint8_t> stream(data + 3, size - 3);
    scratch.prepare(stream);
    InboxMeta meta;
    meta.compression = (mode & 1) ? "deflate-raw" : "none";
    if (mode & 4) {
        meta.files = data[2];
        meta.bytes = static_cast<std::int64_t>(stream.size());
    }
    std::vector<std::uint8_t> input(stream.begin(), stream.end());
    // With bit 1 the stream is the plain stream, compressed here, so the records are reached through DEFLATE.
    if ((mode & 3) == 3) {
        uLongf bound = compressBound(static_cast<uLong>(stream.size()));
        std::vector<std::uint8_t> packed(bound + 16);
        z_stream zip{};
        deflateInit2(&zip, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        zip.next_in = const_cast<Bytef*>(stream.data());
        zip.avail_in = static_cast<uInt>(stream.size());
        zip.next_out = packed.data();
        zip.avail_out = static_cast<uInt>(packed.size());
        deflate(&zip, Z_FINISH);
        packed.resize(packed.size() - zip.avail_out);
        deflateEnd(&zip);
        input = std::move(packed);
    }
    const auto freeSpace = [mode](const std::filesystem::path&) {
        return (mode & 8) ? std::optional<std::int64_t>(std::int64_t{1} << 31) : std::nullopt;
    };
    auto unpacker = InboxUnpacker::make(scratch.destination(), meta, freeSpace);
    if (unpacker) {
        bool ok = true;
        for (std::size_t at = 0; ok && at < input.size(); at += cut)
            ok = (*unpacker)->feed(std::span(input).subspan(at, std::min(cut, input.size() - at))).has_value();
        if (ok)
            (void)(*unpacker)->finish();
        unpacker->reset();
    }
    scratch.check();
    return 0;
}
