// SPDX-License-Identifier: LicenseRef-Quor
#include "core/LargePages.h"
#include "core/LargeVector.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace quor::core {
namespace {

// The VmFlags of the mapping that holds `address`, from /proc/self/smaps.
std::string mappingFlags(const void* address)
{
    const auto wanted = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t first = 0, last = 0;
        char dash = 0;
        std::istringstream fields(line);
        // A mapping starts with a line such as "7f00-7f08 rw-p 0000 00:00 0", where the first
        // space comes before the first colon. Attribute lines such as "Rss: 4 kB" have the colon
        // first. The dash test also rejects names whose first letters happen to read as hex
        // digits.
        if (fields >> std::hex >> first >> dash >> last && dash == '-' && line.find(':') > line.find(' ')) {
            inside = wanted >= first && wanted < last;
            continue;
        }
        // The flags follow the header of their own mapping, so `inside` still refers to the right
        // one.
        if (inside && line.starts_with("VmFlags:"))
            return line;
    }
    return {};
}

// Whether the kernel takes large-page advice at all (a kernel built without
// transparent huge pages refuses it, which the allocation must survive).
bool kernelHasLargePages()
{
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    // The kernel puts brackets round the mode in force, as in "always [madvise] never", so the
    // bare word "never" proves nothing. A file that cannot be read counts as no support.
    return std::getline(mode, text) && text.find("[never]") == std::string::npos;
}

// Whether the small page at `address` is in memory (has been touched).
bool resident(const void* address)
{
    unsigned char state = 0;
    // mincore accepts only page-aligned addresses; with 4096-byte pages this clears the low 12
    // bits.
    const auto page = reinterpret_cast<std::uintptr_t>(address) & ~std::uintptr_t(::sysconf(_SC_PAGESIZE) - 1);
    return ::mincore(reinterpret_cast<void*>(page), 1, &state) == 0 && (state & 1) != 0;
}

bool mapped(const void* address)
{
    unsigned char resident = 0;
    const auto page = reinterpret_cast<std::uintptr_t>(address) & ~std::uintptr_t(::sysconf(_SC_PAGESIZE) - 1);
    // ENOMEM is how mincore reports an unmapped page. Any other failure counts as mapped, so a
    // test expecting released memory cannot pass because of an unrelated error.
    return ::mincore(reinterpret_cast<void*>(page), 1, &resident) == 0 || errno != ENOMEM;
}

TEST(LargePagesTest, EverySizeIsWholeWritableMemoryAlignedWhenLarge)
{
    // The sizes lie on both sides of the large-page threshold, and even 0 bytes must give a
    // non-null pointer.
    for (const std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, kLargePageBytes - 1,
                                    kLargePageBytes, kLargePageBytes + 1, 3 * kLargePageBytes + 12345}) {
        SCOPED_TRACE(bytes);
        auto* memory = static_cast<std::uint8_t*>(allocateLarge(bytes));
        ASSERT_NE(memory, nullptr);
        if (bytes >= kLargePageBytes) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % kLargePageBytes, 0u);
        }
        // A step of 997 is shorter than a page, so every page is written without touching every
        // byte.
        for (std::size_t i = 0; i < bytes; i += 997)
            memory[i] = static_cast<std::uint8_t>(i * 31);
        // The step can miss the last byte, so it is written by itself. The check below stops
        // before it, as it no longer holds the pattern.
        if (bytes > 0)
            memory[bytes - 1] = 0xA5;
        bool intact = true;
        for (std::size_t i = 0; i + 1 < bytes; i += 997)
            intact = intact && memory[i] == static_cast<std::uint8_t>(i * 31);
        EXPECT_TRUE(intact);
        if (bytes > 0) {
            EXPECT_EQ(memory[bytes - 1], 0xA5);
        }
        releaseLarge(memory, bytes);
    }
}

TEST(LargePagesTest, LargeBuffersAreAdvisedAndGivenBackWhole)
{
    // The extra 100 bytes put the last byte on a sixth, barely used large page, which the release
    // must cover as well.
    const std::size_t bytes = 5 * kLargePageBytes + 100;
    void* memory = allocateLarge(bytes);
    if (kernelHasLargePages()) {
        EXPECT_NE(mappingFlags(memory).find(" hg"), std::string::npos) << mappingFlags(memory);
    }
    auto* last = static_cast<std::uint8_t*>(memory) + bytes - 1;
    *last = 1;
    releaseLarge(memory, bytes);
    // Neither the start of the buffer nor its last, partly used page stays mapped.
    EXPECT_FALSE(mapped(memory));
    EXPECT_FALSE(mapped(last));
}

