// SPDX-License-Identifier: LicenseRef-Quor
#include "xraymode/XRayReportPage.h"

#include "report/ReportLayout.h"
#include "ui/Fonts.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QTimeZone>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

namespace quor::xraymode {

namespace {

// Draws X-ray images as report pages, one image to a page. renderReportPictures turns the items
// into pictures, makeXRayReportPages pairs the two lists by index, and each page keeps its own
// patient, title, date, notes and picture, so painting needs nothing from the item. paint works
// down the page with a running y: the heading rows come first, then the height of the rows below
// the picture is added up, and the picture gets what is left between them.
constexpr double kMargin = 34;
constexpr double kGap = 18;
// 31 years of 365 days plus 8 leap days (1972 to 2000) make 11,323 days, and times 86,400 that is
// 978,307,200 seconds.
constexpr double kSecondsFrom1970To2001 = 978'307'200.0;

// Shifts the 2001-based seconds to the Unix epoch and cuts them to whole milliseconds. The result
// is in the computer's time zone, so the day printed can depend on it: 0 is midnight UTC on 1
// January 2001, which a zone west of UTC shows as 31 December 2000.
QDateTime dateTimeOf(xray::XRayDate date)
{
    return QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>((date.secondsSince2001 + kSecondsFrom1970To2001) * 1000.0), QTimeZone::systemTimeZone());
}

// Ascent plus descent, without the leading between lines. Rows drawn singly use this, while the
// wrapped comment is capped by lineSpacing.
double lineHeight(const QFont& font)
{
    return QFontMetricsF(font).height();
}

} // namespace

XRayReportPage::XRayReportPage(std::optional<xray::XRayPatient> patient, const XRayExportItem& item, QImage image,
                               qint64 number, qint64 count)
    : m_patient(std::move(patient)), m_title(QString::fromStdString(item.image.title)), m_date(item.image.date),
      m_notes(item.notes), m_image(std::move(image)), m_number(number), m_count(count)
{
}

QString XRayReportPage::counterText() const
{
    return QStringLiteral("%1 / %2").arg(m_number).arg(m_count);
}

QString XRayReportPage::teethLine() const
{
    // paint takes an empty result as "no teeth row" and then neither draws it nor reserves height
    // for it, so the label must not come back alone.
    if (m_notes.teeth.empty())
        return {};
    QStringList teeth;
    for (const int tooth : m_notes.teeth)
        teeth << QString::number(tooth);
    return QStringLiteral("Зубы FDI · ") + teeth.join(QStringLiteral(", "));
}

QStringList XRayReportPage::detailTexts() const
{
    QStringList texts;
    if (!m_patient)
        return texts;
    if (!m_patient->chartNumber.empty())
        texts << QStringLiteral("Карта № ") + QString::fromStdString(m_patient->chartNumber);
    if (m_patient->birthDate)
        texts << QStringLiteral("Дата рождения ") +
                     QLocale().toString(dateTimeOf(*m_patient->birthDate).date(), QLocale::ShortFormat);
    return texts;
}

