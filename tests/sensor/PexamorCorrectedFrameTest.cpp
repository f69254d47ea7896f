// SPDX-License-Identifier: LicenseRef-Quor
#include "sensor/PexamorCorrectedFrame.h"

#include "platform/ExportFile.h"
#include "support/WithoutFileAccess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace quor::sensor {
namespace {

// Synthetic sensor frames are turned into the three outputs of a corrected frame: inverted 8-bit
// bytes stretched over the frame's own range, tone-curved display bytes, and a 16-bit TIFF on
// disk. The byte tests fill frames with three flat bands and read single pixels back at known
// rows. The TIFF tests share a fixture that makes a temporary folder before each test and removes
// it afterwards. They cover a round trip through libtiff, a writer process killed during an export
// and then swept up after, and writes that must be refused.
constexpr int kW = PexamorCorrectedFrame::kWidth;
constexpr int kH = PexamorCorrectedFrame::kHeight;

// A frame of three horizontal bands of the given levels, 282 rows each.
PexamorCorrectedFrame bands(std::uint16_t top, std::uint16_t middle, std::uint16_t bottom)
{
    PexamorCorrectedFrame frame;
    frame.pixels.resize(PexamorCorrectedFrame::kSamples);
    // Rows 0 to 281 get the top level, 282 to 563 the middle and 564 to 845 the bottom. Row 423 is
    // therefore 141 rows away from both boundaries, which the display test relies on.
    for (int y = 0; y < kH; ++y)
        std::fill_n(frame.pixels.begin() + static_cast<std::ptrdiff_t>(y) * kW, kW, y < 282 ? top : (y < 564 ? middle : bottom));
    return frame;
}

// Pixels lie row by row and y comes first: (400, 7) reads byte 400 × 576 + 7 = 230,407. The index
// is not checked, so callers stay below 846 rows and 576 columns.
std::uint8_t at(const std::vector<std::uint8_t>& bytes, int y, int x) { return bytes[static_cast<std::size_t>(y * kW + x)]; }

TEST(PexamorCorrectedFrame, OriginalBytesStretchInverted)
{
    const auto bytes = bands(100, 200, 300).originalBytes();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(at(*bytes, 0, 0), 255);
    EXPECT_EQ(at(*bytes, 400, 7), 128); // 255 − ⌊100 × 255 / 200⌋
    EXPECT_EQ(at(*bytes, 845, 575), 0);
    // A single level leaves a range of 0 to divide by. The result is still present, with 255 in
    // every byte.
    const auto flat = bands(700, 700, 700).originalBytes();
    EXPECT_TRUE(std::ranges::all_of(*flat, [](std::uint8_t b) { return b == 255; }));
    EXPECT_FALSE(PexamorCorrectedFrame{}.originalBytes());
    // One sample short of a full frame is refused just like an empty frame.
    EXPECT_FALSE(PexamorCorrectedFrame{std::vector<std::uint16_t>(PexamorCorrectedFrame::kSamples - 1, 5)}.originalBytes());
}

TEST(PexamorCorrectedFrame, DisplayBytesFollowTheToneCurveAwayFromEdges)
{
    // Levels 0, 1,000 and 2,000: window 0…2,000, the middle band is x = 0.5 → 83.
    const auto display = bands(0, 1'000, 2'000).displayBytes();
    ASSERT_TRUE(display.has_value());
    // The result has two layers: the outer one is empty after a cancel, the inner one when there
    // is no picture to show. Both must be checked before the bytes are read.
    ASSERT_TRUE(display->has_value());
    const auto& bytes = **display;
    EXPECT_EQ(at(bytes, 423, 288), 83);
    EXPECT_EQ(at(bytes, 100, 288), 255); // level 0 → x = 1 → base 255
    EXPECT_EQ(at(bytes, 750, 288), 2);   // level 2,000 → x = 0 → base 2
    // Near a boundary the detail term moves a pixel by at most 16 levels.
    for (int y = 270; y < 300; ++y)
        EXPECT_LE(std::abs(int{at(bytes, y, 288)} - (y < 282 ? 255 : 83)), 16) << y;
}

TEST(PexamorCorrectedFrame, NoDisplayWithoutContrastOrOnCancel)
{
    EXPECT_FALSE(bands(700, 700, 700).displayBytes().value().has_value());
    EXPECT_FALSE(bands(1'000, 1'100, 1'255).displayBytes().value().has_value()); // window of 255 levels
    // A window of 256 levels is the narrowest that gives a picture; the line above, one level
    // less, gives none.
    EXPECT_TRUE(bands(1'000, 1'100, 1'256).displayBytes().value().has_value());
    // Under 1,000 samples the quota is 0: the lone 0 still bounds the window, so it is wide enough.
    const std::vector<std::uint16_t> small = {0, 300, 300, 300};
    EXPECT_TRUE(PexamorCorrectedFrame::renderDisplayBytes(small, 2, 2).value().has_value());
    // Four samples cannot fill 3 × 2 pixels. That counts as no picture, not as a cancel, so the
    // outer value is still there.
    EXPECT_FALSE(PexamorCorrectedFrame::renderDisplayBytes(small, 3, 2).value().has_value());
    std::stop_source stop;
    // The stop is requested before the call, so the outcome does not depend on timing. The same
    // bands do give a picture without the token.
    stop.request_stop();
    EXPECT_FALSE(bands(0, 1'000, 2'000).displayBytes(stop.get_token()).has_value());
}

class PexamorCorrectedFrameTiff : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time out of each other's folder.
        m_folder = std::filesystem::temp_directory_path() / ("quor-tiff-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override
    {
        // One test takes the write permission away from the folder. It must come back first, since
        // entries cannot be deleted from a folder that is not writable.
        std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(m_folder);
    }
    std::filesystem::path m_folder;
};

TEST_F(PexamorCorrectedFrameTiff, WritesSixteenBitGreyThatReadsBack)
{
    PexamorCorrectedFrame frame;
    frame.pixels.resize(PexamorCorrectedFrame::kSamples);
    // The values wrap at 65,536: sample 2,114 holds 65,534 and sample 2,115 holds 29. High and low
    // bytes both vary, so swapped bytes or shifted rows would show in the comparison.
    for (std::size_t i = 0; i < frame.pixels.size(); ++i)
        frame.pixels[i] = static_cast<std::uint16_t>(i * 31);
    const auto file = m_folder / "capture.tif";
    std::ofstream(file) << "old";
    ASSERT_TRUE(frame.writeTIFF(file).has_value());
    ASSERT_TRUE(frame.writeTIFF(file).has_value()); // replaces

    TIFF* tiff = TIFFOpen(file.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    // TIFFGetField writes through untyped variadic pointers, so these widths must match the tags:
    // 32 bits for the dimensions, 16 bits for the other two.
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0, samples = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    EXPECT_EQ(width, 576u);
    EXPECT_EQ(height, 846u);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(samples, 1);
    std::vector<std::uint16_t> read(PexamorCorrectedFrame::kSamples);
    for (std::uint32_t y = 0; y < height; ++y)
        ASSERT_EQ(TIFFReadScanline(tiff, read.data() + static_cast<std::size_t>(y) * width, y, 0), 1);
    TIFFClose(tiff);
    EXPECT_EQ(read, frame.pixels);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder), {}), 1) << "no temporary file is left";
}

// An export killed while it writes (the program closed from the task manager): once the next
// start has swept, the user's folder holds the TIFF whole or not at all, and nothing else.
TEST_F(PexamorCorrectedFrameTiff, AWriteKilledMidwayLeavesNothingAfterTheNextStartsSweep)
{
    const auto file = m_folder / "Снимок 36.tif";
    const PexamorCorrectedFrame frame = bands(100, 2'000, 4'000);
    ASSERT_TRUE(frame.writeTIFF(file)); // the film exported before, now replaced
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must never leave this block, or it would go on running the tests as a second
    // process. Only the signal ends it.
    if (child == 0) {
        for (;;)
            (void)frame.writeTIFF(file);
    }
    // The kill lands inside a write: as soon as something hidden shows beside the target, or
    // after many whole writes when nothing ever shows.
    const auto hiddenEntry = [&] {
        // The child changes the folder during the scan, so errors go into a code instead of being
        // thrown. A failed scan counts as nothing seen, and the caller polls again.
        std::error_code error;
        for (std::filesystem::directory_iterator it(m_folder, error), end; !error && it != end; it.increment(error))
            if (it->path().filename().string().starts_with("."))
                return true;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (!hiddenEntry() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    ::kill(child, SIGKILL);
    // Waiting until the child is gone also ensures that it cannot write during the sweep or the
    // listing below.
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended before the kill";
    platform::removeAbandonedExportParts(platform::exportJournalFolder());
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Снимок 36.tif"});
    TIFF* tiff = TIFFOpen(file.c_str(), "r");
    ASSERT_NE(tiff, nullptr) << "the last whole write";
    TIFFClose(tiff);
}

TEST_F(PexamorCorrectedFrameTiff, Failures)
{
    const auto wrong = PexamorCorrectedFrame{std::vector<std::uint16_t>(PexamorCorrectedFrame::kSamples - 1, 1)}.writeTIFF(
        m_folder / "short.tif");
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error().kind, PexamorExportError::Kind::encoding);
    EXPECT_EQ(wrong.error().text, "Не удалось закодировать 16-битный TIFF.");

    // Read and execute still let the folder be listed and entered, but no file can be created in
    // it.
    std::filesystem::permissions(m_folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Permission bits do not stop a privileged user, so the write runs with that power dropped.
    // The lambda reports through its string, where empty means that the write failed as expected.
    const auto failures = quor::test::runWithoutFileAccess([&]() -> std::string {
        const auto denied = PexamorCorrectedFrame{std::vector<std::uint16_t>(PexamorCorrectedFrame::kSamples, 1)}.writeTIFF(
            m_folder / "denied.tif");
        if (denied.has_value())
            return "written into a read-only folder";
        if (denied.error().kind != PexamorExportError::Kind::file)
            return "not a file error: " + denied.error().text;
        if (!denied.error().text.starts_with("Не удалось записать файл TIFF: "))
            return "told: " + denied.error().text;
        return "";
    });
    if (!failures)
        GTEST_SKIP() << "cannot drop the power to write into any folder here";
    EXPECT_EQ(*failures, "");
}

} // namespace
} // namespace quor::sensor
