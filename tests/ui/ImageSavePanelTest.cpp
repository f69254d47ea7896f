// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/ImageSavePanel.h"

#include "support/TempDir.h"
#include "support/WithoutFileAccess.h"

#include <QtCore/QFile>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quor::ui {
namespace {

// Feeds plain white images of known size to stampCaption and writeImage, then checks the resulting
// pixels or file bytes. White input makes each darkened pixel the work of the stamp. The file
// checks read back through fileBytes, and the last one makes the folder read-only to see that a
// failed save leaves the old file alone.
QImage white(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

TEST(StampCaption, APlateInTheTopRightCornerAndNothingElseChanges)
{
    // 1000 x 500: margin 6, so the plate ends 6 pixels in from the right and the top.
    const QImage stamped = stampCaption(white(1000, 500), QString::fromUtf8(kExportCaption));
    // The size is asserted first because the fixed coordinates below are valid only in a 1000 x
    // 500 picture.
    ASSERT_EQ(stamped.size(), QSize(1000, 500));
    // The plate ends at x = 994, so 985 lies 9 pixels inside it.
    EXPECT_LT(qGray(stamped.pixel(985, 12)), 160) << "inside the plate, near its corner";
    EXPECT_EQ(qGray(stamped.pixel(996, 12)), 255) << "the margin to the right";
    EXPECT_EQ(qGray(stamped.pixel(985, 3)), 255) << "the margin above";
    EXPECT_EQ(qGray(stamped.pixel(20, 250)), 255) << "the picture itself";
    EXPECT_EQ(qGray(stamped.pixel(985, 100)), 255) << "below the plate";
    // The plate's text: bright pixels inside the dark plate.
    int bright = 0;
    // The scan stops at the margin, x = 994. The limit below 255 leaves out untouched white, and
    // the one above 200 leaves out the plate.
    for (int x = 600; x < 994; ++x)
        for (int y = 8; y < 30; ++y)
            if (qGray(stamped.pixel(x, y)) > 200 && qGray(stamped.pixel(x, y)) < 255)
                ++bright;
    EXPECT_GT(bright, 20);
}

TEST(StampCaption, LargerPicturesGetALargerPlateAndEmptyOnesNone)
{
    const QImage small = stampCaption(white(1000, 500), QStringLiteral("Quor"));
    const QImage large = stampCaption(white(3000, 2000), QStringLiteral("Quor"));
    // Margin 20 on the large one: 6 pixels in is still picture.
    EXPECT_EQ(qGray(large.pixel(2990, 10)), 255);
    // x = 2975 is 25 pixels from the right edge, 5 past the margin of 20.
    EXPECT_LT(qGray(large.pixel(2975, 30)), 160);
    // Counts dark pixels in one row: y = 15 for a height of 500, y = 30 for 2000. Bright text
    // pixels are not counted, so the result suits a comparison, not an exact width.
    const auto plateWidth = [](const QImage& image) {
        int width = 0;
        for (int x = image.width() - 1; x >= 0; --x)
            if (qGray(image.pixel(x, image.height() / 100 + 10)) < 160)
                ++width;
        return width;
    };
    EXPECT_GT(plateWidth(large), 2 * plateWidth(small));
    EXPECT_TRUE(stampCaption(QImage(), QStringLiteral("Quor")).isNull());
}

QByteArray fileBytes(const std::filesystem::path& path)
{
    QFile file(QString::fromStdString(path.string()));
    // A file that cannot be opened reads as empty, so the signature checks fail instead of
    // crashing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(WriteImage, PicksTheFormatByExtensionAndNeverHalfReplacesAFile)
{
    quor::test::TempDir folder;
    const auto path = [&](const char* name) { return QString::fromStdString((folder.path() / name).string()); };
    EXPECT_EQ(writeImage(white(40, 30), path("a.JPG")), QString());
    // FF D8 opens a JPEG file; the capital extension must still select that format.
    EXPECT_TRUE(fileBytes(folder.path() / "a.JPG").startsWith("\xFF\xD8"));
    EXPECT_EQ(writeImage(white(40, 30), path("b.tiff")), QString());
    // An extension other than JPEG's, here tiff, gets PNG content under the name it was given.
    EXPECT_TRUE(fileBytes(folder.path() / "b.tiff").startsWith("\x89PNG"));
    EXPECT_EQ(writeImage(QImage(), path("c.png")), QStringLiteral("Не удалось закодировать изображение"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "c.png"));

    const QByteArray old = fileBytes(folder.path() / "a.JPG");
    // The folder loses write permission while a.JPG keeps its own, so a save written straight into
    // the old file would still succeed and be reported as unexpected.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0555), 0);
    const auto failures = test::runWithoutFileAccess([&]() -> std::string {
        const QString error = writeImage(white(80, 60), path("a.JPG"));
        return error.startsWith(QStringLiteral("Не удалось сохранить файл: ")) ? std::string()
                                                                              : "unexpected: " + error.toStdString();
    });
    ::chmod(folder.path().c_str(), 0755);
    // Permissions are restored before this early exit, so no path leaves the folder read-only.
    if (!failures)
        GTEST_SKIP() << "cannot drop file access here";
    EXPECT_EQ(*failures, "");
    // The refused picture is 80 x 60, not 40 x 30, so a replacement would show in the bytes.
    EXPECT_EQ(fileBytes(folder.path() / "a.JPG"), old);
}

} // namespace
} // namespace quor::ui
