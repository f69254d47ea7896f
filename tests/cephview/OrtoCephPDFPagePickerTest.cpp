// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/OrtoCephPDFPagePicker.h"

#include "support/TempDir.h"

#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>

#include <gtest/gtest.h>

namespace quor::cephview {
namespace {

// Checks the page chooser on a real six-page PDF written here, and on a file that is no PDF. The
// combo box drives the preview, and Return or Escape ends in one of two callbacks that only
// record. Page numbers are zero-based in the code and one-based in the visible text.
std::filesystem::path sixPages(const quor::test::TempDir& dir)
{
    const auto path = dir / "scan with a long name.pdf";
    QPdfWriter writer(QString::fromStdString(path.string()));
    QPainter painter(&writer);
    for (int page = 0; page < 6; ++page) {
        // The writer starts with its first page open; a call for page 0 would add a blank one.
        if (page > 0)
            writer.newPage();
        painter.drawText(100, 100, QString::number(page + 1));
    }
    // Ending the painter finishes the document, so the file is complete when its path is returned.
    painter.end();
    return path;
}

TEST(OrtoCephPDFPagePickerTest, ChoosesAPageAndAnswersTheKeys)
{
    quor::test::TempDir dir;
    std::vector<int> opened;
    int cancelled = 0;
    OrtoCephPDFPagePicker picker({sixPages(dir), 6}, [&](int page) { opened.push_back(page); }, [&] { ++cancelled; });
    ASSERT_EQ(picker.pagePicker()->count(), 6);
    EXPECT_EQ(picker.pagePicker()->currentText(), QStringLiteral("1 из 6"));
    EXPECT_EQ(picker.pagePicker()->itemText(3), QStringLiteral("4 из 6"));
    EXPECT_EQ(picker.preview()->shownPage(), 0);
    EXPECT_FALSE(picker.preview()->image().isNull());

    picker.pagePicker()->setCurrentIndex(2);
    EXPECT_EQ(picker.preview()->shownPage(), 2);
    const int renders = picker.preview()->renderCount();
    picker.setPageIndex(2); // the same page again draws nothing anew
    EXPECT_EQ(picker.preview()->renderCount(), renders);
    QTest::keyClick(&picker, Qt::Key_Return);
    // Index 2 is the page shown as 3 of 6.
    EXPECT_EQ(opened, std::vector<int>{2});
    QTest::keyClick(&picker, Qt::Key_Escape);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(opened.size(), 1u);
}

TEST(OrtoCephPDFPagePickerTest, AFileThatIsNoPDFStaysWhite)
{
    quor::test::TempDir dir;
    const auto path = dir.write("broken.pdf", "not a pdf");
    int opened = -1;
    // The page count is passed in, not read from the file, so a broken file can still have three
    // pages to choose from.
    OrtoCephPDFPagePicker picker({path, 3}, [&](int page) { opened = page; }, [] {});
    EXPECT_TRUE(picker.preview()->image().isNull());
    EXPECT_FALSE(picker.preview()->shownPage());
    picker.setPageIndex(1);
    picker.runDefaultAction();
    // The choice does not depend on the preview: page 1 is handed over although nothing could be
    // drawn.
    EXPECT_EQ(opened, 1);
}

} // namespace
} // namespace quor::cephview
