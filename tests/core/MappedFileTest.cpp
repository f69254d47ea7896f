// SPDX-License-Identifier: LicenseRef-Quor
#include "core/MappedFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/TempDir.h"

namespace quor::core {
namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(ByteBufferTest, SlicesShareAndClamp)
{
    const auto buffer = ByteBuffer::copyOf(bytesOf("0123456789"));
    const auto slice = buffer.slice(3, 4);
    EXPECT_EQ(slice.view(), "3456");
    EXPECT_TRUE(slice.sharesStorageWith(buffer));
    EXPECT_EQ(slice.data(), buffer.data() + 3);
    EXPECT_EQ(buffer.slice(8, 100).view(), "89");
    EXPECT_TRUE(buffer.slice(20, 5).empty());
    EXPECT_FALSE(ByteBuffer::copyOf(slice.bytes()).sharesStorageWith(buffer));
    EXPECT_EQ(ByteBuffer::copyOf(slice.bytes()), slice);
    EXPECT_TRUE(ByteBuffer{}.empty());
}

TEST(ByteBufferTest, SliceKeepsItsStorageAlive)
{
    ByteBuffer slice;
    {
        auto buffer = ByteBuffer::adopt(std::vector<std::uint8_t>(100000, 7));
        slice = buffer.slice(50000, 10);
    }
    ASSERT_EQ(slice.size(), 10u);
    EXPECT_EQ(slice[9], 7);
}

TEST(MappedFileTest, MapsAndOutlivesTheMappingObject)
{
    quor::test::TempDir dir;
    const auto path = dir.write("slice.bin", "mapped bytes of a file");
    ByteBuffer tail;
    {
        auto file = MappedFile::open(path);
        ASSERT_TRUE(file);
        EXPECT_EQ((*file)->size(), 22u);
        tail = (*file)->bytes().slice(7, 5);
    }
    EXPECT_EQ(tail.view(), "bytes"); // the slice keeps the mapping
    auto mapped = MappedFile::map(path);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->view(), "mapped bytes of a file");
    auto read = MappedFile::readWhole(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, *mapped);
}

// A file that another process shortens under the mapping: reads past the new end
// find zeros instead of ending the process, and the mapping reports itself spoilt.
TEST(MappedFileTest, ShrinkingFileUnderTheMappingIsReportedNotFatal)
{
    quor::test::TempDir dir;
    const std::size_t size = 64 * 4096;
    const auto path = dir.write("volume.raw", std::string(size, '\x5A'));
    auto file = MappedFile::open(path);
    ASSERT_TRUE(file);
    const MappedFile& mapped = **file;
    EXPECT_EQ(mapped.data()[size - 1], 0x5A);
    EXPECT_TRUE(mapped.intact());

    std::filesystem::resize_file(path, 4096 + 100);
    mapped.release(0, size); // drop the loaded pages, so the next reads go to the file
    EXPECT_EQ(mapped.data()[10], 0x5A);
    EXPECT_TRUE(mapped.intact()) << "reads before the new end are not faults";
    std::uint64_t sum = 0;
    for (std::size_t at = 0; at < size; at += 512)
        sum += mapped.data()[at];
    EXPECT_EQ(sum, 9u * 0x5A) << "the pages past the new end read as zeros";
    EXPECT_FALSE(mapped.intact());
    EXPECT_EQ(MappedFile::shrunkError(), std::errc::io_error);

    // A second mapping of the (now short) file is not spoilt by the first one's fault.
    auto again = MappedFile::open(path);
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)->size(), 4196u);
    EXPECT_EQ((*again)->data()[4195], 0x5A);
    EXPECT_TRUE((*again)->intact());
}

TEST(MappedFileTest, EmptyMissingAndFolder)
{
    quor::test::TempDir dir;
    auto empty = MappedFile::map(dir.write("empty.dcm", ""));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(MappedFile::map(dir / "missing.dcm").error(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(MappedFile::readWhole(dir / "missing.dcm").error(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(MappedFile::map(dir.path()).error(), std::errc::is_a_directory);
    EXPECT_EQ(MappedFile::readWhole(dir.path()).error(), std::errc::is_a_directory);
}

// A named pipe in an opened folder has no writer: opening it must be refused at
// once instead of blocking the reading thread forever.
TEST(MappedFileTest, NamedPipeIsRefusedWithoutBlocking)
{
    quor::test::TempDir dir;
    const auto pipe = dir / "slice.dcm";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(MappedFile::map(pipe).error(), std::errc::invalid_argument);
    EXPECT_EQ(MappedFile::readWhole(pipe).error(), std::errc::invalid_argument);
}

// The limit is told from the opened file's size: a file over it is refused before a
// byte is read or mapped, a file of exactly the limit is taken.
TEST(MappedFileTest, FilesOverTheLimitAreRefusedBySize)
{
    quor::test::TempDir dir;
    const auto file = dir.write("scan.stl", std::string(100, 'x'));
    EXPECT_EQ(MappedFile::open(file, 99).error(), std::errc::file_too_large);
    EXPECT_EQ(MappedFile::map(file, 99).error(), std::errc::file_too_large);
    EXPECT_EQ(MappedFile::readWhole(file, 99).error(), std::errc::file_too_large);
    EXPECT_EQ(MappedFile::readWhole(file, 100)->size(), 100u);
    EXPECT_EQ(MappedFile::map(file, 100)->size(), 100u);
}

} // namespace
} // namespace quor::core