// The outer save and restore give the painter back with the pen, font and render hints the caller
// had.
void XRayReportPage::paint(QPainter& painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(QRectF(0, 0, report::kPageWidth, report::kPageHeight), Qt::white);
    painter.setPen(Qt::black);
    const double width = report::kPageWidth - 2 * kMargin;
    double y = kMargin;
    // Draws one row at y and moves y past it by the row's height plus kGap. It captures y by
    // reference, so the order of the calls is the order on the page, and an empty line still takes
    // up its row.
    const auto text = [&](const QString& line, const QFont& font, Qt::Alignment align = Qt::AlignLeft) {
        painter.setFont(font);
        const double h = lineHeight(font);
        painter.drawText(QRectF(kMargin, y, width, h), static_cast<int>(align | Qt::AlignVCenter), line);
        y += h + kGap;
    };
    // The report face, not the interface one: its contextual glyph forms (hyphens
    // between capitals, colons between digits) would not come back as text from the PDF.
    text(QStringLiteral("Прицельный снимок"), report::reportFont(24, QFont::DemiBold));
    // Without a patient these two rows are left out and the picture starts higher and gets their
    // space.
    if (m_patient) {
        text(QString::fromStdString(m_patient->name), report::reportFont(16, QFont::DemiBold));
        text(detailTexts().join(QStringLiteral("    ")), report::reportFont(11));
    }
    // Title and date share one row. The date is measured first and the title gets the rest less 12
    // units, so a date 70 wide leaves it width - 82. A longer title loses its middle and keeps
    // both ends. y moves on only after both are drawn.
    const QFont lineFont = report::reportFont(11, QFont::Medium);
    painter.setFont(lineFont);
    const QString date = QLocale().toString(dateTimeOf(m_date).date(), QStringLiteral("d MMM yyyy"));
    const QFontMetricsF lineMetrics(lineFont);
    const double dateWidth = lineMetrics.horizontalAdvance(date);
    painter.drawText(QRectF(kMargin, y, width - dateWidth - 12, lineHeight(lineFont)), Qt::AlignLeft | Qt::AlignVCenter,
                     lineMetrics.elidedText(m_title, Qt::ElideMiddle,
                                            width - dateWidth - 12));
    painter.drawText(QRectF(kMargin, y, width, lineHeight(lineFont)), Qt::AlignRight | Qt::AlignVCenter, date);
    y += lineHeight(lineFont) + kGap;

    // Below the picture: teeth, comment (at most 8 lines), the divider and the footer.
    const QFont notesFont = report::reportFont(12, QFont::Medium);
    const QFont commentFont = report::reportFont(12);
    const QFont footerFont = report::reportFont(11);
    const QString teeth = teethLine();
    const QString comment = QString::fromStdString(m_notes.text);
    const QFontMetricsF commentMetrics(commentFont);
    // The comment is wrapped at the page width in a practically endless rectangle to learn its
    // full height, then capped: 3 lines keep their own height, 20 lines get that of 8.
    const double commentHeight =
        comment.isEmpty() ? 0
                          : std::min(commentMetrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, comment).height(),
                                     8 * commentMetrics.lineSpacing());
    // Must add up exactly what is drawn after the picture: a gap, the 1-unit divider, a gap and
    // the footer, which is 37 plus the footer's height, then the optional rows with a gap each. A
    // row added below without its height here would push the footer into the bottom margin.
    double below = kGap + 1 + kGap + lineHeight(footerFont);
    if (!teeth.isEmpty())
        below += lineHeight(notesFont) + kGap;
    if (!comment.isEmpty())
        below += commentHeight + kGap;
    const double pictureBottom = report::kPageHeight - kMargin - below;
    // The lower bound of 1 keeps the rectangle from having zero or negative height when the text
    // rows use up the page.
    const QRectF room(kMargin, y, width, std::max(pictureBottom - y, 1.0));
    if (!m_image.isNull()) {
        // The picture is scaled up as well as down until one side meets the room, then centred. A
        // 1000 x 1500 image in a room of 500 x 600 becomes 400 x 600, with 50 free on either side.
        const QSizeF fitted = QSizeF(m_image.size()).scaled(room.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(room.center().x() - fitted.width() / 2, room.center().y() - fitted.height() / 2,
                                 fitted.width(), fitted.height()),
                          m_image);
    }
    y = room.bottom() + kGap;
    if (!teeth.isEmpty())
        text(teeth, notesFont);
    if (!comment.isEmpty()) {
        painter.setFont(commentFont);
        // The clip cuts off the lines past the cap. This inner save and restore confines it to the
        // comment; otherwise the divider and footer below would be clipped away too.
        painter.save();
        painter.setClipRect(QRectF(kMargin, y, width, commentHeight));
        painter.drawText(QRectF(kMargin, y, width, commentHeight), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, comment);
        painter.restore();
        y += commentHeight + kGap;
    }
    painter.fillRect(QRectF(kMargin, y, width, 1), QColor(0, 0, 0, 40));
    y += 1 + kGap;
    painter.setFont(footerFont);
    painter.setPen(QColor(110, 110, 110));
    painter.drawText(QRectF(kMargin, y, width, lineHeight(footerFont)), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Quor · Рентген"));
    painter.setFont(ui::uiFont(11, QFont::Normal, true));
    painter.drawText(QRectF(kMargin, y, width, lineHeight(footerFont)), Qt::AlignRight | Qt::AlignVCenter, counterText());
    painter.restore();
}

std::expected<std::vector<QImage>, std::string> renderReportPictures(const std::vector<XRayExportItem>& items)
{
    std::vector<QImage> pictures;
    // The pictures keep the order of the items, which makeXRayReportPages relies on to match them
    // by index. The first failure ends the loop and drops the pictures already rendered.
    for (const XRayExportItem& item : items) {
        auto picture = renderForExport(item.image, item.adjustments, item.markup, false);
        if (!picture)
            return std::unexpected(std::string(xray::failureMessage(picture.error())));
        pictures.push_back(std::move(*picture));
    }
    return pictures;
}

report::ReportPageList makeXRayReportPages(const std::vector<XRayExportItem>& items,
                                           const std::vector<QImage>& pictures,
                                           const std::optional<xray::XRayPatient>& patient)
{
    report::ReportPageList pages;
    const auto count = static_cast<qint64>(items.size());
    // Stops at the shorter list, so no item is paired with a missing picture. Numbers start at 1
    // while the total is the item count: five items with five pictures give "1 / 5" to "5 / 5".
    for (std::size_t i = 0; i < items.size() && i < pictures.size(); ++i)
        pages.push_back(std::make_shared<XRayReportPage>(patient, items[i], pictures[i], static_cast<qint64>(i) + 1, count));
    return pages;
}

} // namespace quor::xraymode
