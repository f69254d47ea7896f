// SPDX-License-Identifier: LicenseRef-Quor
#include "teeth/ToothSection.h"

#include "planning/PersistenceNotices.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quor::teeth {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

core::Uuid idOf(const char* text)
{
    return *core::Uuid::parse(text);
}

const core::Uuid kLow = idOf("0A000000-0000-4000-8000-000000000001");
const core::Uuid kHigh = idOf("A0000000-0000-4000-8000-000000000002");

void appendUInt32(Bytes& out, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void appendFloat(Bytes& out, float f)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    appendUInt32(out, bits);
}

/// A file written by hand, byte by byte, with one tooth of two points.
Bytes oneToothFile()
{
    Bytes file{'Q', 'T', 'S', '1'};
    appendUInt32(file, 1);
    file.insert(file.end(), kLow.bytes().begin(), kLow.bytes().end());
    appendUInt32(file, 2);
    for (const float f : {1.0f, 2.0f, 3.0f, 3.0f, 2.0f, 1.0f})
        appendFloat(file, f);
    return file;
}

TEST(ToothSectionStore, EmptyMapIsMagicAndZeroCountAndReadsBack)
{
    const Bytes bytes = ToothSectionStore::encode({});
    EXPECT_EQ(bytes, (Bytes{'Q', 'T', 'S', '1', 0, 0, 0, 0}));
    const auto decoded = ToothSectionStore::decode(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->empty());
}

TEST(ToothSectionStore, OneToothWithTwoPointsIsFiftyTwoBytesInTheFileLayout)
{
    ToothSections sections;
    sections[kLow] = ToothSection::fromPoints({{1, 2, 3}, {3, 2, 1}});
    const Bytes bytes = ToothSectionStore::encode(sections);
    ASSERT_EQ(bytes.size(), 52u);
    EXPECT_EQ(bytes, oneToothFile());

    const auto decoded = ToothSectionStore::decode(bytes);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 1u);
    const ToothSection& section = decoded->at(kLow);
    EXPECT_EQ(section.points, (std::vector<core::Float3>{{1, 2, 3}, {3, 2, 1}}));
    EXPECT_DOUBLE_EQ(section.center.x, 2.0);
    EXPECT_DOUBLE_EQ(section.center.y, 2.0);
    EXPECT_DOUBLE_EQ(section.center.z, 2.0);
    EXPECT_DOUBLE_EQ(section.radius, std::sqrt(2.0));
    EXPECT_EQ(section, sections.at(kLow));
}

TEST(ToothSectionStore, RecordsAreOrderedByIdWhateverTheInsertionOrderAndEmptyToothIsTwentyBytes)
{
    ToothSections first;
    first[kHigh] = ToothSection::fromPoints({});
    first[kLow] = ToothSection::fromPoints({{5, 6, 7}});
    ToothSections second;
    second[kLow] = first[kLow];
    second[kHigh] = first[kHigh];
    const Bytes bytes = ToothSectionStore::encode(first);
    EXPECT_EQ(bytes, ToothSectionStore::encode(second));
    ASSERT_EQ(bytes.size(), 8u + (20u + 12u) + 20u);
    EXPECT_EQ(bytes[8], 0x0A);  // the lower id comes first
    EXPECT_EQ(bytes[40], 0xA0); // then the higher one, a record without points

    const auto decoded = ToothSectionStore::decode(bytes);
    ASSERT_TRUE(decoded);
    const ToothSection& empty = decoded->at(kHigh);
    EXPECT_TRUE(empty.points.empty());
    EXPECT_EQ(empty.radius, 0.0);
    EXPECT_EQ(empty.center.x, 0.0);
    EXPECT_EQ(empty.center.z, 0.0);
}

TEST(ToothSectionStore, ALaterRecordWithTheSameIdReplacesTheEarlier)
{
    Bytes file = oneToothFile();
    file[4] = 2;
    file.insert(file.end(), kLow.bytes().begin(), kLow.bytes().end());
    appendUInt32(file, 1);
    for (const float f : {9.0f, 8.0f, 7.0f})
        appendFloat(file, f);
    const auto decoded = ToothSectionStore::decode(file);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 1u);
    EXPECT_EQ(decoded->at(kLow).points, (std::vector<core::Float3>{{9, 8, 7}}));
}

