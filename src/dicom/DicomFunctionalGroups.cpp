// SPDX-License-Identifier: LicenseRef-Quor
// Shared and per-frame functional groups of enhanced multi-frame files.
#include "dicom/DicomParser.h"

#include <cmath>

namespace quor::dicom::DicomParser {

namespace {

// Named because three places must agree on it: readItem counts these sequences, the implicit-VR
// tag list includes it, and mergeFunctionalGroups uses the counts to accept or reject a rescale
// pair.
constexpr DicomTag kPixelValueTransformation{0x0028, 0x9145};

// Real functional groups nest two or three sequences deep. Deeper sequences are
// skipped unread, so that a crafted file cannot exhaust the stack.
constexpr int kMaxSequenceDepth = 16;

// An item or implicit element header takes 8 bytes (4 of tag, 4 of length), so fewer bytes left
// ends the loop even when no delimiter was found. An absent `end` means undefined length: only a
// delimiter or the end of the data stops the reading then.
bool inside(const Cursor& cursor, std::optional<std::size_t> end)
{
    return cursor.remaining() >= 8 && (!end || cursor.offset < *end);
}

// Must be called right after the length was read, since the end is counted from the current
// offset: a length of 20 read up to offset 100 gives 120. The result is not clamped to the data;
// inside() checks the remaining bytes separately.
std::optional<std::size_t> endOf(const Cursor& cursor, std::uint32_t length)
{
    if (length == undefinedLength)
        return std::nullopt;
    return cursor.offset + length;
}

// The caller guarantees that `first + 2` is a valid index; exactNumbers provides that with its
// count of 3 or 6.
core::Vec3 vec3(const std::vector<double>& values, std::size_t first)
{
    return {values[first], values[first + 1], values[first + 2]};
}

// Declared ahead because readItem and readItems call each other, one level deeper for each nested
// sequence.
void readItem(Cursor& cursor, bool explicitVR, std::optional<std::size_t> end, FGAccumulator& accumulator, int depth);

// Reads the items of a sequence into `accumulator` (or, for the per-frame
// sequence, into `perFrame`) and returns how many there were.
int readItems(Cursor& cursor, bool explicitVR, std::optional<std::size_t> end, FGAccumulator* accumulator,
              std::vector<FGAccumulator>* perFrame, int depth)
{
    int count = 0;
    while (inside(cursor, end)) {
        const std::uint16_t group = cursor.readUInt16();
        const std::uint16_t element = cursor.readUInt16();
        // An item header carries no VR even in explicit syntax, so the length directly follows the
        // tag and is read the same way for both.
        const std::uint32_t length = cursor.readUInt32();
        // A sequence delimiter ends the loop here with its tag and length already consumed,
        // leaving the cursor on whatever follows the sequence.
        if (DicomTag{group, element} != kItem)
            break;
        const auto itemEnd = endOf(cursor, length);
        if (perFrame) {
            perFrame->emplace_back();
            // The reference to back() stays valid during the call because nested sequences are
            // read with a null `perFrame`, so the vector cannot grow meanwhile.
            readItem(cursor, explicitVR, itemEnd, perFrame->back(), depth);
        } else {
            readItem(cursor, explicitVR, itemEnd, *accumulator, depth);
        }
        ++count;
    }
    return count;
}

// Values of nested sequences land in the same accumulator as those of the item itself, so the
// nesting is flattened and a repeated element overwrites the earlier value. An absent `end` relies
// on the item delimiter.
void readItem(Cursor& cursor, bool explicitVR, std::optional<std::size_t> end, FGAccumulator& accumulator, int depth)
{
    while (inside(cursor, end)) {
        const std::uint16_t group = cursor.readUInt16();
        const std::uint16_t element = cursor.readUInt16();
        const DicomTag tag{group, element};
        if (tag == kSequenceDelimitation) {
            // Puts the 4 tag bytes back, so that readItems meets the delimiter itself and ends its
            // loop. Without this it would take the delimiter's length for the next tag.
            cursor.offset -= 4;
            return;
        }
        if (tag == kItemDelimitation) {
            // The delimiter's own length field must be consumed too, or the next item would be
            // read 4 bytes early.
            cursor.readUInt32();
            return;
        }
        std::string vr = "  ";
        std::uint32_t length = 0;
        if (explicitVR) {
            // Steps back to the start of the tag, because readElementHeader reads the whole
            // header, tag included.
            cursor.offset -= 4;
            auto header = readElementHeader(cursor, true);
            if (!header)
                return;
            vr = std::move(header->vr);
            length = header->length;
        } else {
            length = cursor.readUInt32();
        }
        const bool undefined = length == undefinedLength;
        // Implicit syntax has no VR, so a sequence of defined length is recognised only by its
        // tag. One that is not listed goes on as a plain value and is ignored as a whole. An
        // undefined length always means a nested sequence here, whatever the VR says.
        const bool isSequence = explicitVR ? (vr == "SQ" || undefined) : (isImplicitFunctionalGroupSequence(tag) || undefined);
        if (!isSequence) {
            applyFunctionalGroupElement(tag, cursor.read(length), accumulator);
            continue;
        }
        // Elements of the outermost item are at depth 0 and each nested sequence adds one, so a
        // sequence found at depth 16 is stepped over instead of entered.
        if (depth >= kMaxSequenceDepth) {
            if (undefined)
                skipUndefinedLengthSequence(cursor, explicitVR);
            else
                cursor.skip(length);
            continue;
        }
        const int items = readItems(cursor, explicitVR, endOf(cursor, length), &accumulator, nullptr, depth + 1);
        if (tag == kPixelValueTransformation) {
            ++accumulator.pixelValueTransformSequenceCount;
            // Zero items and two items are both recorded. Flattening would otherwise hide the
            // second item, whose values simply replace those of the first. The flag is never
            // cleared, so a later valid sequence does not undo it.
            if (items != 1)
                accumulator.hasInvalidPixelValueTransformItemCount = true;
        }
    }
}

bool finite(const std::optional<core::Vec3>& v)
{
    return v && v->isFinite();
}

// The orientation every frame shares, when all N frames have one within 1e-6 of the first.
std::optional<std::pair<core::Vec3, core::Vec3>> commonPerFrameOrientation(const std::vector<FGAccumulator>& perFrame,
                                                                          std::int64_t frames)
{
    // The test for fewer than one frame also protects front(): with zero frames an empty list
    // would pass the size comparison.
    if (frames < 1 || static_cast<std::int64_t>(perFrame.size()) != frames)
        return std::nullopt;
    const FGAccumulator& first = perFrame.front();
    if (!finite(first.iopRow) || !finite(first.iopCol))
        return std::nullopt;
    for (const auto& entry : perFrame) {
        if (!finite(entry.iopRow) || !finite(entry.iopCol))
            return std::nullopt;
        // Each frame is compared with the first, not with its neighbour, so small steps cannot add
        // up: frames turned by 0.9e-6 each fail at the third, which is 1.8e-6 away.
        if (core::distance(*entry.iopRow, *first.iopRow) > 1e-6 || core::distance(*entry.iopCol, *first.iopCol) > 1e-6)
            return std::nullopt;
    }
    return std::pair{*first.iopRow, *first.iopCol};
}

DicomError invalid(std::string reason)
{
    return DicomError::invalidPixelData(std::move(reason));
}

} // namespace

bool isImplicitFunctionalGroupSequence(DicomTag tag)
{
    return tag == DicomTag{0x0028, 0x9110} || tag == DicomTag{0x0020, 0x9113} || tag == DicomTag{0x0020, 0x9116} ||
           tag == kPixelValueTransformation;
}

// The cursor must stand on the first item header. Should the sequence hold several items, they all
// write into `shared` and the last value wins.
void readSharedFunctionalGroups(Cursor& cursor, bool explicitVR, std::optional<std::size_t> end,
                                FGAccumulator& shared)
{
    readItems(cursor, explicitVR, end, &shared, nullptr, 0);
}

// Gives one accumulator per item, in file order, even for an empty item. The index is therefore
// the frame index, and the size can be checked against the number of frames.
std::vector<FGAccumulator> readPerFrameFunctionalGroups(Cursor& cursor, bool explicitVR,
                                                        std::optional<std::size_t> end)
{
    std::vector<FGAccumulator> perFrame;
    readItems(cursor, explicitVR, end, nullptr, &perFrame, 0);
    return perFrame;
}

// For a caller that has already consumed the item header: reading starts at the item's first
// element.
void readFunctionalGroupItem(Cursor& cursor, bool explicitVR, std::optional<std::size_t> end,
                             FGAccumulator& accumulator)
{
    readItem(cursor, explicitVR, end, accumulator, 0);
}

// A value that does not parse as required leaves its field as it was, and a tag not listed is
// ignored. Range checks are mostly left to mergeFunctionalGroups.
void applyFunctionalGroupElement(DicomTag tag, std::span<const std::uint8_t> value, FGAccumulator& accumulator)
{
    switch (tag.combined()) {
    case 0x00280030u: {
        const auto numbers = numberList(value);
        // Extra numbers are dropped: of three, the first two are kept.
        if (numbers.size() >= 2)
            accumulator.pixelSpacing = Spacing2{numbers[0], numbers[1]};
        break;
    }
    case 0x00281052u:
        if (const auto number = firstNumber(value))
            accumulator.rescaleIntercept = *number;
        break;
    case 0x00281053u:
        if (const auto number = firstNumber(value))
            accumulator.rescaleSlope = *number;
        break;
    case 0x00180050u:
        // Finiteness is checked here because the merge tests the thickness only for presence.
        if (const auto number = firstNumber(value); number && std::isfinite(*number))
            accumulator.sliceThickness = *number;
        break;
    case 0x00200032u:
        if (const auto numbers = exactNumbers(value, 3))
            accumulator.imagePosition = vec3(*numbers, 0);
        break;
    case 0x00200037u:
        // All six numbers or none: the first three are the row direction, the last three the
        // column direction.
        if (const auto numbers = exactNumbers(value, 6)) {
            accumulator.iopRow = vec3(*numbers, 0);
            accumulator.iopCol = vec3(*numbers, 3);
        }
        break;
    default: break;
    }
}

// Needs `numberOfFrames` already set in the header. What the groups do not supply keeps its
// previous header value, except `framePositions`, which is rebuilt. An error may return after
// earlier steps have written to the header.
std::expected<void, DicomError> mergeFunctionalGroups(const FGAccumulator& shared,
                                                      const std::vector<FGAccumulator>& perFrame,
                                                      DicomMetadata& header)
{
    const std::int64_t frames = header.numberOfFrames;
    const FGAccumulator* first = perFrame.empty() ? nullptr : &perFrame.front();

    // 1. One rescale pair for the whole file.
    bool hasSharedRescale = false;
    const char* const exactlyOneItem = "Shared Pixel Value Transformation должен содержать ровно один item";
    // No sequence and no slope means no shared rescale, which is fine unless a lone intercept
    // turns up. A slope without a sequence, two sequences, or one sequence with a wrong item count
    // all reach the last branch and fail.
    if (shared.pixelValueTransformSequenceCount == 0 && !shared.rescaleSlope) {
        if (shared.rescaleIntercept)
            return std::unexpected(invalid(exactlyOneItem));
    } else if (shared.pixelValueTransformSequenceCount == 1 && !shared.hasInvalidPixelValueTransformItemCount) {
        if (!shared.rescaleSlope || !shared.rescaleIntercept)
            return std::unexpected(invalid("Shared Pixel Value Transformation содержит неполную rescale-пару"));
        if (!std::isfinite(*shared.rescaleSlope) || !std::isfinite(*shared.rescaleIntercept))
            return std::unexpected(invalid("Shared Pixel Value Transformation содержит недопустимую rescale-пару"));
        header.rescaleSlope = *shared.rescaleSlope;
        header.rescaleIntercept = *shared.rescaleIntercept;
        hasSharedRescale = true;
    } else {
        return std::unexpected(invalid(exactlyOneItem));
    }

    // 2. Pixel spacing.
    const auto spacing = shared.pixelSpacing ? shared.pixelSpacing : first ? first->pixelSpacing : std::nullopt;
    // Both numbers must be finite and positive, otherwise neither is written and the flag stays as
    // it was.
    if (spacing && std::isfinite((*spacing)[0]) && std::isfinite((*spacing)[1]) && (*spacing)[0] > 0 &&
        (*spacing)[1] > 0) {
        header.pixelSpacing = *spacing;
        header.hasPixelSpacing = true;
    }

    // 3. Slice thickness.
    const auto thickness = shared.sliceThickness ? shared.sliceThickness : first ? first->sliceThickness : std::nullopt;
    if (thickness) {
        header.sliceThickness = *thickness;
        header.hasSliceThickness = true;
    }

    // 4. Orientation: the shared one, else the one all frames share.
    std::optional<std::pair<core::Vec3, core::Vec3>> orientation;
    // One unusable vector discards the shared pair as a whole; a row from here is never combined
    // with a column from the frames.
    if (finite(shared.iopRow) && finite(shared.iopCol))
        orientation = std::pair{*shared.iopRow, *shared.iopCol};
    else
        orientation = commonPerFrameOrientation(perFrame, frames);
    if (orientation) {
        header.imageOrientationRow = orientation->first;
        header.imageOrientationCol = orientation->second;
        header.hasImageOrientationPatient = true;
    }

    // 5. One rescale pair per frame.
    const bool anyFrameRescale = std::any_of(perFrame.begin(), perFrame.end(), [](const FGAccumulator& entry) {
        // Any trace of a rescale in a single frame makes a complete pair mandatory for all: with
        // three frames of which one has none, the file is rejected.
        return entry.pixelValueTransformSequenceCount >= 1 || entry.rescaleSlope || entry.rescaleIntercept;
    });
    if (anyFrameRescale) {
        if (hasSharedRescale)
            return std::unexpected(invalid("Pixel Value Transformation одновременно в Shared и Per-Frame Functional Groups"));
        if (static_cast<std::int64_t>(perFrame.size()) != frames)
            return std::unexpected(invalid("Per-Frame Functional Groups: " + std::to_string(perFrame.size()) +
                                           " items для " + std::to_string(frames) + " кадров"));
        const bool allComplete = std::all_of(perFrame.begin(), perFrame.end(), [](const FGAccumulator& entry) {
            return entry.pixelValueTransformSequenceCount == 1 && !entry.hasInvalidPixelValueTransformItemCount &&
                   entry.rescaleSlope && entry.rescaleIntercept && std::isfinite(*entry.rescaleSlope) &&
                   std::isfinite(*entry.rescaleIntercept);
        });
        if (!allComplete)
            return std::unexpected(invalid(
                "Каждый Per-Frame Pixel Value Transformation должен содержать один item и допустимую rescale-пару"));
        // Both lists are refilled together, so they have equal length and share the frame index.
        header.frameRescaleSlopes.clear();
        header.frameRescaleIntercepts.clear();
        for (const auto& entry : perFrame) {
            header.frameRescaleSlopes.push_back(*entry.rescaleSlope);
            header.frameRescaleIntercepts.push_back(*entry.rescaleIntercept);
        }
    }

    // 6. The position of every frame.
    header.framePositions.clear();
    // Positions are all or nothing: two positions for three frames leave the list empty, so a
    // filled list can be indexed by frame.
    const bool allPositions = static_cast<std::int64_t>(perFrame.size()) == frames &&
                              std::all_of(perFrame.begin(), perFrame.end(),
                                          [](const FGAccumulator& entry) { return finite(entry.imagePosition); });
    // all_of is true for an empty list, so zero frames would pass the test above.
    if (allPositions && !perFrame.empty()) {
        for (const auto& entry : perFrame)
            header.framePositions.push_back(*entry.imagePosition);
    }

    // 7. The image position: the first frame's, else the shared one.
    std::optional<core::Vec3> position;
    if (!header.framePositions.empty())
        position = header.framePositions.front();
    else if (shared.imagePosition)
        position = shared.imagePosition;
    // Frame positions were already checked for finiteness; the shared one is checked only here.
    if (position && position->isFinite()) {
        header.imagePosition = *position;
        header.hasImagePositionPatient = true;
    }
    return {};
}

} // namespace quor::dicom::DicomParser
