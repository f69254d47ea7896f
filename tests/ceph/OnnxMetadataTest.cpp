// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/CephLandmarkDetector.h"
#include "onnx/OnnxMetadata.h"

#include "OnnxStandIn.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quor::ceph {
namespace {

namespace D = CephLandmarkDetector;
using onnx::onnxMetadataProps;

// Checks the metadata reader on hand-built protobuf bytes, then runs a small generated network
// through the detector. This map serves both tests: the reader must return it unchanged, and the
// detector needs it to interpret the network's output. The second test also checks that a missing,
// malformed or unloadable model file each gives its own failure.
const std::map<std::string, std::string> kMetadata{
    {"landmarks", "sella"}, {"quor", R"({"sella":"S"})"}, {"frame_size", "16"},       {"frame_mm", "0.1"},
    {"magnification", "1"}, {"min_pair_mm", "0"},         {"size_points", "sella"}, {"pair_mm", "[[0]]"}};

TEST(OnnxMetadataTest, ReadsTheEntriesAndRefusesMalformedBytes)
{
    const std::string model = test::strideTwoNetwork(16, 10.0f, kMetadata);
    EXPECT_EQ(onnxMetadataProps(model), kMetadata);
    // Empty input is a valid message with no entries, so it gives an empty map, whereas malformed
    // bytes give no result.
    EXPECT_EQ(onnxMetadataProps(""), (std::map<std::string, std::string>{}));

    const std::string entry = test::Proto().bytes(1, "k").bytes(2, "v").str();
    // Field 14 holds one entry, with the key in field 1 and the value in field 2; the number in
    // front must be skipped.
    const std::string good = test::Proto().varint(1, 7).bytes(14, entry).str();
    EXPECT_EQ(onnxMetadataProps(good), (std::map<std::string, std::string>{{"k", "v"}}));
    // In the first case the entry announces 6 bytes and only 5 remain. In the last, ten bytes in a
    // row carry the continuation bit, more than a 64-bit varint can have.
    const std::string cases[] = {
        good.substr(0, good.size() - 1),                               // length past the end
        good + "\x0B",                                                 // a group (field 1, wire type 3)
        test::Proto().bytes(14, test::Proto().varint(1, 5).str()).str(), // key as a number
        test::Proto().varint(14, 3).str(),                             // entry not a message
        std::string("\x08\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 11), // varint too long
    };
    for (const std::string& bad : cases)
        EXPECT_FALSE(onnxMetadataProps(bad)) << bad.size();
}

TEST(OnnxMetadataTest, StandInNetworkRunsThroughThePlugin)
{
    quor::test::TempDir dir;
    const auto file = dir.write("CephPointsNet.onnx", test::strideTwoNetwork(16, 10.0f, kMetadata));
    // A dark 16 × 16 picture of 0.1 mm pixels with one bright pixel at (6, 10).
    std::vector<std::uint8_t> gray(256, 10);
    // Rows are stored one after another, so column 6 of row 10 is index 166.
    gray[10 * 16 + 6] = 250;
    gray[0] = 0;
    const auto result = D::detect(gray, 16, 16, 0.1, [&] { return D::loadModelFile(file); });
    ASSERT_TRUE(result) << static_cast<int>(result.error());
    ASSERT_TRUE(result->points.contains(CephLandmark::S));
    // Each heat cell stands for a 2 × 2 block: the point lies within a pixel of the spot.
    EXPECT_NEAR(result->points.at(CephLandmark::S).x * 16 - 0.5, 6.0, 1.0);
    // Pixel 10 has its centre at 10.5 / 16 = 0.65625; multiplying by 16 and subtracting 0.5 gives
    // the index back.
    EXPECT_NEAR(result->points.at(CephLandmark::S).y * 16 - 0.5, 10.0, 1.0);

    EXPECT_EQ(D::loadModelFile(dir / "missing.onnx").error(), D::Failure::modelMissing);
    const auto broken = dir.write("broken.onnx", "\x0B");
    EXPECT_EQ(D::loadModelFile(broken).error(), D::Failure::modelMetadata);
    // These bytes are well-formed protobuf, so the file gets past metadata parsing and fails
    // later, when the network is loaded.
    const auto notANetwork = dir.write("empty.onnx", test::Proto().varint(1, 7).str());
    EXPECT_EQ(D::loadModelFile(notANetwork).error(), D::Failure::modelLoad);
}

} // namespace
} // namespace quor::ceph
