// SPDX-License-Identifier: LicenseRef-Quor
#include "core/PngOrientation.h"

#include "support/PngExif.h"

#include <gtest/gtest.h>

namespace {

using namespace quor;

// Checks the orientation core::pngExifOrientation reads from PNG files built in memory. chunk()
// and the test helpers assemble the bytes, and bytesOf() passes them on as a view that owns
// nothing, so the string must outlive the call. One table drives the cases: a usable eXIf value
// ahead of the pixels is returned, and everything else gives 1.
std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The length counts the data alone, while the CRC covers type and data. An empty chunk is
// therefore 4 + 4 + 0 + 4 = 12 bytes.
std::string chunk(const std::string& type, const std::string& data)
{
    return test::bigEndianBytes(static_cast<std::uint32_t>(data.size())) + type + data + test::bigEndianBytes(test::pngCrc(type + data));
}

// The chunks of a PNG; the parser never decodes the pixels.
const std::string kPlainPng = std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", std::string(13, '\1')) +
                              chunk("IDAT", std::string(20, '\0')) + chunk("IEND", "");

TEST(PngOrientationTest, TheExifChunkBeforeThePixelsGivesTheOrientation)
{
    struct Case {
        const char* what;
        std::string file;
        int orientation;
    };
    // Dropping the last 12 bytes removes the empty IEND, so the eXIf chunk lands behind IDAT and a
    // new IEND closes the file.
    const std::string afterPixels = kPlainPng.substr(0, kPlainPng.size() - 12) +
                                    chunk("eXIf", test::exifOrientationBlock(6)) + chunk("IEND", "");
    // Bytes 4 to 7 of the block hold the directory offset; four 0xFF bytes read the same in either
    // byte order.
    std::string farDirectory = test::exifOrientationBlock(6);
    farDirectory[4] = '\xFF'; // first directory offset 0xFFFF...: past the block
    farDirectory[5] = '\xFF';
    farDirectory[6] = '\xFF';
    farDirectory[7] = '\xFF';
    const std::string withSix = test::pngWithExif(kPlainPng, test::exifOrientationBlock(6));
    // Exif orientations run from 1 to 8, so 0 and 9 are the nearest values outside. The cut keeps
    // the signature (8), IHDR (4 + 4 + 13 + 4 = 25), the next chunk's length and type (8) and 12
    // bytes of its data: 53 in all.
    const Case cases[] = {
        {"little-endian", withSix, 6},
        {"big-endian", test::pngWithExif(kPlainPng, test::exifOrientationBlock(8, true)), 8},
        {"with the Exif lead", test::pngWithExif(kPlainPng, test::exifOrientationBlock(3, false, true)), 3},
        {"no eXIf", kPlainPng, 1},
        {"after the pixels", afterPixels, 1},
        {"value 0", test::pngWithExif(kPlainPng, test::exifOrientationBlock(0)), 1},
        {"value 9", test::pngWithExif(kPlainPng, test::exifOrientationBlock(9)), 1},
        {"directory past the end", test::pngWithExif(kPlainPng, farDirectory), 1},
        {"cut inside the chunk", withSix.substr(0, 8 + 25 + 8 + 12), 1},
        {"not a PNG", std::string("\xFF\xD8\xFF\xE0", 4) + test::exifOrientationBlock(6), 1},
        {"empty", std::string(), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::pngExifOrientation(bytesOf(c.file)), c.orientation) << c.what;
}

} // namespace
