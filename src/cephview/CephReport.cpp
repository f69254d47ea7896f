// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/CephReport.h"

#include <QtCore/QBuffer>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quor::cephview {
namespace {

// Draws a report of A4 pages into a byte array, with the layout numbers in points from the top
// left corner. makeCephReportPDF sets up the writer and painter and puts down title, patient line,
// warnings, picture, metric table and legend in that order. They share the cursor `y` of
// ReportPages: text is measured on the PDF device, drawn at `y`, and the caller then moves `y` on.
// Table rows and the legend start a new page when they would pass kContentEnd.
constexpr double kPageWidth = 595.0;
constexpr double kPageHeight = 842.0;
constexpr double kLeft = 40.0;
constexpr double kTop = 40.0;
constexpr double kTextWidth = 515.0;
// The disclaimer's box starts at 842 - 6 - 28 = 808, so content that ends by 802 stays clear of
// it.
constexpr double kContentEnd = 802.0;
constexpr double kNameWidth = 220.0;

const QColor kOrange = QColor::fromRgbF(0.72f, 0.48f, 0.0f);
const QColor kRed = QColor::fromRgbF(0.75f, 0.1f, 0.1f);
const QColor kGray(128, 128, 128);
const QColor kDarkGray(64, 64, 64);

const char* const kDisclaimer =
    "Сформировано в Quor. Quor предназначена для ознакомительной визуализации DICOM-данных, демонстрации и "
    "обучения. Не предназначена для постановки диагноза, планирования лечения или принятия клинических решений. "
    "Измерения и виртуальные модели используются только для демонстрации. Документ не является медицинским "
    "заключением.";
const char* const kLegend = "Табличное значение ± SD. Тренд «2↓» — меньше табличного значения на 2–3 SD, «1↑» — "
                            "больше на 1–2 SD.";

QString q(const std::string& text) { return QString::fromStdString(text); }

QFont font(double size, QFont::Weight weight = QFont::Normal, bool monospaced = false)
{
    QFont f = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(size);
    f.setWeight(weight);
    // Ligature glyphs ("ffi" in "Duffield") map back to U+FB03 and the like: a search of
    // the file for the patient's name found nothing. Latin and Cyrillic need no shaping.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

/// Height of `text` wrapped at `width` on `device`, rounded up to a whole point.
double wrappedHeight(const QFont& f, const QString& text, double width, QPaintDevice* device)
{
    // Measured against the target device, since metrics for the screen's resolution would not
    // match the text drawn in the PDF. The height of 1e6 leaves the wrapping unbounded downwards.
    const QFontMetricsF metrics(f, device);
    return std::ceil(metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text).height());
}

/// The drawing of the pages, with the cursor `y` in points from the top edge.
class ReportPages {
public:
    ReportPages(QPdfWriter& writer, QPainter& painter) : m_writer(writer), m_painter(painter) {}

    double y = kTop;

