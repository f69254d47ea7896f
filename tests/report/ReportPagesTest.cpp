// SPDX-License-Identifier: LicenseRef-Quor
// The study report's pages: which exist, how long parts carry over, what the PDF shows.
#include "ReportTestData.h"

#include "report/ReportBlocks.h"
#include "report/ReportPDF.h"
#include "report/ReportPageChrome.h"
#include "report/ReportPages.h"

#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include <cctype>

namespace quor::report {
namespace {

using test::pdfText;
using test::sampleReport;

// Collects the page number and total that each page carries. A page that is not a ReportPageChrome
// gives 0 and 0, which matches no expected pair, so it fails the comparison instead of being
// passed over.
std::vector<std::pair<int, int>> numbers(const ReportPageList& pages)
{
    std::vector<std::pair<int, int>> result;
    for (const auto& page : pages) {
        const auto* chrome = dynamic_cast<const ReportPageChrome*>(page.get());
        result.emplace_back(chrome ? chrome->page() : 0, chrome ? chrome->total() : 0);
    }
    return result;
}

// Renders the report and returns the path of the written file, or an empty string if rendering
// failed.
std::string savedPdf(const ReportData& data, const std::string& name)
{
    const auto bytes = ReportPDF::render(reportPages(data), 2.0);
    return bytes ? test::writeTemporary(*bytes, name) : std::string();
}

/// Occurrences of `part` not followed by a digit ("Имп-1" does not count "Имп-12").
int count(const std::string& text, const std::string& part)
{
    // For "Имп-1" in "Имп-1, Имп-12" the result is 1: the second match is followed by the digit 2.
    // The search resumes behind each match, so `part` must not be empty.
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        // The byte at `end` may belong to a Cyrillic letter and be negative as a plain char, which
        // isdigit does not accept; hence the cast to unsigned char below.
        const std::size_t end = at + part.size();
        if (end >= text.size() || !std::isdigit(static_cast<unsigned char>(text[end])))
            ++n;
    }
    return n;
}

TEST(ReportPages, ExistWhenTheirDataDoes)
{
    struct Case {
        const char* name;
        ReportData data;
        std::size_t pages;
    };
    ReportData airwayOnly = sampleReport(0);
    // Only the airway is filled in, to show that it is enough by itself to bring in the findings
    // page.
    airwayOnly.airway = ReportData::AirwayRow{QStringLiteral("12.3 см³"), QStringLiteral("87 мм²"),
                                              QStringLiteral("53 мм"), QString(), std::nullopt};
    // Cover and notes make two pages. Teeth add one page per 26 begun, so 27 need two and 53 need
    // three. Findings add one here: 30 teeth with findings give 2 + 2 + 1 = 5.
    const Case cases[] = {
        {"nothing: cover and notes", sampleReport(0), 2},
        {"airway alone adds the findings", airwayOnly, 3},
        {"26 teeth on one page", sampleReport(26), 3},
        {"27 teeth on two", sampleReport(27), 4},
        {"53 teeth on three", sampleReport(53), 5},
        {"30 teeth and findings", sampleReport(30, 0, true), 5},
    };
    for (const Case& c : cases) {
        const auto pages = reportPages(c.data);
        // Stops at a wrong count, before single page numbers are compared with it.
        ASSERT_EQ(pages.size(), c.pages) << c.name;
        for (std::size_t i = 0; i < pages.size(); ++i)
            EXPECT_EQ(numbers(pages)[i], std::pair(static_cast<int>(i + 1), static_cast<int>(c.pages))) << c.name;
    }
}

TEST(ReportPages, TheFileCarriesTitlesPageNumbersAndTheToothRuns)
{
    // One tooth more than a page holds: cover, two tooth pages and notes make four.
    const std::string path = savedPdf(sampleReport(27), "report-teeth.pdf");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(test::pdfInfo(path, "Pages"), "4");
    const std::string cover = pdfText(path, 1, 1);
    EXPECT_NE(cover.find("Отчёт по КЛКТ-исследованию"), std::string::npos);
    EXPECT_NE(cover.find("Конусно-лучевая компьютерная томография"), std::string::npos);
    EXPECT_NE(cover.find("Иванова Анна"), std::string::npos);
    EXPECT_NE(cover.find("стр. 1 / 4"), std::string::npos);
    // The "1/2" counts the pieces of the tooth table, apart from the "стр." number, which counts
    // the pages of the whole report.
    EXPECT_NE(pdfText(path, 2, 2).find("Нумерация зубов (FDI) · 1/2"), std::string::npos);
    const std::string second = pdfText(path, 3, 3);
    EXPECT_NE(second.find("Нумерация зубов (FDI) · 2/2"), std::string::npos);
    EXPECT_NE(second.find("37"), std::string::npos); // the 27th tooth
    const std::string notes = pdfText(path, 4, 4);
    EXPECT_NE(notes.find("Примечания"), std::string::npos);
    EXPECT_NE(notes.find("стр. 4 / 4"), std::string::npos);

    ReportData named = sampleReport(0);
    named.clinicName = QStringLiteral("Клиника «Улыбка»");
    const std::string clinic = pdfText(savedPdf(named, "report-clinic.pdf"));
    EXPECT_NE(clinic.find("Клиника «Улыбка»"), std::string::npos);
    // The clinic's name replaces the default title, so the latter must not turn up anywhere in the
    // file.
    EXPECT_EQ(clinic.find("Отчёт по КЛКТ-исследованию"), std::string::npos);
}

TEST(ReportPages, LatinWordsComeBackAsTypedWithoutLigatureGlyphs)
{
    // Clinics and notes mix in Latin: the face's "fi", "ffi" and "fl" ligatures came back
    // from the file as single characters (U+FB01...), so "Office" was not found in it.
    ReportData data = sampleReport(0);
    data.clinicName = QStringLiteral("Dental Office Profi");
    // "affine" holds "ffi", "fluoride" holds "fl" and "file" holds "fi", so each of these
    // ligatures would have a chance to form.
    data.notes = QStringLiteral("Flap, fluoride, affine fit; ёмкость «file»");
    const std::string text = pdfText(savedPdf(data, "report-latin.pdf"));
    for (const char* typed : {"Dental Office Profi", "Flap, fluoride, affine fit; ёмкость «file»"})
        EXPECT_NE(text.find(typed), std::string::npos) << typed;
    // These two bytes begin the UTF-8 form of U+FB00 to U+FB3F, the range that holds the Latin
    // ligatures.
    EXPECT_EQ(text.find("\xEF\xAC"), std::string::npos) << "a ligature character in: " << text.substr(0, 200);
}

TEST(ReportPages, ManyImplantsContinueOnFurtherPagesWithEveryRow)
{
    const ReportData data = sampleReport(0, 40);
    const auto pages = reportPages(data);
    // Without teeth, a table that fits would give three pages: cover, findings and notes. A fourth
    // proves that it was split.
    ASSERT_GT(pages.size(), 3u); // the implant table needs more than one findings page
    const std::string path = savedPdf(data, "report-implants.pdf");
    const std::string text = pdfText(path);
    // Exactly one match for each number means that no row is lost at a page break or printed on
    // both sides of it.
    for (int i = 1; i <= 40; ++i)
        EXPECT_EQ(count(text, "Имп-" + std::to_string(i)), 1) << i;
    // The header line repeats on every page the table covers.
    // The header repeats on every findings page; the footnote names the column once more.
    EXPECT_EQ(count(text, "Окружение модели"), static_cast<int>(pages.size()) - 2 + 1);
    const int total = static_cast<int>(pages.size());
    for (int i = 1; i <= total; ++i)
        EXPECT_NE(pdfText(path, i, i).find("стр. " + std::to_string(i) + " / " + std::to_string(total)),
                  std::string::npos);
}

TEST(ReportPages, ALongNoteContinuesAndTheSignatureEndsIt)
{
    ReportData data = sampleReport(0);
    QStringList lines;
    // Numbered lines make a lost or repeated line at a page break show up by its number.
    for (int i = 1; i <= 120; ++i)
        lines.append(QStringLiteral("Строка %1").arg(i));
    data.notes = lines.join(QLatin1Char('\n'));
    data.doctorName = QStringLiteral("Петров П. П.");
    const auto pages = reportPages(data);
    ASSERT_GE(pages.size(), 3u);
    const std::string path = savedPdf(data, "report-notes.pdf");
    const std::string text = pdfText(path);
    for (int i = 1; i <= 120; ++i)
        EXPECT_EQ(count(text, "Строка " + std::to_string(i)), 1) << i;
    const int last = static_cast<int>(pages.size());
    EXPECT_NE(pdfText(path, last, last).find("Петров П. П."), std::string::npos);
    // The page before the last must not be signed: the name belongs at the end of the note, not on
    // every page it covers.
    EXPECT_EQ(pdfText(path, last - 1, last - 1).find("Петров П. П."), std::string::npos);
}

TEST(ReportPages, TablesSplitBetweenRowsAndEveryPieceFits)
{
    std::vector<BlockPtr> rows;
    // The two numbers are the columns' shares of the width and add up to 1; the table below is
    // given the same shares so that header and rows line up.
    for (int i = 0; i < 60; ++i)
        rows.push_back(reportRow({QString::number(i), QStringLiteral("строка")}, {0.3, 0.7}));
    // The heading's flag is set and the table's is not. The last check of this test relies on it:
    // heading and first rows must share the first page.
    const std::vector<FlowItem> flow{{sectionTitle(QStringLiteral("Таблица")), true},
                                     {std::make_shared<ReportTable>(QStringList{QStringLiteral("A"),
                                                                                QStringLiteral("B")},
                                                                    std::vector<double>{0.3, 0.7}, rows)}};
    const double width = ReportPageChrome::kContentWidth;
    const double room = 300;
    const auto pages = paginate(flow, 18, width, room);
    // Three pages or more, so that at least one piece has a break both before and after it.
    ASSERT_GT(pages.size(), 2u);
    std::size_t placed = 0;
    // Each page is taken to be a VStack. The static casts do not check this, so a change in what
    // paginate returns must be followed here.
    for (const BlockPtr& page : pages) {
        EXPECT_LE(page->height(width), room);
        for (const BlockPtr& child : std::static_pointer_cast<const VStack>(page)->children())
            if (const auto table = std::dynamic_pointer_cast<const ReportTable>(child)) {
                // A piece with no rows would print a header with nothing under it.
                EXPECT_FALSE(table->rows().empty());
                placed += table->rows().size();
            }
    }
    // The pieces together hold as many rows as went in, 60, so none was dropped or doubled at a
    // break.
    EXPECT_EQ(placed, rows.size());
    // The heading stays with the table's first rows.
    EXPECT_EQ(std::static_pointer_cast<const VStack>(pages.front())->children().size(), 2u);
}

TEST(ReportPageChrome, DatesAreRussianAndTheTitleFallsBack)
{
    const QDateTime date(QDate(2024, 3, 5), QTime(14, 7));
    // The month stands in the genitive, "марта", and the day has no leading zero, while hours and
    // minutes take two digits.
    EXPECT_EQ(ReportPageChrome::dateText(date), QStringLiteral("5 марта 2024, 14:07"));
    EXPECT_EQ(ReportPageChrome::pageText(3, 5), QStringLiteral("стр. 3 / 5"));
    EXPECT_EQ(ReportPageChrome::title(QString()), QStringLiteral("Отчёт по КЛКТ-исследованию"));
    EXPECT_EQ(ReportPageChrome::title(QStringLiteral("Клиника")), QStringLiteral("Клиника"));
    // Only a lower bound, which leaves room for small changes to the header and footer.
    EXPECT_GT(ReportPageChrome::contentHeight(QString()), 600.0);
}

} // namespace
} // namespace quor::report