TEST(LargePagesTest, SharedBuffersReleaseAndRefuseImpossibleCounts)
{
    // The argument counts elements, not bytes: two bytes each make this two large pages.
    auto values = makeLargeForOverwrite<std::uint16_t>(kLargePageBytes);
    ASSERT_TRUE(values);
    values[kLargePageBytes - 1] = 7;
    EXPECT_EQ(values[kLargePageBytes - 1], 7);
    const void* address = values.get();
    values.reset();
    EXPECT_FALSE(mapped(address));
    // The count fits in size_t but its size in bytes, eight times as much, does not.
    EXPECT_THROW(makeLargeForOverwrite<std::uint64_t>(std::size_t(-1) / 4), std::bad_alloc);
    // This size does fit, yet rounding it up to whole pages would wrap round to 0.
    EXPECT_THROW(allocateLarge(std::size_t(-1) - 100), std::bad_alloc);
}

TEST(LargePagesTest, ResizeLargeKeepsValuesZeroesNewOnesAndAdvises)
{
    std::vector<std::uint32_t> values{1, 2, 3};
    const std::size_t count = 3 * kLargePageBytes / sizeof(std::uint32_t);
    resizeLarge(values, count);
    ASSERT_EQ(values.size(), count);
    EXPECT_EQ(values[0], 1u);
    EXPECT_EQ(values[2], 3u);
    EXPECT_EQ(values[3], 0u);
    EXPECT_EQ(values.back(), 0u);
    if (kernelHasLargePages()) {
        // The vector's storage need not start on a large-page boundary, so this takes the first
        // boundary after its start. The part before it may belong to a mapping without the flag.
        const auto interior = (reinterpret_cast<std::uintptr_t>(values.data()) + kLargePageBytes) & ~(kLargePageBytes - 1);
        EXPECT_NE(mappingFlags(reinterpret_cast<const void*>(interior)).find(" hg"), std::string::npos);
    }
}

TEST(LargePagesTest, FreshVectorsGrowWithoutWritingOnLargePagesAndKeepTheirValues)
{
    FreshVector<std::uint32_t> values{1, 2, 3};
    const std::size_t count = 4 * kLargePageBytes / sizeof(std::uint32_t);
    // The new elements hold no defined value, so only the kept ones are compared below.
    values.resize(count);
    ASSERT_EQ(values.size(), count);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % kLargePageBytes, 0u);
    EXPECT_EQ(values[0], 1u);
    EXPECT_EQ(values[2], 3u);
    // The growth wrote nothing: past the first large page (which the kept values
    // touched) no page is in memory until it is written.
    std::uint32_t* interior = values.data() + 2 * kLargePageBytes / sizeof(std::uint32_t);
    // This must come before the write below, which brings the page into memory.
    EXPECT_FALSE(resident(interior));
    EXPECT_FALSE(resident(&values.back()));
    *interior = 9;
    EXPECT_TRUE(resident(interior));
    if (kernelHasLargePages()) {
        EXPECT_NE(mappingFlags(interior).find(" hg"), std::string::npos) << mappingFlags(interior);
    }
    // Copies and explicit values behave as a std::vector's.
    FreshVector<std::uint32_t> copy = values;
    EXPECT_EQ(copy[2], 3u);
    // The same element as `interior`, so the copy must carry over a value written after the
    // growth.
    EXPECT_EQ(copy[2 * kLargePageBytes / sizeof(std::uint32_t)], 9u);
    FreshVector<float> filled(5, 0.5F);
    filled.push_back(2.0F);
    EXPECT_EQ(filled, (FreshVector<float>{0.5F, 0.5F, 0.5F, 0.5F, 0.5F, 2.0F}));
    const void* address = values.data();
    // Swapping with an empty temporary frees the storage when the statement ends; clear() would
    // keep the capacity and the pages mapped.
    FreshVector<std::uint32_t>().swap(values);
    EXPECT_FALSE(mapped(address));
}

} // namespace
} // namespace quor::core
