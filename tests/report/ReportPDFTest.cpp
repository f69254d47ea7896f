// SPDX-License-Identifier: LicenseRef-Quor
// The PDF service: the file outside readers see, atomic saves, the panels, printing.
#include "ReportTestData.h"

#include "report/ReportPDF.h"
#include "report/ReportPages.h"

#include "support/FullDisk.h"
#include "support/TempDir.h"
#include "support/WithoutFileAccess.h"

#include <QtCore/QFile>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinter>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quor::report {
namespace {

/// A page that prints its number and fills a square of its own size.
class NumberedPage : public ReportPageView {
public:
    // The default is a full report page; the centring test passes a smaller size.
    NumberedPage(int number, QSizeF size = {kPageWidth, kPageHeight}) : m_number(number), m_size(size) {}
    QSizeF size() const override { return m_size; }
    // The point given to drawText is the left end of the baseline, not a corner of the text. The
    // centring test counts on the 40 here.
    void paint(QPainter& painter) const override
    {
        painter.setFont(reportFont(20));
        painter.drawText(QPointF(40, 60), QStringLiteral("Страница %1").arg(m_number));
    }

private:
    int m_number;
    QSizeF m_size;
};

// Numbers start at 1, so the text on a page equals its PDF page number. Zero gives an empty list.
ReportPageList numberedPages(int n)
{
    ReportPageList pages;
    for (int i = 1; i <= n; ++i)
        pages.push_back(std::make_shared<NumberedPage>(i));
    return pages;
}

// A file that cannot be opened gives an empty array, the same as an empty file, so callers compare
// with contents that are not empty.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ReportPDF, OnePagePerViewInOrderAsCheckedA4WithRealText)
{
    const auto bytes = ReportPDF::render(numberedPages(3), 2.0);
    ASSERT_TRUE(bytes);
    const std::string path = test::writeTemporary(*bytes, "three-pages.pdf");
    // The shell prints "ok" only if qpdf exits with success. Its own output is discarded, so any
    // other result, a missing qpdf included, fails the comparison.
    EXPECT_EQ(test::run("qpdf --check '" + path + "' >/dev/null 2>&1 && echo ok"), "ok\n");
    EXPECT_EQ(test::pdfInfo(path, "Pages"), "3");
    // rfind with position 0 tests for a prefix, so whatever pdfinfo prints after the size does not
    // matter.
    EXPECT_EQ(test::pdfInfo(path, "Page size").rfind("595 x 842 pts", 0), 0u) << test::pdfInfo(path, "Page size");
    // Searching each page separately checks the order of the pages, and that their words are
    // stored as text that can be extracted.
    for (int i = 1; i <= 3; ++i)
        EXPECT_NE(test::pdfText(path, i, i).find("Страница " + std::to_string(i)), std::string::npos);

    // A PDF cannot be made of no page; no caller asks for one.
    EXPECT_FALSE(ReportPDF::render({}, 2.0));
}

TEST(ReportPDF, ASmallerPageIsCentredOnItsSheet)
{
    // The margins are half of what is left of the sheet: (595 − 295) / 2 = 150 and (842 − 442) / 2
    // = 200.
    const ReportPageList pages{std::make_shared<NumberedPage>(1, QSizeF(295, 442))};
    const auto bytes = ReportPDF::render(pages, 2.0);
    ASSERT_TRUE(bytes);
    const std::string path = test::writeTemporary(*bytes, "small-page.pdf");
    // The text drawn at (40, 60) of the small page lands 150 pt right and 200 pt down.
    const std::string box = test::run("pdftotext -bbox '" + path + "' - 2>/dev/null");
    // 40 + 150 = 190. The number is left open after the point because a glyph's box may start a
    // fraction to the right of the drawing position.
    EXPECT_NE(box.find("xMin=\"190."), std::string::npos) << box;
}

TEST(ReportPDF, AFailedWriteLeavesTheOldFileAsItWas)
{
    quor::test::TempDir folder;
    const QString path = QString::fromStdString((folder.path() / "report.pdf").string());
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old report");
    }
    // An empty result means success; otherwise writeFile returns the message to show. An existing
    // file is replaced.
    EXPECT_EQ(ReportPDF::writeFile("%PDF-new", path), QString());
    EXPECT_EQ(fileBytes(path), QByteArray("%PDF-new"));

