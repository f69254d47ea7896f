// SPDX-License-Identifier: LicenseRef-Quor
// Encapsulated Pixel Data: fragments, the Basic Offset Table and frames.
#include "dicom/DicomParser.h"

#include <algorithm>
#include <cstdio>

namespace quor::dicom::DicomParser {

namespace {

// Cuts encapsulated Pixel Data into one buffer per frame. The reader takes the offset table and
// then the fragments up to the closing delimiter, and passes both on to be grouped. With a table,
// its entries are matched to the fragment starts; without one, only one fragment per frame or a
// single frame for all fragments is accepted. A frame of one fragment can share the input's bytes,
// while a frame of several is joined into a new buffer.
std::string unexpectedTagReason(std::uint16_t group, std::uint16_t element)
{
    char text[96];
    std::snprintf(text, sizeof text, "неожиданный tag (%04X,%04X) внутри encapsulated Pixel Data",
                  static_cast<unsigned>(group), static_cast<unsigned>(element));
    return text;
}

// A frame that is one fragment is the fragment's own bytes: shared where the
// caller allows it, so a compressed slice costs no copy and no fresh memory.
core::ByteBuffer frameOf(const EncapsulatedFragment& fragment, bool share)
{
    return share ? sharedSlice(fragment.data, 0, fragment.data.size()) : core::ByteBuffer::copyOf(fragment.data.bytes());
}

// Joins the half-open range from `first` up to but not including `last`: 2 and 5 give fragments 2,
// 3 and 4. The range must not be empty. `share` matters only for a single fragment, since several
// have to be copied to lie end to end.
core::ByteBuffer joinFragments(const std::vector<EncapsulatedFragment>& fragments, std::size_t first,
                               std::size_t last, bool share)
{
    if (last == first + 1)
        return frameOf(fragments[first], share);
    std::size_t total = 0;
    for (std::size_t i = first; i < last; ++i)
        total += fragments[i].data.size();
    std::vector<std::uint8_t> bytes;
    bytes.reserve(total);
    for (std::size_t i = first; i < last; ++i)
        bytes.insert(bytes.end(), fragments[i].data.begin(), fragments[i].data.end());
    return core::ByteBuffer::adopt(std::move(bytes));
}

} // namespace

std::expected<std::vector<core::ByteBuffer>, DicomError> readEncapsulatedPixelData(Cursor& cursor,
                                                                                   std::int64_t numberOfFrames,
                                                                                   bool share)
{
    // An item header takes 8 bytes: two for the group, two for the element, four for the length.
    if (cursor.remaining() < 8)
        return std::unexpected(DicomError::unexpectedEndOfData());
    const std::uint16_t tableGroup = cursor.readUInt16LE();
    const std::uint16_t tableElement = cursor.readUInt16LE();
    const std::uint32_t tableLength = cursor.readUInt32LE();
    // The table item has to be present even when it holds no offsets; a length of 0 is accepted
    // and leaves `offsets` empty.
    if (tableGroup != 0xFFFE || tableElement != 0xE000)
        return std::unexpected(DicomError::invalidPixelData("encapsulated Pixel Data без Basic Offset Table Item"));
    // Checked before the reserve and the reads below, so a false length can neither ask for a huge
    // allocation nor run past the data.
    if (tableLength > cursor.remaining())
        return std::unexpected(DicomError::unexpectedEndOfData());
    // Each offset takes four bytes, so a length of 12 gives three entries.
    if (tableLength % 4 != 0)
        return std::unexpected(DicomError::invalidPixelData("длина Basic Offset Table не кратна 4"));
    std::vector<std::uint32_t> offsets;
    offsets.reserve(tableLength / 4);
    for (std::uint32_t i = 0; i < tableLength / 4; ++i)
        offsets.push_back(cursor.readUInt32LE());

    std::vector<EncapsulatedFragment> fragments;
    // Position of the next item header, counted from the first byte after the table, which is how
    // table entries count. Fragments of 100 and 50 bytes start at 0 and 108, and a third would
    // start at 166. The count has 64 bits, so it does not wrap where the 32-bit offsets would.
    std::uint64_t itemOffset = 0;
    while (cursor.remaining() >= 8) {
        const std::uint16_t group = cursor.readUInt16LE();
        const std::uint16_t element = cursor.readUInt16LE();
        const std::uint32_t length = cursor.readUInt32LE();
        if (group == 0xFFFE && element == 0xE000) {
            if (length > cursor.remaining())
                return std::unexpected(DicomError::unexpectedEndOfData());
            // The offset stored is that of the item's header, not of its data, so it can be
            // compared with a table entry directly.
            fragments.push_back({itemOffset, cursor.readShared(length)});
            itemOffset += std::uint64_t{length} + 8;
            continue;
        }
        if (group == 0xFFFE && element == 0xE0DD) {
            if (length != 0)
                return std::unexpected(DicomError::invalidPixelData("ненулевая длина Sequence Delimitation Item"));
            if (fragments.empty())
                return std::unexpected(DicomError::invalidPixelData("encapsulated Pixel Data не содержит fragments"));
            // The delimiter ends the reading; whatever follows it stays in the cursor for the
            // caller.
            return framesFromFragments(fragments, offsets, numberOfFrames, share);
        }
        return std::unexpected(DicomError::invalidPixelData(unexpectedTagReason(group, element)));
    }
    // Fewer than 8 bytes were left and no delimiter came, so the data counts as cut off and the
    // fragments read so far are dropped.
    return std::unexpected(DicomError::unexpectedEndOfData());
}

namespace {

// Fits only when there are as many frames as fragments; both callers compare the counts first.
std::vector<core::ByteBuffer> oneFragmentPerFrame(const std::vector<EncapsulatedFragment>& fragments, bool share)
{
    std::vector<core::ByteBuffer> frames;
    frames.reserve(fragments.size());
    for (const auto& fragment : fragments)
        frames.push_back(frameOf(fragment, share));
    return frames;
}

// Declared ahead because `framesFromFragments` calls it before its definition.
std::expected<std::vector<core::ByteBuffer>, DicomError>
framesFromOffsetTable(const std::vector<EncapsulatedFragment>& fragments, const std::vector<std::uint32_t>& offsets,
                      std::int64_t numberOfFrames, bool share);

} // namespace

std::expected<std::vector<core::ByteBuffer>, DicomError>
framesFromFragments(const std::vector<EncapsulatedFragment>& fragments, const std::vector<std::uint32_t>& offsets,
                    std::int64_t numberOfFrames, bool share)
{
    const auto fragmentCount = static_cast<std::int64_t>(fragments.size());
    // Without offsets the counts must settle the matter. Three fragments give three frames one
    // each, or are joined for a single frame; two frames out of three fragments could be split in
    // more than one way and are refused.
    if (offsets.empty()) {
        if (numberOfFrames == fragmentCount)
            return oneFragmentPerFrame(fragments, share);
        if (numberOfFrames == 1) {
            std::vector<core::ByteBuffer> frames;
            frames.push_back(joinFragments(fragments, 0, fragments.size(), share));
            return frames;
        }
        return std::unexpected(DicomError::invalidPixelData("неоднозначные границы " + std::to_string(numberOfFrames) +
                                                            " frames при пустом BOT и " +
                                                            std::to_string(fragmentCount) + " fragments"));
    }
    auto frames = framesFromOffsetTable(fragments, offsets, numberOfFrames, share);
    // Writers that fill the table wrongly (more entries than frames, offsets that miss the
    // fragment starts) still put each frame in a fragment of its own, as other readers assume.
    if (!frames && numberOfFrames == fragmentCount)
        return oneFragmentPerFrame(fragments, share);
    return frames;
}

namespace {

std::expected<std::vector<core::ByteBuffer>, DicomError>
framesFromOffsetTable(const std::vector<EncapsulatedFragment>& fragments, const std::vector<std::uint32_t>& offsets,
                      std::int64_t numberOfFrames, bool share)
{
    std::vector<core::ByteBuffer> frames;
    // front() needs a table that is not empty; the caller has dealt with empty ones before. The
    // first frame has to start at the first fragment, hence offset 0.
    if (static_cast<std::int64_t>(offsets.size()) != numberOfFrames || offsets.front() != 0)
        return std::unexpected(DicomError::invalidPixelData("Basic Offset Table содержит " +
                                                            std::to_string(offsets.size()) + " offsets для " +
                                                            std::to_string(numberOfFrames) + " кадров"));
    // The test is turned round so that adjacent_find stops at the first pair out of order: in 0,
    // 108, 108 it finds the equal pair. The single forward search below relies on strictly rising
    // offsets.
    const auto notIncreasing = [](std::uint32_t a, std::uint32_t b) { return b <= a; };
    if (std::adjacent_find(offsets.begin(), offsets.end(), notIncreasing) != offsets.end())
        return std::unexpected(DicomError::invalidPixelData("offsets Basic Offset Table не возрастают"));

    // Fragment index of every table entry; fragments are in increasing offset order.
    std::vector<std::size_t> starts;
    starts.reserve(offsets.size());
    // Not reset between entries, so the fragments are walked once for the whole table. With
    // fragments at 0, 108 and 166, the offsets 0 and 166 give the starts 0 and 2.
    std::size_t search = 0;
    for (const std::uint32_t offset : offsets) {
        while (search < fragments.size() && fragments[search].itemOffset < offset)
            ++search;
        // The entry must hit a fragment start exactly: 100 stops at the fragment at 108 and is
        // refused, and so is an offset past the last fragment.
        if (search == fragments.size() || fragments[search].itemOffset != offset)
            return std::unexpected(
                DicomError::invalidPixelData("Basic Offset Table указывает не на начало fragment: " +
                                             std::to_string(offset)));
        starts.push_back(search);
    }
    frames.reserve(starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // A frame reaches to the start of the next one, and the last frame takes all that remains.
        // Starts 0 and 2 with three fragments give one frame of fragments 0 and 1 and one of
        // fragment 2.
        const std::size_t last = i + 1 < starts.size() ? starts[i + 1] : fragments.size();
        // Keeps the range given to `joinFragments` from being empty.
        if (last <= starts[i])
            return std::unexpected(DicomError::invalidPixelData("пустой frame в Basic Offset Table"));
        frames.push_back(joinFragments(fragments, starts[i], last, share));
    }
    return frames;
}

} // namespace

} // namespace quor::dicom::DicomParser
