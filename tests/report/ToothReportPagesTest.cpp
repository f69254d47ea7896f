// SPDX-License-Identifier: LicenseRef-Quor
// The tooth report's pages: how many, in which order, and what the PDF shows.
#include "ReportTestData.h"

#include "report/ReportPDF.h"
#include "report/ReportPageChrome.h"
#include "report/ToothReportPages.h"

#include <gtest/gtest.h>

namespace quor::report {
namespace {

// Builds tooth reports by hand, turns them into pages and checks the result at two depths. The
// page-count test looks at the page objects themselves, while the others render them to a PDF,
// save it and read its text back with command-line tools. Data runs from offsets through thumb,
// pageSeries and report into toothReportPages, and from there through savedPdf to a path for the
// PDF readers. Expected texts are the Russian strings a reader of the report sees.
ToothReportData::Thumb thumb(double offset)
{
    QImage image(16, 16, QImage::Format_Grayscale8);
    image.fill(128);
    return {core::Uuid::random(), offset, image, ToothReportText::offsetLabel(offset)};
}

ToothReportData::PlaneSeries pageSeries(const QString& name, std::vector<double> offsets)
{
    ToothReportData::PlaneSeries s;
    s.name = name;
    s.accent = ToothReportText::toothAccent();
    s.offsetNote = QStringLiteral("+ — к коронке, − — к верхушке корня");
    s.detail = QStringLiteral("перпендикулярно оси зуба");
    for (const double o : offsets)
        s.thumbs.push_back(thumb(o));
    return s;
}

// Offsets 1 mm apart: steps(13, -6) gives -6 ... 6, and a count of 0 gives an empty series.
std::vector<double> steps(int count, double from = 0)
{
    std::vector<double> offsets;
    for (int i = 0; i < count; ++i)
        offsets.push_back(from + i);
    return offsets;
}

ToothReportData report(std::vector<ToothReportData::PlaneSeries> planes)
{
    ToothReportData data;
    data.toothLabel = QStringLiteral("Зуб 36");
    data.patientLine = QStringLiteral("Иванова · ID 7 · 2024-03-05");
    data.paramsLine = ToothReportText::toothParams(30, 23, 11);
    data.planes = std::move(planes);
    data.methodNotes = {QStringLiteral("Первая заметка о методе.")};
    return data;
}

// Reads the printed number and total of each page. A page that is not a ReportPageChrome yields
// (0, 0), which can never equal an expected pair because numbering starts at 1.
std::vector<std::pair<int, int>> pageNumbers(const ReportPageList& pages)
{
    std::vector<std::pair<int, int>> result;
    for (const auto& page : pages) {
        const auto* chrome = dynamic_cast<const ReportPageChrome*>(page.get());
        result.emplace_back(chrome ? chrome->page() : 0, chrome ? chrome->total() : 0);
    }
    return result;
}

// Counts matches that do not overlap, since the search resumes after the end of the last one.
// `part` must not be empty, or the search would not advance.
int countOf(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// Returns an empty path both when rendering gives no bytes and when the file cannot be opened.
std::string savedPdf(const ToothReportData& data, const std::string& name)
{
    const auto bytes = ReportPDF::render(toothReportPages(data), 2.0);
    return bytes ? test::writeTemporary(*bytes, name) : std::string();
}

TEST(ToothReportPages, OneInfoPageThenTwelveSlicesAPage)
{
    struct Case {
        const char* what;
        std::vector<std::size_t> counts;
        std::size_t pages;
    };
    // The expected count is 1 information page plus, for each series, its slices divided by twelve
    // and rounded up. "mixed" is 1 + 2 + 0 + 1 = 4: series never share a page, and an empty one
    // adds none.
    const std::vector<Case> cases{{"no pageSeries", {}, 1},
                                  {"empty pageSeries", {0, 0}, 1},
                                  {"twelve", {12}, 2},
                                  {"thirteen", {13}, 3},
                                  {"mixed", {23, 0, 11}, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ToothReportData::PlaneSeries> planes;
        for (const std::size_t n : c.counts)
            planes.push_back(pageSeries(QStringLiteral("Серия"), steps(static_cast<int>(n))));
        const ReportPageList pages = toothReportPages(report(planes));
        ASSERT_EQ(pages.size(), c.pages);
        const auto numbered = pageNumbers(pages);
        for (std::size_t i = 0; i < numbered.size(); ++i)
            EXPECT_EQ(numbered[i], std::make_pair(static_cast<int>(i) + 1, static_cast<int>(c.pages)));
    }
}

TEST(ToothReportPages, ThePdfNamesTheToothTheSeriesTheirRangesAndTheCentreBadges)
{
    // Thirteen axial slices take two pages, four coronal ones take one and the empty sagittal
    // series takes none, so with the information page there are 4.
    ToothReportData data = report({pageSeries(QStringLiteral("Аксиальные срезы"), steps(13, -6)),
                                   pageSeries(QStringLiteral("Корональные срезы"), {-0.5, -0.49, 0.49, 0.5}),
                                   pageSeries(QStringLiteral("Сагиттальные срезы"), {})});
    data.clinicName = QStringLiteral("Клиника Улыбка");
    data.warnings = {{QStringLiteral("orientation-unconfirmed"), QStringLiteral("Ориентация DICOM не подтверждена."),
                      ReportData::Warning::Severity::warning}};
    QImage overview(30, 30, QImage::Format_Grayscale8);
    overview.fill(60);
    data.overview = overview;
    data.overviewFovMM = 60;
    data.overviewMarkMM = 6;
    const std::string path = savedPdf(data, "tooth-report.pdf");
    ASSERT_FALSE(path.empty());
    // qpdf's error stream is joined to its output, so the verdict is found whichever of the two
    // carries it.
    EXPECT_NE(test::run("qpdf --check '" + path + "' 2>&1").find("No syntax or stream encoding errors"),
              std::string::npos);
    EXPECT_EQ(test::pdfInfo(path, "Pages"), "4");

    const std::string info = test::pdfText(path, 1, 1);
    // The empty sagittal series has no page of its own but is still listed here with 0 slices.
    for (const char* part : {"Отчёт по зубу — Зуб 36", "Иванова · ID 7 · 2024-03-05",
                             "поперёк оси 23 срезов · вдоль оси по 11", "ВАЖНЫЕ ПРЕДУПРЕЖДЕНИЯ",
                             "ЛОКАТОР · аксиальный срез через центр зуба", "Аксиальные срезы: 13 срезов с шагом 1 мм",
                             "Сагиттальные срезы: 0 срезов с шагом 1 мм", "Первая заметка о методе.",
                             "Подпись среза — смещение", "Клиника Улыбка", "стр. 1 / 4"})
        EXPECT_NE(info.find(part), std::string::npos) << part;

    const std::string first = test::pdfText(path, 2, 2);
    EXPECT_NE(first.find("Зуб 36 · Аксиальные срезы"), std::string::npos);
    // The first twelve of -6 ... 6 end at +5. The minus is U+2212, not a hyphen, so a search for
    // "-6" would miss it.
    EXPECT_NE(first.find("\u22126 мм … +5 мм"), std::string::npos);
    EXPECT_NE(first.find("· + — к коронке"), std::string::npos);
    EXPECT_EQ(countOf(first, "центр"), 1);
    const std::string second = test::pdfText(path, 3, 3);
    EXPECT_NE(second.find("+6 мм … +6 мм"), std::string::npos); // one slice: its label on both sides
    EXPECT_NE(second.find("стр. 3 / 4"), std::string::npos);
    // The badge stands on offsets within half a millimetre, not at 0.5.
    const std::string coronal = test::pdfText(path, 4, 4);
    // -0.49 and 0.49 carry the badge, while -0.5 and 0.5 do not.
    EXPECT_EQ(countOf(coronal, "центр"), 2);
}

TEST(ToothReportPages, TheLocatorCaptionFollowsTheMark)
{
    ToothReportData data = report({});
    QImage overview(30, 30, QImage::Format_Grayscale8);
    overview.fill(60);
    data.overview = overview;
    data.overviewMarkMM = 6; // no field: caption of the tooth, no ring
    std::string text = test::pdfText(savedPdf(data, "locator-a.pdf"));
    EXPECT_NE(text.find("через центр зуба"), std::string::npos);
    // The caption depends on the mark size alone: above 0 it names the tooth centre, at 0 the
    // crosshair.
    data.overviewMarkMM = 0;
    text = test::pdfText(savedPdf(data, "locator-b.pdf"));
    EXPECT_NE(text.find("через перекрестие"), std::string::npos);
    // Without an overview image the whole locator block goes, heading included. The warnings
    // heading is absent too, because this report has none.
    data.overview.reset();
    text = test::pdfText(savedPdf(data, "locator-c.pdf"));
    EXPECT_EQ(text.find("ЛОКАТОР"), std::string::npos);
    EXPECT_EQ(text.find("ВАЖНЫЕ"), std::string::npos);
}

} // namespace
} // namespace quor::report
