// SPDX-License-Identifier: LicenseRef-Quor
// The frame of every study-report page: header with title and date, accent rule,
// content, hairline and footer with the disclaimer and the page number.
#pragma once

#include "report/ReportLayout.h"
#include "report/ReportPageView.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace quor::report {

/// One A4 page: white, 36 pt padding, the header (clinic or "Отчёт по КЛКТ-
/// исследованию", the subtitle, the date), a 2 pt accent rule, the content 16 pt
/// below it (clipped to the room left), then at the bottom a hairline and the footer.
class ReportPageChrome : public ReportPageView {
public:
    ReportPageChrome(QString clinic, QDateTime date, int page, int total, BlockPtr content);
    void paint(QPainter& painter) const override;
    int page() const { return m_page; }
    int total() const { return m_total; }
    const BlockPtr& content() const { return m_content; }

    static constexpr double kPadding = 36.0;
    /// 595 - 2 x 36: the base of every column width.
    static constexpr double kContentWidth = kPageWidth - 2 * kPadding;

    /// "5 марта 2024, 14:07" in the local time zone.
    static QString dateText(const QDateTime& date);
    /// "стр. 3 / 5".
    static QString pageText(int page, int total);
    /// The clinic, or "Отчёт по КЛКТ-исследованию" when it is empty.
    static QString title(const QString& clinic);
    static QString disclaimer();
    /// The content room of a page of a report with this clinic name: every page of
    /// a report has the same header, and the footer is measured with a page number
    /// wider than any real one.
    static double contentHeight(const QString& clinic);

private:
    QString m_clinic;
    QDateTime m_date;
    int m_page;
    int m_total;
    BlockPtr m_content;
};

} // namespace quor::report