    // Without write permission on the folder no file can be created in it or renamed over the old
    // one.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0555), 0);
    // A privileged user ignores the mode bits, so the write runs with that access dropped. The
    // lambda returns its complaint as text, empty when all is well, and the test checks it
    // afterwards.
    const auto failures = quor::test::runWithoutFileAccess([&]() -> std::string {
        const QString error = ReportPDF::writeFile("%PDF-newer", path);
        // The message must go on after the prefix, so that the user is told a reason.
        if (!error.startsWith(QStringLiteral("Не удалось сохранить файл: ")) ||
            error.size() <= QStringLiteral("Не удалось сохранить файл: ").size())
            return "unexpected message: " + error.toStdString();
        return {};
    });
    ::chmod(folder.path().c_str(), 0755);
    // The permissions are restored before this early exit, so a skipped run does not leave a
    // read-only folder behind.
    if (!failures)
        GTEST_SKIP() << "cannot drop file access here";
    EXPECT_EQ(*failures, "");
    EXPECT_EQ(fileBytes(path), QByteArray("%PDF-new"));
}

// Replaces the panels that ReportPDF uses with ones that record their calls and answer from the
// fields below. The lambdas hold `this`, so the recorder must stay where it is while they are
// installed. Fresh fields act as a user who cancels everything.
struct PanelsRecorder {
    PanelsRecorder()
    {
        ReportPDF::Panels panels;
        panels.chooseSavePath = [this](QWidget*, const QString& title, const QString& proposed) {
            titles.append(title);
            proposals.append(proposed);
            return answer;
        };
        panels.alert = [this](QWidget*, const QString& message) { alerts.append(message); };
        // An empty printTo stands for a cancelled dialog. Otherwise the printer is set up as if
        // the user had chosen to print to a PDF file.
        panels.printDialog = [this](QPrinter& printer, QWidget*) {
            if (printTo.isEmpty())
                return false;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printTo);
            return true;
        };
        ReportPDF::setPanels(panels);
    }
    // Puts the default panels back, since the installed ones point into this object.
    ~PanelsRecorder() { ReportPDF::setPanels(ReportPDF::defaultPanels()); }
    QString answer;
    QString printTo;
    QStringList titles;
    QStringList proposals;
    QStringList alerts;
};

TEST(ReportPDF, SaveProposesTheNameAndWritesOnlyWhenConfirmed)
{
    quor::test::TempDir folder;
    PanelsRecorder panels;
    // `answer` is still empty, so this call and the next one are cancelled after the name has been
    // proposed.
    ReportPDF::save(numberedPages(2), QStringLiteral("Отчёт_1"), nullptr);
    ReportPDF::save(numberedPages(2), QStringLiteral("Отчёт_2.pdf"), nullptr);
    EXPECT_EQ(panels.titles, QStringList(2, QStringLiteral("Сохранить отчёт")));
    // The ending is added without looking at the name, hence the doubled ".pdf.pdf".
    EXPECT_EQ(panels.proposals, (QStringList{QStringLiteral("Отчёт_1.pdf"), QStringLiteral("Отчёт_2.pdf.pdf")}));
    EXPECT_TRUE(panels.alerts.isEmpty()); // cancelling says nothing
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

    panels.answer = QString::fromStdString((folder.path() / "chosen.pdf").string());
    ReportPDF::save(numberedPages(2), QStringLiteral("Отчёт"), nullptr);
    EXPECT_TRUE(panels.alerts.isEmpty());
    EXPECT_EQ(test::pdfInfo(panels.answer.toStdString(), "Pages"), "2");

    // The save panel on Linux keeps a typed name as it is; the report still ends in ".pdf".
    panels.answer = QString::fromStdString((folder.path() / "Иванов 12.05.2026").string());
    // The dots of the date make "2026" look like a file extension; the ending must be appended to
    // it, not put in its place.
    ReportPDF::save(numberedPages(1), QStringLiteral("Отчёт"), nullptr);
    EXPECT_TRUE(panels.alerts.isEmpty());
    EXPECT_EQ(test::pdfInfo((folder.path() / "Иванов 12.05.2026.pdf").string(), "Pages"), "1");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "Иванов 12.05.2026"));

    // The folder "missing" is never created, so the write fails and must raise exactly one alert.
    panels.answer = QString::fromStdString((folder.path() / "missing" / "chosen.pdf").string());
    ReportPDF::save(numberedPages(1), QStringLiteral("Отчёт"), nullptr);
    ASSERT_EQ(panels.alerts.size(), 1);
    EXPECT_TRUE(panels.alerts[0].startsWith(QStringLiteral("Не удалось сохранить файл: "))) << panels.alerts[0].toStdString();
}