TEST(ToothSectionStore, MalformedFilesGiveNoSections)
{
    const Bytes good = oneToothFile();
    const auto cut = [&](std::size_t size) { return Bytes(good.begin(), good.begin() + static_cast<long>(size)); };
    Bytes wrongMagic = good;
    wrongMagic[3] = '2';
    Bytes trailing = good;
    trailing.push_back(0);
    Bytes moreRecordsThanBytes = good;
    moreRecordsThanBytes[4] = 0xFF;
    moreRecordsThanBytes[7] = 0xFF;
    // 12 * 0x15555556 wraps to 8 in 32 bits: exactly the 8 bytes that follow.
    Bytes wrappingPointCount = cut(24);
    appendUInt32(wrappingPointCount, 0x15555556u);
    wrappingPointCount.resize(wrappingPointCount.size() + 8);
    Bytes hugePointCount = cut(24);
    appendUInt32(hugePointCount, 0xFFFFFFFFu);

    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"three bytes", cut(3)},
        {"wrong magic", wrongMagic},
        {"magic without count", cut(4)},
        {"count cut short", cut(6)},
        {"cut inside the id", cut(15)},
        {"cut inside the point count", cut(26)},
        {"cut inside the points", cut(51)},
        {"one byte after the last record", trailing},
        {"count larger than the records", moreRecordsThanBytes},
        {"point count that wraps in 32 bits", wrappingPointCount},
        {"point count far beyond the file", hugePointCount},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_FALSE(ToothSectionStore::decode(bytes)) << name;
}

TEST(ToothSectionStore, ReadUInt32AdvancesOnlyWhenFourBytesRemain)
{
    const Bytes bytes{0x78, 0x56, 0x34, 0x12, 0xAA};
    std::size_t cursor = 0;
    EXPECT_EQ(ToothSectionStore::readUInt32(cursor, bytes), 0x12345678u);
    EXPECT_EQ(cursor, 4u);
    EXPECT_FALSE(ToothSectionStore::readUInt32(cursor, bytes));
    EXPECT_EQ(cursor, 4u);
}

TEST(ToothSectionStore, FileIsNamedAfterTheSeriesKeyAndRoundTrips)
{
    quor::test::TempDir dir;
    planning::PersistenceNotices notices;
    EXPECT_EQ(ToothSectionStore::fileURL("1.2.840.10008.5", dir.path()), dir / "1.2.840.10008.5.sections.bin");
    EXPECT_FALSE(ToothSectionStore::fileURL("", dir.path()));
    EXPECT_FALSE(ToothSectionStore::save({}, "", dir.path(), notices));

    ToothSections sections;
    sections[kLow] = ToothSection::fromPoints({{1, 2, 3}, {3, 2, 1}});
    ASSERT_TRUE(ToothSectionStore::save(sections, "1.2.3", dir.path(), notices));
    EXPECT_EQ(ToothSectionStore::load("1.2.3", dir.path()), sections);
    EXPECT_TRUE(notices.waiting().empty());

    dir.write("9.9.sections.bin", "QTS1garbage");
    EXPECT_TRUE(ToothSectionStore::load("9.9", dir.path()).empty());
    EXPECT_TRUE(ToothSectionStore::load("missing", dir.path()).empty());

    ASSERT_TRUE(ToothSectionStore::remove("1.2.3", dir.path()));
    EXPECT_FALSE(fs::exists(dir / "1.2.3.sections.bin"));
    EXPECT_TRUE(ToothSectionStore::remove("1.2.3", dir.path())); // no file: nothing to do
}

TEST(ToothSectionStore, AFailedWriteIsToldToTheUser)
{
    quor::test::TempDir dir;
    planning::PersistenceNotices notices;
    ToothSections sections;
    sections[kLow] = ToothSection::fromPoints({{1, 2, 3}});
    // The folder path is a plain file, so nothing can be written below it.
    const fs::path notAFolder = dir.write("plain", "x");
    EXPECT_FALSE(ToothSectionStore::save(sections, "1.2.3", notAFolder, notices));
    EXPECT_EQ(notices.waiting(),
              std::vector<std::string>{
                  "Номера зубов на срезах не сохранены. Проверьте свободное место и доступ к диску."});
    EXPECT_EQ(quor::test::TempDir::read(notAFolder), "x");
}

} // namespace
} // namespace quor::teeth
