// SPDX-License-Identifier: LicenseRef-Quor
// One printable page of a report, drawn the same way into PDFs, printers and previews.
#pragma once

#include <QtCore/QSizeF>

#include <memory>
#include <vector>

class QPainter;

namespace quor::report {

/// The A4 portrait page in points.
inline constexpr double kPageWidth = 595.0;
inline constexpr double kPageHeight = 842.0;

/// A finished page. It draws itself in points with its top-left corner at the
/// painter's origin; the report services place, scale and clip it. Main thread.
class ReportPageView {
public:
    virtual ~ReportPageView() = default;
    /// The page's own size; smaller pages are centred on the sheet.
    virtual QSizeF size() const { return {kPageWidth, kPageHeight}; }
    virtual void paint(QPainter& painter) const = 0;
};

using ReportPageList = std::vector<std::shared_ptr<const ReportPageView>>;

} // namespace quor::report
