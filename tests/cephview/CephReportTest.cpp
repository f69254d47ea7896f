// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/CephReport.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <cstdio>
#include <memory>

namespace quor::cephview {
namespace {

// Tests the ceph report on two levels: value styles, dates and picture placement through direct
// calls, and whole PDFs by writing them to a temporary folder and reading them back with pdfinfo
// and pdftotext. The rows come from one builder whose defaults, a norm of 82 with an SD of 3.5,
// decide the expected colours. The helpers that run the tools return empty text or -1 when a tool
// gives nothing, so both PDF tests fail, rather than skip, on a machine without them.
ceph::CephMetric metric(std::string id, std::string group, std::string unit, std::optional<double> value,
                        std::optional<double> norm = 82, double sd = 3.5)
{
    ceph::CephMetric m;
    m.id = std::move(id);
    m.group = std::move(group);
    m.name = "Положение верхней челюсти";
    m.unit = std::move(unit);
    m.value = value;
    m.norm = norm;
    m.sd = sd;
    return m;
}

int pages(const std::filesystem::path& file);

// Collects standard output only and drops the exit status, so a failed command looks like one that
// printed little or nothing.
std::string run(const std::string& command)
{
    std::string out;
    // The deleter closes the pipe on the way out. If popen fails the pointer is null, the deleter
    // is not called and the loop below does not start.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::array<char, 4096> buffer{};
    // A line longer than 4095 characters arrives in pieces, which the appending joins again.
    while (pipe && fgets(buffer.data(), static_cast<int>(buffer.size()), pipe.get()))
        out += buffer.data();
    return out;
}

int pages(const std::filesystem::path& file)
{
    std::smatch match;
    // Kept in a named variable because the match holds iterators into this string and is read
    // after the search.
    const std::string info = run("pdfinfo " + file.string());
    return std::regex_search(info, match, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(match[1]) : -1;
}

TEST(CephReportTest, ValueCellsAndDates)
{
    struct Case {
        const char* unit;
        double value;
        const char* text;
        QColor colour;
        bool semibold;
    };
    const QColor orange = QColor::fromRgbF(0.72f, 0.48f, 0.0f), red = QColor::fromRgbF(0.75f, 0.1f, 0.1f);
    // With norm 82 and SD 3.5, 80 is 0.57 SD away and stays black, 78 is 1.14 SD away and turns
    // orange, and 74 is 2.29 SD away and turns red. 89 lies exactly 2 SD above and is still
    // orange. Millimetres carry a plus sign, degrees do not, and -1.04 rounds to one decimal.
    const Case cases[] = {
        {"мм", 2.0, "+2.0 мм", Qt::black, false}, {"мм", -1.04, "-1.0 мм", Qt::black, false},
        {"°", 81.26, "81.3 °", Qt::black, false}, {"°", 80, "80.0 °", Qt::black, false},
        {"°", 78, "78.0 °", orange, true},        {"°", 74, "74.0 °", red, true},
        {"°", 89, "89.0 °", orange, true},
    };
    for (const Case& c : cases) {
        ceph::CephMetric m = metric("SNA", "Steiner", c.unit, c.value);
        // Norm 0 with SD 4 puts 2.0 and -1.04 well within one SD, so these rows test the sign and
        // rounding apart from the colours.
        if (std::string(c.unit) == "мм") {
            m.norm = 0;
            m.sd = 4;
        }
        const CephReportValueStyle style = cephReportValueStyle(m);
        EXPECT_EQ(style.text.toStdString(), c.text);
        EXPECT_EQ(style.colour, c.colour) << c.text;
        EXPECT_EQ(style.semibold, c.semibold) << c.text;
    }
    EXPECT_EQ(cephReportValueStyle(metric("SNA", "Steiner", "°", std::nullopt)).text, QStringLiteral("—"));
    // The compact DICOM form gains dashes, a date that already has them passes unchanged, and an
    // empty one becomes a dash.
    EXPECT_EQ(cephReportDate("20240131"), QStringLiteral("2024-01-31"));
    EXPECT_EQ(cephReportDate("2024-01-31"), QStringLiteral("2024-01-31"));
    EXPECT_EQ(cephReportDate(""), QStringLiteral("—"));
}

TEST(CephReportTest, PictureFitsTheRoomOnPageOne)
{
    // The room is 515 points wide from x = 40 and at most 420 high. 2000 x 1000 is bound by width:
    // 515 / 2 = 257.5. 300 x 600 is bound by height: 210 wide, centred at 40 + (515 - 210) / 2 =
    // 192.5. Small pictures are enlarged.
    EXPECT_EQ(cephReportImageRect({2000, 1000}, 100), QRectF(40, 100, 515, 257.5));
    EXPECT_EQ(cephReportImageRect({300, 600}, 100), QRectF(192.5, 100, 210, 420));
    EXPECT_EQ(cephReportImageRect({100, 100}, 100), QRectF(87.5, 100, 420, 420));
    // Notes pushed the cursor to 700: the picture shrinks to the 102 points left.
    EXPECT_EQ(cephReportImageRect({100, 100}, 700).height(), 102.0);
    // The room ends at 802, so a cursor there leaves no height and the rectangle is empty.
    EXPECT_TRUE(cephReportImageRect({100, 100}, 802).isEmpty());
}

TEST(CephReportTest, PdfPagesAndTexts)
{
    quor::test::TempDir dir;
    QImage picture(400, 300, QImage::Format_Grayscale8);
    picture.fill(90);
    CephReportInput input{picture, {}, "IVANOV^IVAN", "20240131", "Не все показатели рассчитаны", std::nullopt,
                          {"Замечание"}, "Анализ «Steiner» · боковая ТРГ", false};
    input.metrics = {metric("SNA", "Steiner", "°", 81.26), metric("U1-NA", "Steiner", "мм", 2.0, 4, 2),
                     metric("NoValue", "Tweed", "°", std::nullopt)};
    const QByteArray one = makeCephReportPDF(input);
    ASSERT_FALSE(one.isEmpty());
    // The size is passed along because PDF data may contain zero bytes, at which a plain C string
    // would end.
    const auto file = dir.write("one.pdf", std::string_view(one.constData(), static_cast<std::size_t>(one.size())));
    EXPECT_EQ(pages(file), 1);
    EXPECT_NE(run("pdfinfo " + file.string()).find("595 x 842 pts"), std::string::npos);
    const std::string text = run("pdftotext -layout " + file.string() + " -");
    for (const char* expected : {"Пациент: IVANOV IVAN", "Дата исследования: 2024-01-31", "81.3 °", "+2.0 мм",
                                 "82 ± 3.5", "STEINER", "Сформировано в Quor", "DICOM-данных", "на 2–3 SD"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    EXPECT_EQ(text.find("TWEED"), std::string::npos); // a group without kept rows has no heading
    EXPECT_EQ(text.find("NoValue"), std::string::npos);

    // The same input now keeps the row without a value, and 60 more rows push the table past the
    // first page.
    input.keepsAllRows = true;
    for (int i = 0; i < 60; ++i)
        input.metrics.push_back(metric("R" + std::to_string(i), "Ricketts", "°", 80));
    const QByteArray two = makeCephReportPDF(input);
    const auto file2 = dir.write("two.pdf", std::string_view(two.constData(), static_cast<std::size_t>(two.size())));
    EXPECT_EQ(pages(file2), 2);
    const std::string text2 = run("pdftotext " + file2.string() + " -");
    EXPECT_NE(text2.find("NoValue"), std::string::npos);
    // The disclaimer closes both pages.
    EXPECT_NE(text2.find("Сформировано в Quor"), text2.rfind("Сформировано в Quor"));
}

TEST(CephReportTest, LatinNamesComeBackAsTypedWithoutLigatureGlyphs)
{
    // The face's "ffi" and "fl" ligatures came back from the file as single characters
    // (U+FB03...), so a search for the patient found nothing.
    quor::test::TempDir dir;
    QImage picture(400, 300, QImage::Format_Grayscale8);
    picture.fill(90);
    CephReportInput input{picture, {}, "Duffield^Florence", "20240131", "", std::nullopt, {}, "Анализ «Steiner»", false};
    input.metrics = {metric("SNA", "Steiner", "°", 81.26)};
    const QByteArray pdf = makeCephReportPDF(input);
    const auto file = dir.write("latin.pdf", std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())));
    const std::string text = run("pdftotext " + file.string() + " -");
    EXPECT_NE(text.find("Пациент: Duffield Florence"), std::string::npos) << text;
    // These two bytes begin the UTF-8 form of U+FB00 to U+FB3F, so one search covers the Latin
    // ligatures: U+FB03 is EF AC 83.
    EXPECT_EQ(text.find("\xEF\xAC"), std::string::npos) << text;
}

} // namespace
} // namespace quor::cephview
