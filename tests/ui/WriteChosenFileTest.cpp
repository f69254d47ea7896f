// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/ImageSavePanel.h"

#include "support/FullDisk.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quor::ui {
namespace {

// The tests write chosen files into temporary folders and check the returned message, the target's
// content and the folder listing together. An empty message means success; otherwise it is a
// Russian reason. The failure cases run one shared sequence: prepare the folder, record its state,
// attempt the write, then compare with the record.
QString savedPath(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

std::vector<std::string> namesInFolder(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted to make listings
    // comparable.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WriteChosenFile, WritesIntoACyrillicFolderWithSpacesAndReplacesAnOldFileWhole)
{
    quor::test::TempDir folder;
    // The old content is longer than the new, so writing over it without truncation would leave a
    // visible tail.
    const auto target = folder.write("Отчёты клиники/Иванов «тест».pdf", "old report, longer than the new one");
    EXPECT_EQ(writeChosenFile(savedPath(target), "%PDF-new"), QString());
    EXPECT_EQ(quor::test::TempDir::read(target), "%PDF-new");
    EXPECT_EQ(namesInFolder(target.parent_path()), std::vector<std::string>{"Иванов «тест».pdf"});
}

TEST(WriteChosenFile, TheReasonOfAFailureIsRussianAndNoHalfFileIsLeftAndTheOldOneStaysAsItWas)
{
    struct Case {
        const char* what;
        std::function<std::filesystem::path(const quor::test::TempDir&)> target; // prepares the folder
        bool fullDisk;
        const char* reason;
        // Both sizes used with the full disk exceed its 4096 limit: 65536 by default and 6000 for
        // the small file.
        qsizetype size = 64 * 1024;
    };
    const Case cases[] = {
        {"a file stands where the folder should be",
         [](const quor::test::TempDir& f) { return f.write("Отчёты", "not a folder") / "отчёт.pdf"; }, false,
         "на месте файла уже есть другой файл, папка или ссылка"},
        {"the folder is gone", [](const quor::test::TempDir& f) { return f / "нет такой папки" / "отчёт.pdf"; }, false,
         "файл или папка не найдены"},
        // 200 Cyrillic letters are 400 bytes: the panel takes the name, the file system does not.
        {"a name too long for the file system",
         [](const quor::test::TempDir& f) {
             std::string name;
             for (int i = 0; i < 200; ++i)
                 name += "ё";
             return f / (name + ".pdf");
         },
         false, "слишком длинное имя файла"},
        {"the disk fills up during the write", [](const quor::test::TempDir& f) { return f.write("отчёт.pdf", "old"); }, true,
         "файл слишком велик для этого диска"},
        // A small file: a buffered writer meets the full disk only when it flushes.
        {"the disk fills up under a small file", [](const quor::test::TempDir& f) { return f.write("снимок.png", "old"); },
         true, "файл слишком велик для этого диска", 6000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        quor::test::TempDir folder;
        // Preparing the target may create files, so this must run before the state is recorded.
        const std::filesystem::path target = c.target(folder);
        std::error_code unreadable; // a name too long cannot even be looked up
        // The overload with an error code returns false where the other would throw, so an
        // over-long name simply counts as not existing.
        const bool existed = std::filesystem::is_regular_file(target, unreadable);
        const std::string before = existed ? quor::test::TempDir::read(target) : std::string();
        const auto listedBefore = namesInFolder(folder.path());
        const QByteArray big(c.size, 'x');
        QString error;
        if (c.fullDisk) {
            // The limit object lives only in this block, so the checks below read the folder after
            // it is gone.
            quor::test::FullDisk disk(4096);
            ASSERT_TRUE(disk.isSet());
            error = writeChosenFile(savedPath(target), big);
        } else {
            error = writeChosenFile(savedPath(target), big);
        }
        EXPECT_EQ(error, QString::fromUtf8(c.reason));
        // A failed write must neither create the target nor remove one that was there.
        EXPECT_EQ(std::filesystem::is_regular_file(target, unreadable), existed);
        if (existed) {
            EXPECT_EQ(quor::test::TempDir::read(target), before);
        }
        EXPECT_EQ(namesInFolder(folder.path()), listedBefore) << "a temporary file was left behind";
    }
}

} // namespace
} // namespace quor::ui