    // Draws at the cursor without wrapping and leaves `y` alone, so several calls can fill the
    // columns of one row; the caller advances `y` afterwards.
    void line(double x, const QFont& f, const QColor& colour, const QString& text)
    {
        m_painter.setFont(f);
        m_painter.setPen(colour);
        m_painter.drawText(QRectF(x, y, kPageWidth - x, f.pointSizeF() * 2), Qt::AlignLeft | Qt::AlignTop, text);
    }
    void wrapped(const QRectF& rect, const QFont& f, const QColor& colour, const QString& text)
    {
        m_painter.setFont(f);
        m_painter.setPen(colour);
        m_painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    }
    void newPage()
    {
        // Must come before the writer's newPage, after which the painter draws on the next page.
        // The last page is not closed here, so makeCephReportPDF adds its disclaimer itself.
        disclaimer();
        m_writer.newPage();
        y = kTop;
    }
    void disclaimer()
    {
        wrapped(QRectF(kLeft, kPageHeight - 6 - 28, kTextWidth, 28), font(7), kGray, QString::fromUtf8(kDisclaimer));
    }
    double height(const QFont& f, const QString& text, double width) const
    {
        return wrappedHeight(f, text, width, &m_writer);
    }

private:
    QPdfWriter& m_writer;
    QPainter& m_painter;
};

void drawTable(ReportPages& pages, const CephReportInput& input)
{
    const QFont nameFont = font(9);
    for (const std::string& group : ceph::cephMetricGroups(input.metrics)) {
        std::vector<const ceph::CephMetric*> rows;
        // A metric with neither a value nor needs is dropped unless keepsAllRows is set; a group
        // left without rows gets no heading.
        for (const ceph::CephMetric& m : input.metrics)
            if (m.group == group && (m.value || !m.needs.empty() || input.keepsAllRows))
                rows.push_back(&m);
        if (rows.empty())
            continue;
        // Keeps a heading together with its first row. A name 11 high gives a row of max(14, 14) =
        // 14, plus 16 for the heading, so the group moves to a new page once `y` is above 772.
        const double first = pages.height(nameFont, q(rows.front()->name), kNameWidth);
        if (pages.y + std::max(first + 3, 14.0) + 16 > kContentEnd)
            pages.newPage();
        pages.line(kLeft, font(10, QFont::DemiBold, true), kDarkGray, q(group).toUpper());
        pages.y += 16;
        for (const ceph::CephMetric* m : rows) {
            const double h = pages.height(nameFont, q(m->name), kNameWidth);
            const double r = std::max(h + 3, 14.0);
            // A row moves to the next page whole; the group heading is not repeated there.
            if (pages.y + r > kContentEnd)
                pages.newPage();
            pages.line(kLeft, font(9, QFont::DemiBold, true), Qt::black, q(m->id));
            pages.wrapped(QRectF(110, pages.y, kNameWidth, h), nameFont, Qt::black, q(m->name));
            const CephReportValueStyle value = cephReportValueStyle(*m);
            pages.line(340, font(9, value.semibold ? QFont::DemiBold : QFont::Normal, true), value.colour, value.text);
            if (const auto norm = m->normText(true))
                pages.line(420, font(9, QFont::Normal, true), kGray, q(*norm));
            if (const auto trend = ceph::cephSdTrend(*m))
                pages.line(500, font(9, QFont::DemiBold, true), value.colour, q(*trend));
            pages.y += r;
        }
        pages.y += 6;
    }
}

} // namespace

// Eight characters are taken as YYYYMMDD and become YYYY-MM-DD; only the length is checked. Text
// of another length is returned as it stands, and an empty one gives a dash.
QString cephReportDate(const std::string& studyDate)
{
    const QString date = q(studyDate);
    if (date.isEmpty())
        return QStringLiteral("—");
    if (date.size() == 8)
        return date.left(4) + QLatin1Char('-') + date.mid(4, 2) + QLatin1Char('-') + date.right(2);
    return date;
}

// The colour follows the distance from the norm in SDs, with strict limits. For norm 82 and sd 2,
// a value of 84 (k = 1) stays black, 86 (k = 2) is orange and 86.5 (k = 2.25) is red.
CephReportValueStyle cephReportValueStyle(const ceph::CephMetric& metric)
{
    if (!metric.value)
        return {QStringLiteral("—"), Qt::black, false};
    char number[64];
    // Millimetre values carry an explicit sign, so 2.5 reads "+2.5 мм". Rounding to one decimal
    // affects the text alone; the limits below use the full value.
    std::snprintf(number, sizeof number, metric.unit == "мм" ? "%+.1f " : "%.1f ", *metric.value);
    CephReportValueStyle style{QString::fromLatin1(number) + q(metric.unit), Qt::black, false};
    // A missing norm or an sd of 0 leaves the value black; the sd test also keeps the division
    // below from dividing by zero.
    if (metric.norm && metric.sd > 0.0) {
        const double k = std::fabs(*metric.value - *metric.norm) / metric.sd;
        if (k > 2.0)
            style = {style.text, kRed, true};
        else if (k > 1.0)
            style = {style.text, kOrange, true};
    }
    return style;
}

