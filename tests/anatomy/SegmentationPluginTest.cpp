// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/SegmentationPlugin.h"

#include "AnatomyFixtures.h"
#include "platform/AppPaths.h"
#include "support/TempDir.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>

namespace quor::anatomy {
namespace {

namespace fs = std::filesystem;

// Runs the segmentation network through its shared-library plugin, then offers plugins and model
// files that cannot be used. The first test predicts twice with one model, so scores left over
// from the earlier run would show. The second takes a table of unusable plugins and matches each
// refusal with the newest line of the log, which is read afresh after every load.
std::string anatomyLogText()
{
    return quor::test::TempDir::read(platform::AppPaths::applicationSupportFolder() / "anatomy.log");
}

/// The channel with the highest score of cell 0.
int winner(std::span<const float> scores, int channels)
{
    // Scores lie channel after channel, so channel c holds cell 0 at c * kCells. The strict
    // comparison leaves a tie with the lower channel.
    int best = 0;
    for (int c = 1; c < channels; ++c)
        if (scores[static_cast<std::size_t>(c) * SegmentationModel::kCells] >
            scores[static_cast<std::size_t>(best) * SegmentationModel::kCells])
            best = c;
    return best;
}

TEST(SegmentationPluginTest, BuildFolderPluginRunsTheNetwork)
{
    const fs::path plugin = segmentationPluginPath();
    EXPECT_EQ(plugin.filename(), "quor_segmentation_onnx.so");
    EXPECT_EQ(plugin.parent_path().filename(), "quor");
    const std::unique_ptr<SegmentationModel> model = loadOnnxSegmentationModel(test::standInModelPath(), plugin);
    ASSERT_TRUE(model);

    // The stand-in answers class round(83 x) of the middle slice and part round(5 y) of the next.
    std::vector<float> slices(3 * SegmentationModel::kCells, 0.0F);
    // The middle slice asks for class 17 (83 * 17 / 83) and the next one for part 3 (5 * 3 / 5);
    // the first slice stays 0.
    std::fill_n(slices.begin() + SegmentationModel::kCells, SegmentationModel::kCells, 17.0F / 83.0F);
    std::fill_n(slices.begin() + 2 * SegmentationModel::kCells, SegmentationModel::kCells, 3.0F / 5.0F);
    const std::optional<SegmentationScores> scores = model->predict(slices);
    ASSERT_TRUE(scores);
    // The sizes come first because winner indexes up to the last channel without a check.
    ASSERT_EQ(scores->probs.size(), SegmentationModel::kClasses * SegmentationModel::kCells);
    ASSERT_EQ(scores->parts.size(), SegmentationModel::kParts * SegmentationModel::kCells);
    EXPECT_EQ(winner(scores->probs, SegmentationModel::kClasses), 17);
    EXPECT_EQ(winner(scores->parts, SegmentationModel::kParts), 3);
    // The next run's scores are its own, not the last run's left in place.
    std::fill_n(slices.begin() + SegmentationModel::kCells, SegmentationModel::kCells, 40.0F / 83.0F);
    const std::optional<SegmentationScores> next = model->predict(slices);
    ASSERT_TRUE(next);
    EXPECT_EQ(winner(next->probs, SegmentationModel::kClasses), 40);
    // Only the middle slice changed, so the class moves to 40 while the part stays 3.
    EXPECT_EQ(winner(next->parts, SegmentationModel::kParts), 3);
    // Ten values are not three full slices, and predict answers with no scores.
    EXPECT_FALSE(model->predict(std::span(slices).first(10)));

    // A model file that does not load is no model, through the same opened plugin.
    quor::test::TempDir dir;
    EXPECT_FALSE(loadOnnxSegmentationModel(dir.write("broken.onnx", "not a network"), plugin));
    EXPECT_FALSE(loadOnnxSegmentationModel(dir / "missing.onnx", plugin));
}

TEST(SegmentationPluginTest, UnusablePluginLeavesTheModelUnloadedWithALogLine)
{
    const fs::path real = segmentationPluginPath();
    Dl_info zlibInfo{};
    // dladdr names the file that zlibVersion was loaded from: a real library that opens but lacks
    // the plugin's entry point.
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&zlibVersion), &zlibInfo), 0);

    quor::test::TempDir dir;
    const fs::path garbage = dir.write("garbage/quor_segmentation_onnx.so", "not a shared library");
    const fs::path noEntry = dir / "no-entry" / "quor_segmentation_onnx.so";
    fs::create_directories(noEntry.parent_path());
    fs::copy_file(zlibInfo.dli_fname, noEntry);
    const fs::path writable = dir / "writable" / "quor_segmentation_onnx.so";
    fs::create_directories(writable.parent_path());
    fs::copy_file(real, writable);
    // Adds one bit to the file alone; its folder keeps the mode it was created with, so the file
    // is the reason for the refusal.
    fs::permissions(writable, fs::perms::others_write, fs::perm_options::add);
    const fs::path openFolder = dir / "open-folder" / "quor_segmentation_onnx.so";
    fs::create_directories(openFolder.parent_path());
    fs::copy_file(real, openFolder);
    // The reverse case: the folder is open to everyone, while the copied file keeps the
    // permissions of the real plugin.
    fs::permissions(openFolder.parent_path(), fs::perms::all);

    const struct {
        fs::path plugin;
        const char* logged;
    } cases[] = {
        {dir / "missing" / "quor_segmentation_onnx.so", "не найден — модель не загружена"},
        {garbage, "не открылся — модель не загружена"},
        {noEntry, "нет точки входа — модель не загружена"},
        {writable, "отклонён: доступен для записи другим пользователям"},
        {openFolder, "отклонён: его папка доступна для записи другим пользователям"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.plugin.string());
        // The model file is the one that loads in the test above, so a null result comes from the
        // plugin.
        EXPECT_FALSE(loadOnnxSegmentationModel(test::standInModelPath(), item.plugin));
        const std::string log = anatomyLogText();
        // The log grows from case to case, so only its last line belongs to this one. Searching
        // from size - 2 skips the final line break; if there is no earlier one, npos + 1 wraps to
        // 0 and the whole text is taken.
        const std::string lastLine = log.substr(log.rfind('\n', log.size() - 2) + 1);
        EXPECT_NE(lastLine.find("[Seg] "), std::string::npos);
        EXPECT_NE(lastLine.find(item.logged), std::string::npos) << lastLine;
        // Names only: the log never carries a folder.
        EXPECT_EQ(lastLine.find(dir.path().string()), std::string::npos);
    }
}

} // namespace
} // namespace quor::anatomy
