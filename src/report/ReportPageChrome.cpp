// SPDX-License-Identifier: LicenseRef-Quor
#include "report/ReportPageChrome.h"

#include "report/ReportPalette.h"

#include <QtCore/QLocale>
#include <QtGui/QPainter>

namespace quor::report {

namespace {

// Draws the frame around a report page's content and works out how much height that frame leaves.
// Painting and measuring build the header and footer with the same helpers and use the same gaps,
// so pages split to the measured height fit the painted room. A change to the vertical layout
// therefore has to be made in both paint and contentHeight.
constexpr double kRuleGap = 6.0;
constexpr double kRuleHeight = 2.0;
constexpr double kContentGap = 16.0;
constexpr double kMinimumFlexible = 8.0;
constexpr double kHairline = 1.0;
constexpr double kFooterGap = 6.0;
constexpr double kStackGap = 8.0; // the default gap of a row

BlockPtr header(const QString& clinic, const QDateTime& date)
{
    auto titles = std::make_shared<VStack>(
        std::vector<BlockPtr>{
            std::make_shared<TextBlock>(ReportPageChrome::title(clinic), reportFont(15, QFont::Bold),
                                        ReportPalette::ink()),
            std::make_shared<TextBlock>(QStringLiteral("Конусно-лучевая компьютерная томография"), reportFont(9),
                                        ReportPalette::muted()),
        },
        2.0);
    auto dateLine = std::make_shared<TextBlock>(ReportPageChrome::dateText(date), reportFont(9),
                                                ReportPalette::muted(), false);
    // Neither item is given a width here, unlike the label column of an info row, so the row
    // itself divides the space between titles and date.
    return std::make_shared<HStack>(std::vector<HStack::Item>{{titles, {}}, {dateLine, {}}}, kStackGap,
                                    HStack::Align::top);
}

BlockPtr footer(const QString& pageText)
{
    auto disclaimer =
        std::make_shared<TextBlock>(ReportPageChrome::disclaimer(), reportFont(7), ReportPalette::muted());
    auto number = std::make_shared<TextBlock>(pageText, reportFont(8), ReportPalette::muted(), false);
    // The flexible space between them is at least 12 pt; the number sits at the right.
    return std::make_shared<HStack>(
        std::vector<HStack::Item>{{disclaimer, {}}, {std::make_shared<BoxBlock>(0.0, QColor(), 12.0), {}},
                                  {number, {}}},
        kStackGap, HStack::Align::top);
}

} // namespace

ReportPageChrome::ReportPageChrome(QString clinic, QDateTime date, int page, int total, BlockPtr content)
    : m_clinic(std::move(clinic)), m_date(std::move(date)), m_page(page), m_total(total), m_content(std::move(content))
{
}

QString ReportPageChrome::dateText(const QDateTime& date)
{
    // The locale is fixed, so month names stay Russian whatever the system language. The
    // conversion to local time comes first: 11:07 UTC prints as 14:07 in a zone three hours ahead.
    return QLocale(QLocale::Russian, QLocale::Russia).toString(date.toLocalTime(), QStringLiteral("d MMMM yyyy, HH:mm"));
}

QString ReportPageChrome::pageText(int page, int total)
{
    return QStringLiteral("стр. %1 / %2").arg(page).arg(total);
}

QString ReportPageChrome::title(const QString& clinic)
{
    // Only a truly empty name falls back to the default; a name made of spaces is kept as it is.
    return clinic.isEmpty() ? QStringLiteral("Отчёт по КЛКТ-исследованию") : clinic;
}

QString ReportPageChrome::disclaimer()
{
    return QStringLiteral(
        "Сформировано в Quor. Quor предназначена для ознакомительной визуализации DICOM-данных, демонстрации и "
        "обучения. Не предназначена для постановки диагноза, планирования лечения или принятия клинических решений. "
        "Измерения и виртуальные модели используются только для демонстрации. Документ не является медицинским "
        "заключением.");
}

double ReportPageChrome::contentHeight(const QString& clinic)
{
    // The date serves only for measuring, which relies on its text taking as much height as the
    // real date's.
    const double headerHeight = header(clinic, QDateTime::currentDateTime())->height(kContentWidth);
    const double footerHeight = footer(pageText(888, 888))->height(kContentWidth);
    // The paddings and fixed gaps take 72 + 39 points, which leaves 731 less the header and
    // footer. A 40 point header and a 30 point footer would leave 661.
    return kPageHeight - 2 * kPadding - headerHeight - kRuleGap - kRuleHeight - kContentGap - kMinimumFlexible -
           kHairline - kFooterGap - footerHeight;
}

void ReportPageChrome::paint(QPainter& painter) const
{
    painter.save();
    painter.fillRect(QRectF(0, 0, kPageWidth, kPageHeight), Qt::white);
    const double left = kPadding;
    const double width = kContentWidth;
    const BlockPtr top = header(m_clinic, m_date);
    top->paint(painter, QPointF(left, kPadding), width);
    // Positions run down from the measured header, so a clinic name that wraps pushes the rule and
    // the content down.
    const double ruleTop = kPadding + top->height(width) + kRuleGap;
    painter.fillRect(QRectF(left, ruleTop, width, kRuleHeight), ReportPalette::accent());
    const double contentTop = ruleTop + kRuleHeight + kContentGap;

    const BlockPtr bottom = footer(pageText(m_page, m_total));
    // The footer is placed from the bottom up: its height has to be known before the hairline, and
    // the hairline before the content clip.
    const double footerTop = kPageHeight - kPadding - bottom->height(width);
    const double hairlineTop = footerTop - kFooterGap - kHairline;
    painter.fillRect(QRectF(left, hairlineTop, width, kHairline), ReportPalette::rule());
    bottom->paint(painter, QPointF(left, footerTop), width);

    // A page without content still gets its full frame.
    if (m_content) {
        painter.save();
        // The clip height equals contentHeight for this clinic when header and footer measure the
        // same. It spans the full page width, so it cuts content that is too tall but not content
        // that reaches into the side padding.
        painter.setClipRect(QRectF(0, contentTop, kPageWidth, hairlineTop - kMinimumFlexible - contentTop),
                            Qt::IntersectClip);
        m_content->paint(painter, QPointF(left, contentTop), width);
        painter.restore();
    }
    painter.restore();
}

} // namespace quor::report
