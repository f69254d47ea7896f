// SPDX-License-Identifier: LicenseRef-Quor
// The study report: its sheet with the previews and each kind of page at full size.
#include "ScreenRegistry.h"

#include "report/ReportData.h"
#include "report/ReportPages.h"
#include "report/ReportSheet.h"

#include "desktop/UserDefaults.h"
#include "ui/Palette.h"

#include <QtCore/QDir>
#include <QtGui/QPainter>
#include <QtGui/QRadialGradient>

namespace quor::screens {
namespace {

using report::ReportData;

/// A grey slice-like picture: a bright ring (bone) on a dark field.
QImage slicePicture(int width, int height, double phase)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(20);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The phase shifts the glow so that pictures differ: its centre is at 45 percent of the width
    // for phase 0 and at 65 percent for phase 2. The outer colour equals the fill value of 20, so
    // the glow fades out with no visible rim.
    QRadialGradient glow(QPointF(width * (0.45 + phase / 10), height * 0.5), std::min(width, height) * 0.45);
    glow.setColorAt(0, QColor(70, 70, 70));
    glow.setColorAt(1, QColor(20, 20, 20));
    painter.fillRect(image.rect(), glow);
    // The line width follows the shorter side, 38 pixels for a 760 square and 30 for the 1400 by
    // 600 panorama, so the ring looks equally heavy in both.
    painter.setPen(QPen(QColor(220, 220, 220), std::min(width, height) * 0.05));
    painter.setBrush(Qt::NoBrush);
    // A larger phase makes the ring taller: the vertical radius is 22 percent of the height at
    // phase 0 and 32 percent at phase 2. The ring still fits, since 55 + 32 leaves 13 percent
    // below it for half the pen.
    painter.drawEllipse(QPointF(width * 0.5, height * 0.55), width * 0.3, height * (0.22 + phase / 20));
    return image;
}

ReportData sample()
{
    ReportData data;
    data.patient = {QStringLiteral("Иванова Анна Сергеевна"), QStringLiteral("PT-00417"), QStringLiteral("2024-03-05"),
                    QStringLiteral("CT"), QStringLiteral("КЛКТ обеих челюстей")};
    data.scan = {QStringLiteral("640 × 640 × 480 вокс"), QStringLiteral("0.25 × 0.25 × 0.25 мм"),
                 QStringLiteral("160 × 160 × 120 мм"), false, std::nullopt};
    // A fixed time and not the current one, so the printed date does not change from run to run.
    data.generatedAt = QDateTime(QDate(2024, 3, 5), QTime(14, 7));
    data.seriesShortID = QStringLiteral("1A2B3C4D");
    const char* planes[] = {"Axial", "Sagittal", "Coronal"};
    const QColor accents[] = {ui::Palette::quorAxial(), ui::Palette::quorSagittal(), ui::Palette::quorCoronal()};
    // The index picks the plane's name and its accent together and also serves as the picture's
    // phase, so the three arrays' order must agree.
    for (int i = 0; i < 3; ++i)
        data.snapshots.push_back({core::Uuid::random(), QString::fromLatin1(planes[i]), slicePicture(760, 760, i),
                                  accents[i]});
    data.snapshots.push_back(
        {core::Uuid::random(), ReportData::panoramaLabel(), slicePicture(1400, 600, 1.5), ui::Palette::quorAccent()});
    data.warnings = {
        {QStringLiteral("orientation-unconfirmed"),
         QStringLiteral("Ориентация DICOM не подтверждена: анатомические направления и названия плоскостей "
                        "необходимо проверить вручную."),
         ReportData::Warning::Severity::warning},
        {QStringLiteral("implant-no-finalized-canal"),
         QStringLiteral("Расстояние от имплантов до НЧК не проверено: нет финализированного канала с минимум "
                        "двумя точками."),
         ReportData::Warning::Severity::danger},
        ReportData::rootsByDensityWarning(),
    };
    data.measurements = {{core::Uuid::random(), QStringLiteral("Axial"), QStringLiteral("Линейка"),
                          QStringLiteral("12.4 мм")},
                         {core::Uuid::random(), QStringLiteral("Sagittal"), QStringLiteral("Угол"),
                          QStringLiteral("87.5°")}};
    // These hold Cyrillic text and go through fromUtf8 below, unlike the plane names, which are
    // ASCII and can use fromLatin1.
    const char* sites[] = {"36 (между 35 и 37)", "между 11 и 21", "дистальнее 47", "—"};
    for (int i = 1; i <= 20; ++i) {
        ReportData::ImplantRow row;
        row.index = i;
        // The four sites repeat down the table: row 1 takes "между 11 и 21", row 3 the dash, and
        // row 4 wraps round to the first entry.
        row.position = QString::fromUtf8(sites[i % 4]);
        row.size = QStringLiteral("Ø4.0 × 10 мм");
        // The first argument climbs by 0.4 per row, from -0.9 in row 1 to 6.7 in row 20. Rows 1 to
        // 3 are below zero, rows 4 to 8 lie between 0 and the 2.0 passed as second argument, and
        // rows 9 and up exceed it, so the table covers both sides of each boundary.
        const auto [safety, level] = ReportData::clearanceLine(0.4 * i - 1.3, 2.0);
        row.safety = safety;
        row.safetyLevel = level;
        row.siteLines = {QStringLiteral("До дна пазухи: 4.2 мм")};
        if (i % 3 == 0)
            row.siteLines.append(QStringLiteral("Самая тонкая стенка кости: 0.8 мм"));
        // The level cycles through 1, 2, 0. The rows with the extra bone wall line are those
        // divisible by three, so they carry level 0.
        row.siteLevel = i % 3;
        data.implants.push_back(row);
    }
    data.nerves = {{core::Uuid::random(), QStringLiteral("Левый"), 14, true, 1.25},
                   {core::Uuid::random(), QStringLiteral("Правый"), 6, false, 1.5}};
    for (int i = 0; i < 30; ++i) {
        // Turns a running index into tooth numbers, eight per quadrant: 0 to 7 give 11 to 18, 8 to
        // 15 give 21 to 28, 16 to 23 give 31 to 38, and 24 to 29 give 41 to 46. For i = 20 that is
        // 31 + 4 = 35.
        const int fdi = (i < 16 ? 11 : 31) + (i % 16 < 8 ? i % 8 : 10 + i % 8);
        // Each fifth entry is marked as corrected by hand: six of the thirty, starting with tooth
        // 11 and then 16.
        data.teeth.push_back({core::Uuid::random(), fdi, i % 5 == 0 ? QStringLiteral("правка") : QStringLiteral("модель")});
    }
    data.airway = ReportData::AirwayRow{QStringLiteral("18.6 см³"), QStringLiteral("94 мм²"), QStringLiteral("61 мм"),
                                        QStringLiteral("Глотка — по разметке модели AI и плотности снимка, от уровня "
                                                       "твёрдого нёба вниз; границы мог сдвинуть врач."),
                                        slicePicture(800, 800, 0.5)};
    data.clinicName = QStringLiteral("Клиника «Улыбка»");
    data.doctorName = QStringLiteral("Петров П. П.");
    // The line break is part of the sample, so the notes have more than one paragraph to lay out.
    data.notes = QStringLiteral("Рекомендована консультация хирурга.\nКонтрольный снимок через 6 месяцев.");
    return data;
}

/// One report page at its own size.
class PageView : public QWidget {
public:
    explicit PageView(std::shared_ptr<const report::ReportPageView> page) : m_page(std::move(page)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        m_page->paint(painter);
    }

private:
    // Shared ownership keeps the page alive after the list it was picked from, a local of page()
    // below, has been destroyed.
    std::shared_ptr<const report::ReportPageView> m_page;
};

std::unique_ptr<QWidget> page(std::size_t index)
{
    const auto pages = report::reportPages(sample());
    // An index past the end gives the last page, which is how page(99) reaches the notes without
    // knowing the page count. The list must not be empty: size() - 1 would wrap round to a huge
    // value and at() would throw.
    return std::make_unique<PageView>(pages.at(std::min(index, pages.size() - 1)));
}

desktop::UserDefaults& screenDefaults()
{
    // One static object, so the reference given to the sheet stays valid after this function
    // returns. The file is in the temp folder and keeps values between runs, so both names are
    // written again on each call to start from a known state.
    static desktop::UserDefaults defaults(QDir::temp().filePath(QStringLiteral("quor-report-screens.ini")));
    defaults.setValue(QStringLiteral("reportClinic"), QStringLiteral("Клиника «Улыбка»"));
    defaults.setValue(QStringLiteral("reportDoctor"), QStringLiteral("Петров П. П."));
    return defaults;
}

std::unique_ptr<QWidget> sheet()
{
    ReportData data = sample();
    // The names are removed from the data so that the defaults are the one place that holds them,
    // and the notes start out blank.
    data.clinicName.clear();
    data.doctorName.clear();
    data.notes.clear();
    return std::make_unique<report::ReportSheet>(data, screenDefaults());
}

QUOR_REGISTER_SCREEN("report-sheet", QSize(940, 720), sheet, {});
// 595 by 842 is A4 in points. PageView paints without scaling, so the window must match the page's
// size or the page would be cut off or leave a margin.
QUOR_REGISTER_SCREEN("report-page-cover", QSize(595, 842), [] { return page(0); }, {});
QUOR_REGISTER_SCREEN("report-page-findings", QSize(595, 842), [] { return page(1); }, {});
QUOR_REGISTER_SCREEN("report-page-findings-continued", QSize(595, 842), [] { return page(2); }, {});
QUOR_REGISTER_SCREEN("report-page-teeth", QSize(595, 842), [] { return page(3); }, {});
QUOR_REGISTER_SCREEN("report-page-notes", QSize(595, 842), [] { return page(99); }, {});

} // namespace
} // namespace quor::screens
