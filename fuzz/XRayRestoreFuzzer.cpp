// SPDX-License-Identifier: LicenseRef-Quor
// Builds a backup tree from the input (cards, images, records, sources of chosen
// sizes, links, FIFOs, damaged JSON) and restores it into a scratch library. Traps
// when anything is written beside the library, when the library ends up holding
// anything but real card and image folders with their records and sources, or when
// a second restore of a restored backup adds anything.
#include "xray/XRayLibrary.h"
#include "xray/XRayRecordCodec.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "ScratchFolder.h"
#include "core/Text.h"

namespace {

namespace fs = std::filesystem;
using namespace quor::xray;

// Two ids of each kind, so one input bit picks one and different ops keep meeting in the same
// folders.
const char* const cardIds[] = {"6F1C2B3A-4D5E-4F60-8172-93A4B5C6D7E8", "11111111-2222-4333-8444-555555555555"};
const char* const imageIds[] = {"0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9", "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"};
// An empty source, a tiny one, one of exactly sensorSourceByteCount bytes and one a byte longer,
// so both sides of that size are tried.
constexpr std::uint64_t sourceSizes[] = {0, 3, sensorSourceByteCount, sensorSourceByteCount + 1};

// Past the end of the input next() answers 0, so an op begun with the last byte still gets all its
// arguments.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool done() const { return at >= size; }
    std::uint8_t next() { return at < size ? data[at++] : 0; }
    std::string text()
    {
        const std::size_t length = std::min<std::size_t>(next(), size - std::min(at, size));
        std::string bytes(reinterpret_cast<const char*>(data + at), length);
        at += length;
        return bytes;
    }
};

/// Replaces whatever is at `file` (the builder never writes through its own links).
void write(const fs::path& file, const std::string& bytes)
{
    std::error_code ignored;
    // Removing the name first matters: opening a link would write to its target, and opening a
    // FIFO would wait for a reader. A folder that still holds something stays, and the write then
    // does nothing.
    fs::remove(file, ignored);
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string folderName(const char* id, bool lower)
{
    return lower ? quor::core::toLowerAscii(id) : std::string(id);
}

// Each op takes two bytes, and some read more. In `arg`, bit 0 picks the card, bit 1 its
// lower-case spelling, bits 2 and 3 do the same for the image, and the high four bits give the
// source. So 0x15 means card 1, image 1, both as spelt, source 1.
void build(Reader& in, const fs::path& backup, const fs::path& outside)
{
    // One first byte in eight leaves the marker out, and so does an empty input.
    if (in.next() % 8 != 0)
        write(backup / "format.txt", std::string(backupMarkerText));
    while (!in.done()) {
        const std::uint8_t op = in.next();
        const std::uint8_t arg = in.next();
        const fs::path card = backup / folderName(cardIds[arg & 1], arg & 2);
        const fs::path images = card / "images";
        const fs::path image = images / folderName(imageIds[(arg >> 2) & 1], arg & 8);
        const auto source = XRayLibraryEntry::Source((arg >> 4) % 5);
        std::error_code ignored;
        // The builder itself never works through the links it planted.
        if (fs::is_symlink(card, ignored) || fs::is_symlink(images, ignored) || fs::is_symlink(image, ignored))
            continue;
        // Failures are ignored: until op 0 has made the folders, writes and links below them come
        // to nothing.
        switch (op % 11) {
        case 0:
            fs::create_directories(image, ignored);
            break;
        case 1: {
            // The id comes from bit 4, the folder from bit 0, so a record can name another card
            // than the folder it lies in. Case 3 does the same for images with bits 6 and 2.
            XRayPatient patient{*quor::core::Uuid::parse(cardIds[(arg >> 4) & 1]), "П", "", {}, {}};
            write(card / "patient.json", encodePatient(patient));
            break;
        }
        case 2:
            write(card / "patient.json", in.text());
            break;
        case 3: {
            XRayLibraryEntry entry;
            entry.id = *quor::core::Uuid::parse(imageIds[(arg >> 6) & 1]);
            entry.source = source;
            write(image / "image.json", encodeEntry(entry));
            break;
        }
        case 4:
            write(image / "image.json", in.text());
            break;
        case 5:
            write(image / std::string(sourceFileName(source)), std::string(sourceSizes[in.next() % 4], 's'));
            break;
        case 6:
            fs::create_symlink(outside, image / std::string(sourceFileName(source)), ignored);
            break;
        case 7:
            // The link leads to the scratch folder, which holds the backup itself, so following it
            // comes round to the same tree.
            fs::create_directory_symlink(outside.parent_path(), images / imageIds[0], ignored);
            break;
        // Opening a FIFO to read waits for a writer, so a restore that opened one would hang.
        case 8:
            ::mkfifo((image / std::string(sourceFileName(source))).c_str(), 0600);
            break;
        case 9:
            write(images, "a file where a folder belongs");
            break;
        case 10:
            write(image / "extra.sh", in.text());
            break;
        }
    }
}

bool isAllowedInLibrary(const fs::directory_entry& item, int depth)
{
    const std::string name = item.path().filename().string();
    // Asked first because is_directory and is_regular_file follow links and would judge the
    // target.
    if (item.is_symlink())
        return false;
    // The name must be exactly what its parsed id prints; another spelling of the same id does not
    // pass.
    const bool canonical = quor::core::Uuid::parse(name) && quor::core::Uuid::parse(name)->toString() == name;
    switch (depth) {
    case 0: // cards
    case 2: // images
        return canonical && item.is_directory();
    case 1:
        return (name == "patient.json" && item.is_regular_file()) || (name == "images" && item.is_directory());
    case 3:
        return item.is_regular_file() && (name == "image.json" || name.starts_with("source."));
    default:
        return false;
    }
}

// Depth 0 lists the cards, 1 a card's content, 2 its images, 3 one image's files. Links are
// refused before the descent, so the walk stays inside the library.
void checkLibrary(const fs::path& folder, int depth)
{
    for (const auto& item : fs::directory_iterator(folder)) {
        if (!isAllowedInLibrary(item, depth))
            __builtin_trap();
        if (item.is_directory())
            checkLibrary(item.path(), depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const quor::fuzz::ScratchFolder scratch("xray-restore");
    scratch.clear();
    const fs::path backup = scratch.path() / "backup";
    const fs::path outside = scratch.path() / "outside";
    fs::create_directories(backup);
    write(outside, "keep");
    Reader in{data, size};
    build(in, backup, outside);

    const XRayLibrary library(scratch.path() / "library");
    const auto first = library.restore(backup);
    for (const auto& item : fs::directory_iterator(scratch.path())) {
        const std::string name = item.path().filename().string();
        if (name != "backup" && name != "library" && name != "outside")
            __builtin_trap();
    }
    // Planted links point at this file, so a write through one of them would change its text.
    std::ifstream kept(outside);
    std::string content;
    std::getline(kept, content);
    if (content != "keep")
        __builtin_trap();
    if (fs::exists(library.root()))
        checkLibrary(library.root(), 0);
    // The backup has not changed since the first restore, so the second must succeed and find
    // nothing to add. A refused first restore promises nothing here, but the checks above still
    // hold for it.
    if (first) {
        const auto second = library.restore(backup);
        if (!second || second->cards != 0 || second->images != 0)
            __builtin_trap();
    }
    return 0;
}