// Fits the picture into 515 by 420 and the room below `y`, centred across the page. A 2000 x 1000
// image at y = 600 has k = min(0.2575, 0.42), then 202 / 1000 = 0.202, giving 404 x 202 at x =
// 95.5. An empty rectangle tells the caller to draw no picture.
QRectF cephReportImageRect(QSizeF imageSize, double y)
{
    if (imageSize.width() <= 0 || imageSize.height() <= 0)
        return {};
    double k = std::min(kTextWidth / imageSize.width(), 420.0 / imageSize.height());
    // Notes may have pushed the cursor down: the picture shrinks into what is left.
    const double room = kContentEnd - y;
    if (room <= 1.0)
        return {};
    k = std::min(k, room / imageSize.height());
    const double w = k * imageSize.width(), h = k * imageSize.height();
    return {(kPageWidth - w) / 2.0, y, w, h};
}

QByteArray makeCephReportPDF(const CephReportInput& input)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    {
        // The inner block ends the painter and then the writer before `bytes` is returned, as both
        // still work on the buffer.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QSizeF(kPageWidth, kPageHeight), QPageSize::Point));
        // Without margins the painter's origin is the paper's corner, which the fixed coordinates
        // rely on.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(72); // one device unit is one point
        writer.setCreator(QStringLiteral("Quor"));
        QPainter painter;
        if (!painter.begin(&writer))
            return {};
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        ReportPages pages(writer, painter);

        const QFont titleFont = font(16, QFont::Bold);
        const double titleHeight = pages.height(titleFont, q(input.title), kTextWidth);
        pages.wrapped(QRectF(kLeft, kTop, kTextWidth, titleHeight), titleFont, Qt::black, q(input.title));
        pages.y = kTop + std::max(titleHeight + 5, 24.0);

        // DICOM separates the parts of a person's name with "^"; they are shown with spaces.
        QString name = q(input.patientName).replace(QLatin1Char('^'), QLatin1Char(' '));
        if (name.isEmpty())
            name = QStringLiteral("—");
        pages.line(kLeft, font(11), Qt::black, QStringLiteral("Пациент: ") + name);
        pages.line(320, font(11), Qt::black, QStringLiteral("Дата исследования: ") + cephReportDate(input.studyDate));
        pages.y += 20;

        // A warning longer than the line wraps instead of running off the page.
        for (const auto& warning : {input.missingPointsNote, input.scaleNote})
            if (warning) {
                const QString text = QStringLiteral("⚠ ") + q(*warning);
                const double h = pages.height(font(9), text, kTextWidth);
                pages.wrapped(QRectF(kLeft, pages.y, kTextWidth, h), font(9), kOrange, text);
                pages.y += std::max(22.0, h + 10);
            }
        for (const std::string& note : input.notes) {
            const QString text = QStringLiteral("⚠ ") + q(note);
            // The height is capped at 200, so a single note moves the cursor by at most 210.
            const double h = std::min(pages.height(font(9), text, kTextWidth), 200.0);
            pages.wrapped(QRectF(kLeft, pages.y, kTextWidth, h), font(9), kOrange, text);
            pages.y += h + 10;
        }
        // A null image has size 0 x 0 and yields an empty rectangle, so the table follows the
        // notes directly.
        const QRectF imageRect = cephReportImageRect(QSizeF(input.image.size()), pages.y);
        if (!imageRect.isEmpty() && !input.image.isNull()) {
            painter.drawImage(imageRect, input.image);
            pages.y += imageRect.height() + 18;
        }
        drawTable(pages, input);
        if (!input.metrics.empty()) {
            if (pages.y + 14 > kContentEnd)
                pages.newPage();
            pages.line(kLeft, font(8), kGray, QString::fromUtf8(kLegend));
        }
        pages.disclaimer();
        // Ending the painter finishes the PDF document; the bytes are not a complete file before
        // this.
        painter.end();
    }
    return bytes;
}

} // namespace quor::cephview
