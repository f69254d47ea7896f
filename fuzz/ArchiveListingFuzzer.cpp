// SPDX-License-Identifier: LicenseRef-Quor
// Feeds arbitrary bytes, as a file, to the 7z and RAR listings and to the 7z decoder.
#include "archive/EntryPath.h"
#include "archive/RarArchive.h"
#include "archive/SevenZipDecoder.h"
#include "archive/SevenZipHeader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quor::archive;
    const int descriptor = ::memfd_create("archive", MFD_CLOEXEC);
    if (descriptor < 0)
        return 0;
    if (size > 0 && ::write(descriptor, data, size) != static_cast<ssize_t>(size)) {
        ::close(descriptor);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(descriptor);

    (void)SevenZipDecoder::findStart(path);
    (void)SevenZipHeader::fileNames(path, 0);
    // A tiny map threshold sends every decoded item of 64 KiB or more through the
    // scratch-file path as well; items above 1 MiB are listed but not decoded.
    if (auto decoder = SevenZipDecoder::open(path, "/tmp", 65'536)) {
        for (std::uint32_t i = 0; i < decoder->items().size(); ++i) {
            if (decoder->items()[i].size <= (1u << 20))
                (void)decoder->extract(i);
        }
    }

    if (auto rar = RarArchive::open(path)) {
        (void)rar->needsPassword();
        if (auto entries = rar->entries()) {
            for (const auto& entry : *entries)
                (void)EntryPath::safeRelativePath(entry.fileName.value_or(""));
        }
    }
    ::close(descriptor);
    return 0;
}
