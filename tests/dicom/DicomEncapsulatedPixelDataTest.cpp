// SPDX-License-Identifier: LicenseRef-Quor
#include "dicom/DicomParser.h"

#include <gtest/gtest.h>

#include "DicomFileBuilder.h"

namespace quor::dicom {
namespace {

using namespace quor::dicom::test;
using DicomParser::EncapsulatedFragment;

// Fragments with the item offsets the encapsulated reader gives them.
std::vector<EncapsulatedFragment> fragmentsOf(const std::vector<std::string>& contents)
{
    std::vector<EncapsulatedFragment> fragments;
    std::uint64_t offset = 0;
    for (const auto& content : contents) {
        // An offset counts from the first fragment's item header, and 8 is the size of that
        // header: a 4-byte tag and a 4-byte length. Contents of 1992 and 2992 bytes put the second
        // item at 1992 + 8 = 2000 and the third at 2000 + 2992 + 8 = 5000.
        fragments.push_back({offset, bufferOf(content)});
        offset += content.size() + 8;
    }
    return fragments;
}

std::vector<std::string> viewsOf(const std::vector<core::ByteBuffer>& frames)
{
    // Copies the bytes into strings, so frames are compared by content and a failed check prints
    // readable text.
    std::vector<std::string> out;
    for (const auto& frame : frames)
        out.emplace_back(frame.view());
    return out;
}

TEST(DicomEncapsulatedPixelDataTest, FramesWithoutOffsetTable)
{
    const auto fragments = fragmentsOf({"aa", "bbbb", "cc"});
    // One frame takes the fragments joined in order, however many there are.
    auto one = DicomParser::framesFromFragments(fragments, {}, 1, false);
    ASSERT_TRUE(one);
    EXPECT_EQ(viewsOf(*one), (std::vector<std::string>{"aabbbbcc"}));
    auto three = DicomParser::framesFromFragments(fragments, {}, 3, false);
    ASSERT_TRUE(three);
    EXPECT_EQ(viewsOf(*three), (std::vector<std::string>{"aa", "bbbb", "cc"}));
    // Three fragments for two frames could be split as 1 + 2 or 2 + 1, and with no table nothing
    // decides between them. The call reports this instead of guessing.
    auto two = DicomParser::framesFromFragments(fragments, {}, 2, false);
    ASSERT_FALSE(two);
    EXPECT_EQ(two.error(), DicomError::invalidPixelData("неоднозначные границы 2 frames при пустом BOT и 3 fragments"));
}

TEST(DicomEncapsulatedPixelDataTest, FramesFromOffsetTable)
{
    const std::string first(1992, 'a');
    const std::string second(2992, 'b');
    const auto fragments = fragmentsOf({first, second, "ccc"});
    ASSERT_EQ(fragments[1].itemOffset, 2000u);
    ASSERT_EQ(fragments[2].itemOffset, 5000u);
    // Frame 0 runs from offset 0 up to 5000 and so joins the items at 0 and 2000. Frame 1 starts
    // at 5000 and takes the last fragment.
    auto frames = DicomParser::framesFromFragments(fragments, {0, 5000}, 2, false);
    ASSERT_TRUE(frames);
    EXPECT_EQ(viewsOf(*frames), (std::vector<std::string>{first + second, "ccc"}));
    // Without sharing, frames are copies: they never keep the file's storage alive.
    EXPECT_FALSE((*frames)[1].sharesStorageWith(fragments[2].data));

    // 4999 lies one byte before the item at 5000. The last row has the right number of entries but
    // does not start at 0, and is reported with the same message as a wrong count. With 3
    // fragments for 2 frames, no row can be rescued by pairing fragments with frames.
    const std::pair<std::vector<std::uint32_t>, std::string> failures[] = {
        {{0, 4999}, "Basic Offset Table указывает не на начало fragment: 4999"},
        {{0, 0}, "offsets Basic Offset Table не возрастают"},
        {{0, 5000, 2000}, "Basic Offset Table содержит 3 offsets для 2 кадров"},
        {{8, 5000}, "Basic Offset Table содержит 2 offsets для 2 кадров"},
    };
    for (const auto& [table, reason] : failures) {
        auto result = DicomParser::framesFromFragments(fragments, table, 2, false);
        ASSERT_FALSE(result) << reason;
        EXPECT_EQ(result.error(), DicomError::invalidPixelData(reason));
    }
    // A single frame does not excuse a bad table: without one these fragments would simply be
    // joined, but a first offset of 8 is refused.
    auto single = DicomParser::framesFromFragments(fragments, {8}, 1, false);
    ASSERT_FALSE(single);
    EXPECT_EQ(single.error(), DicomError::invalidPixelData("Basic Offset Table содержит 1 offsets для 1 кадров"));
}

TEST(DicomEncapsulatedPixelDataTest, AOneFragmentFrameSharesTheFileOnlyWhenAllowedAndLargeEnough)
{
    const std::string big(5000, 'a');
    const std::string other(4992, 'b');
    const auto fragments = fragmentsOf({big, other, "ccc"});
    // The first item takes 5000 + 8 bytes, which gives the offset used by the table case below.
    ASSERT_EQ(fragments[1].itemOffset, 5008u);
    const struct Case {
        const char* name;
        std::vector<std::uint32_t> table;
        std::int64_t frames;
        bool share;
        std::vector<std::string> contents;
        // Sharing needs three things at once: the caller allows it, the frame is a single
        // fragment, and that fragment is large enough. The 3-byte "ccc" is copied even when
        // sharing is allowed, and joined fragments need a new buffer because item headers lie
        // between them in the file.
        std::vector<bool> shared; ///< frame k shares the storage of the fragment it starts with
    } cases[] = {
        {"one fragment per frame, shared", {}, 3, true, {big, other, "ccc"}, {true, true, false}},
        {"one fragment per frame, copied", {}, 3, false, {big, other, "ccc"}, {false, false, false}},
        {"all fragments joined", {}, 1, true, {big + other + "ccc"}, {false}},
        {"table: one fragment, then two", {0, 5008}, 2, true, {big, other + "ccc"}, {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frames = DicomParser::framesFromFragments(fragments, c.table, c.frames, c.share);
        ASSERT_TRUE(frames);
        EXPECT_EQ(viewsOf(*frames), c.contents);
        // Frame k starts with fragment k in every case here.
        for (std::size_t k = 0; k < frames->size(); ++k)
            EXPECT_EQ((*frames)[k].sharesStorageWith(fragments[k].data), c.shared[k]) << k;
    }
}

TEST(DicomEncapsulatedPixelDataTest, AnUnusableOffsetTableFallsBackToOneFragmentPerFrameWhenTheCountsAgree)
{
    const auto fragments = fragmentsOf({std::string(1992, 'a'), "bb"});
    // The items start at 0 and 2000. The first table misses the second start by one byte, the next
    // has an entry too many (2010 is where the item "bb" ends), and the last does not start at 0.
    // Two fragments for two frames still leave one possible split, so the table is ignored.
    for (const std::vector<std::uint32_t>& table : {std::vector<std::uint32_t>{0, 1999},
                                                    std::vector<std::uint32_t>{0, 2000, 2010},
                                                    std::vector<std::uint32_t>{8, 2000}}) {
        auto frames = DicomParser::framesFromFragments(fragments, table, 2, false);
        ASSERT_TRUE(frames) << table.size();
        EXPECT_EQ(viewsOf(*frames), (std::vector<std::string>{std::string(1992, 'a'), "bb"}));
    }
    // With other counts the frame bounds stay unknown and the file is refused.
    EXPECT_FALSE(DicomParser::framesFromFragments(fragments, {0, 1999, 3000}, 3, false));
}

// Runs the encapsulated reader over `body` (what follows the Pixel Data header).
std::expected<std::vector<core::ByteBuffer>, DicomError> readEncapsulated(const std::string& body,
                                                                          std::int64_t frames)
{
    // The cursor starts at offset 0 of the body, so the first item it meets must be the offset
    // table.
    DicomParser::Cursor cursor{bufferOf(body), 0, false};
    return DicomParser::readEncapsulatedPixelData(cursor, frames, false);
}

std::string bodyOf(const std::vector<std::uint32_t>& table, const std::vector<std::string>& fragments,
                   bool delimiter = true)
{
    // Cuts off the element header in front of the items: 4 bytes of tag, 2 of type, 2 reserved and
    // 4 of length make 12.
    return encapsulatedPixelData(Encoder{}, table, fragments, delimiter).substr(12);
}

TEST(DicomEncapsulatedPixelDataTest, ReaderErrors)
{
    // Six bytes hold one 4-byte offset and leave two over. The rest of the body is well formed, so
    // the table's length is the sole cause of the error.
    const std::string table6 = encapsulatedItem(0xE000, 6) + "123456" + encapsulatedItem(0xE000, 2) + "ab" +
                               encapsulatedItem(0xE0DD, 0);
    // An empty table and a fragment come first, so the reader is already past the table when it
    // meets the item delimiter, which is neither a fragment nor the end of the sequence.
    const std::string itemDelimiter =
        encapsulatedItem(0xE000, 0) + encapsulatedItem(0xE000, 2) + "ab" + encapsulatedItem(0xE00D, 0);
    const std::string foreignTag = encapsulatedItem(0xE000, 0) + Encoder{}.us(0x0028, 0x0010, 1) + "ab";
    // The sequence ends at once, where the offset table item has to stand. An empty table is
    // allowed, but its item may not be left out.
    const std::string noTable = encapsulatedItem(0xE0DD, 0);
    const std::string nonZeroDelimiter = bodyOf({}, {"ab"}, false) + encapsulatedItem(0xE0DD, 4);
    // Seven bytes are one short of an item header. Two rows claim more content than is there, 16
    // bytes against 4 and 1000 against 2. The row with "ab" and "cd" has complete fragments but no
    // closing delimiter, and that counts as an early end of data too.
    const std::pair<std::string, DicomError> cases[] = {
        {"1234567", DicomError::unexpectedEndOfData()},
        {noTable, DicomError::invalidPixelData("encapsulated Pixel Data без Basic Offset Table Item")},
        {encapsulatedItem(0xE000, 16) + "1234", DicomError::unexpectedEndOfData()},
        {table6, DicomError::invalidPixelData("длина Basic Offset Table не кратна 4")},
        {itemDelimiter, DicomError::invalidPixelData("неожиданный tag (FFFE,E00D) внутри encapsulated Pixel Data")},
        {foreignTag, DicomError::invalidPixelData("неожиданный tag (0028,0010) внутри encapsulated Pixel Data")},
        {nonZeroDelimiter, DicomError::invalidPixelData("ненулевая длина Sequence Delimitation Item")},
        {bodyOf({}, {}), DicomError::invalidPixelData("encapsulated Pixel Data не содержит fragments")},
        {bodyOf({}, {"ab", "cd"}, false), DicomError::unexpectedEndOfData()},
        {bodyOf({}, {"ab"}, false) + encapsulatedItem(0xE000, 1000) + "cd", DicomError::unexpectedEndOfData()},
    };
    for (const auto& [body, error] : cases) {
        // Asking for one frame keeps the split into frames out of play, since one frame accepts
        // any number of fragments. The errors therefore come from reading the items.
        auto result = readEncapsulated(body, 1);
        ASSERT_FALSE(result) << error.message();
        EXPECT_EQ(result.error(), error);
    }
}

TEST(DicomEncapsulatedPixelDataTest, ParsedFileKeepsFirstFrameAndFrameList)
{
    const Encoder enc;
    const auto parseFrames = [&](const std::string& frames, const std::vector<std::string>& fragments) {
        // The fragments are plain text, not real compressed data, so the test relies on the parser
        // keeping their bytes undecoded. The element after the pixel data makes the parser carry
        // on correctly past the closing delimiter.
        const std::string dataSet = enc.element(0x0028, 0x0008, "IS", frames) + enc.us(0x0028, 0x0010, 4) +
                                    enc.us(0x0028, 0x0011, 4) + encapsulatedPixelData(enc, {}, fragments) +
                                    enc.element(0xFFFC, 0xFFFC, "OB", std::string(8, '\0'));
        return DicomParser::parse(bufferOf(part10(kRLE, dataSet)), "/rle.dcm", true);
    };
    auto multi = parseFrames("3", {"one.", "two.", "three."});
    ASSERT_TRUE(multi) << multi.error().message();
    EXPECT_TRUE((*multi)->isCompressed());
    // With several frames, pixelData holds just the first one, and the frame list carries the full
    // set.
    EXPECT_EQ((*multi)->pixelData().view(), "one.");
    ASSERT_TRUE((*multi)->encapsulatedFrames());
    EXPECT_EQ(viewsOf(*(*multi)->encapsulatedFrames()), (std::vector<std::string>{"one.", "two.", "three."}));

    auto single = parseFrames("1", {"one.", "two."});
    ASSERT_TRUE(single);
    EXPECT_EQ((*single)->pixelData().view(), "one.two.");
    // A single frame joined from two fragments is already complete in pixelData, so no frame list
    // is made.
    EXPECT_FALSE((*single)->encapsulatedFrames());

    // Three fragments for two frames without a table cannot be split, and this refusal has to fail
    // the whole parse, not just leave the frame list empty.
    auto broken = parseFrames("2", {"one.", "two.", "three."});
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind(), DicomError::Kind::invalidPixelData);
}

} // namespace
} // namespace quor::dicom