TEST(ReportPDF, PrintingDrawsEveryPageScaledDownNeverUp)
{
    // The scale is the smaller of the width and height ratios, capped at 1. Here both exceed 1
    // (700 / 595 and 900 / 842), so the page keeps its size.
    EXPECT_DOUBLE_EQ(ReportPDF::fitScale({595, 842}, {700, 900}), 1.0);
    EXPECT_DOUBLE_EQ(ReportPDF::fitScale({595, 842}, {595 / 2.0, 842}), 0.5);
    EXPECT_DOUBLE_EQ(ReportPDF::fitScale({595, 842}, {595, 421}), 0.5);

    quor::test::TempDir folder;
    PanelsRecorder panels;
    ReportPDF::print(numberedPages(3), nullptr); // the dialog cancelled: nothing
    EXPECT_TRUE(panels.alerts.isEmpty());
    // The dialog would still cancel, yet the alert is expected: an empty report is an error of its
    // own.
    ReportPDF::print({}, nullptr);
    EXPECT_EQ(panels.alerts, QStringList{QStringLiteral("Не удалось сформировать PDF для печати")});

    panels.alerts.clear();
    panels.printTo = QString::fromStdString((folder.path() / "printed.pdf").string());
    ReportPDF::print(numberedPages(3), nullptr);
    EXPECT_TRUE(panels.alerts.isEmpty());
    const std::string printed = panels.printTo.toStdString();
    EXPECT_EQ(test::pdfInfo(printed, "Pages"), "3");
    EXPECT_NE(test::pdfText(printed, 3, 3).find("Страница 3"), std::string::npos);
}

TEST(ReportPDF, PrintingToAFileIsSavedWholeOrNotAtAllAndAFailureIsTold)
{
    quor::test::TempDir folder;
    PanelsRecorder panels;
    const QString old = QString::fromStdString(folder.write("Печать/отчёт.pdf", "old print").string());
    panels.printTo = old;
    {
        // The pages are far larger than the disk allows: Qt's own file printer left the
        // first 4 KiB of them under the name and said nothing.
        quor::test::FullDisk disk(4096);
        // If the limit were not in force the print would succeed and the test would prove nothing.
        // The limit ends with this block, before the files are read back.
        ASSERT_TRUE(disk.isSet());
        ReportPDF::print(numberedPages(3), nullptr);
    }
    EXPECT_EQ(panels.alerts, QStringList{QStringLiteral("Не удалось сохранить файл: файл слишком велик для этого диска")});
    // The failed print must leave the earlier file whole, not cut short or removed.
    EXPECT_EQ(fileBytes(old), QByteArray("old print"));

    panels.alerts.clear();
    // This path uses the existing PDF as if it were a folder, so no file can be created there.
    panels.printTo = QString::fromStdString((folder / "Печать" / "отчёт.pdf" / "в файл.pdf").string());
    ReportPDF::print(numberedPages(1), nullptr);
    EXPECT_EQ(panels.alerts, QStringList{QStringLiteral(
                                 "Не удалось сохранить файл: на месте файла уже есть другой файл, папка или ссылка")});

    panels.alerts.clear();
    panels.printTo = old;
    // The same name as in the first attempt, now without the limit: the old print is replaced by a
    // whole two-page file.
    ReportPDF::print(numberedPages(2), nullptr);
    EXPECT_TRUE(panels.alerts.isEmpty());
    EXPECT_EQ(test::pdfInfo(old.toStdString(), "Pages"), "2");
    EXPECT_NE(test::pdfInfo(old.toStdString(), "Page size").find("(A4)"), std::string::npos);
}

} // namespace
} // namespace quor::report
