// SPDX-License-Identifier: LicenseRef-Quor
#include "report/ReportPDF.h"

#include "platform/PluginLibrary.h"
#include "ui/ImageSavePanel.h"
#include "ui/SaveFilePanel.h"

#include <QtCore/QBuffer>
#include <QtCore/QStandardPaths>
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtWidgets/QMessageBox>

#include <algorithm>

namespace quor::report {

namespace {

// Turns report page views into PDF bytes in memory, or hands them to the print plugin as a paint
// callback. Both routes draw each page through paintCentred, and both write a file through
// writeFile, so a page and a write failure look the same either way. Dialogs and alerts come from
// one shared set of panels, built from the defaults on first use and kept until setPanels replaces
// it.
ReportPDF::Panels& panels()
{
    static ReportPDF::Panels current = ReportPDF::defaultPanels();
    return current;
}

const QPageSize& a4()
{
    // ExactMatch keeps Qt from swapping in a standard size that is merely close, so the sheet has
    // the same 595 x 842 points that the centring sums use.
    static const QPageSize size(QSizeF(kPageWidth, kPageHeight), QPageSize::Point, QStringLiteral("A4"),
                                QPageSize::ExactMatch);
    return size;
}

void paintCentred(QPainter& painter, const ReportPageView& page)
{
    const QSizeF size = page.size();
    painter.save();
    // A 495 x 742 page moves by (50, 50); a full-size page does not move.
    painter.translate((kPageWidth - size.width()) / 2, (kPageHeight - size.height()) / 2);
    // Set after the translation, so the rectangle is in the page's own coordinates. Intersecting
    // narrows a clip the caller has set instead of replacing it.
    painter.setClipRect(QRectF(QPointF(0, 0), size), Qt::IntersectClip);
    page.paint(painter);
    painter.restore();
}

QString saveFailure(const QString& reason)
{
    return QStringLiteral("Не удалось сохранить файл: ") + reason;
}

} // namespace

std::optional<QByteArray> ReportPDF::render(const ReportPageList& pages, double scale)
{
    (void)scale; // vector pages need no raster scale; pictures are embedded at full size
    if (pages.empty())
        return std::nullopt;
    QByteArray bytes;
    // The buffer writes straight into `bytes`, which therefore has to outlive it.
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    {
        // The inner scope ends the painter and then the writer before the bytes are read. The
        // painter is declared after its device, so it is also destroyed first on an early return.
        QPdfWriter writer(&buffer);
        writer.setPageLayout(QPageLayout(a4(), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        // At 72 dots per inch one painter unit is one point, so pages draw without scaling.
        writer.setResolution(72);
        writer.setCreator(QStringLiteral("Quor"));
        QPainter painter;
        if (!painter.begin(&writer))
            return std::nullopt;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            // The writer opens with its first page ready, so three pages take two newPage calls.
            if (i > 0 && !writer.newPage())
                return std::nullopt;
            paintCentred(painter, *pages[i]);
        }
        // Ending the painter completes the document; until then the buffer holds only part of a
        // PDF.
        if (!painter.end())
            return std::nullopt;
    }
    buffer.close();
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

QString ReportPDF::writeFile(const QByteArray& bytes, const QString& path)
{
    if (const QString reason = ui::writeChosenFile(path, bytes); !reason.isEmpty())
        return saveFailure(reason);
    return {};
}

void ReportPDF::save(const ReportPageList& pages, const QString& suggestedName, QWidget* parent)
{
    // Rendering comes first, so the user is not asked for a destination when there is nothing to
    // write.
    const auto bytes = render(pages, 2.0);
    if (!bytes) {
        panels().alert(parent, QStringLiteral("Не удалось сформировать PDF"));
        return;
    }
    const QString path = ui::pathWithFilterExtension(
        panels().chooseSavePath(parent, QStringLiteral("Сохранить отчёт"), suggestedName + QStringLiteral(".pdf")),
        QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    if (const QString failure = writeFile(*bytes, path); !failure.isEmpty())
        panels().alert(parent, failure);
}

double ReportPDF::fitScale(const QSizeF& page, const QSizeF& printable)
{
    // QSizeF counts as empty when either side is zero or less, so the divisions below have
    // positive divisors.
    if (page.isEmpty() || printable.isEmpty())
        return 1.0;
    // For 595 x 842 in 559 x 806 the ratios are about 0.940 and 0.957; the smaller one wins, so
    // both sides fit.
    return std::min({1.0, printable.width() / page.width(), printable.height() / page.height()});
}

void ReportPDF::print(const ReportPageList& pages, QWidget* parent)
{
    if (pages.empty()) {
        panels().alert(parent, QStringLiteral("Не удалось сформировать PDF для печати"));
        return;
    }
    const auto entry = platform::PluginLibrary::entry<ReportPrintPlugin::Entry>(
        platform::PluginLibrary::pathOf(ReportPrintPlugin::fileName), ReportPrintPlugin::entryName);
    if (!entry) {
        panels().alert(parent, QStringLiteral("Печать недоступна"));
        return;
    }
    // The callback borrows the page list by reference, so it must not be used after the list is
    // gone.
    const auto paint = [&pages](QPainter& painter, std::size_t index, const ReportPrintPlugin::Sheet& sheet) {
        // Painter units become points; the printable area is measured in points too.
        const double scale = fitScale({kPageWidth, kPageHeight}, sheet.printable.size());
        painter.save();
        // The painter's origin is the printable area's corner (the page rect when
        // printing to the full page).
        const QPointF origin = sheet.fullPage ? sheet.printable.topLeft() : QPointF(0, 0);
        // The order matters: after this scale the offsets below are in points, and the fit scale
        // comes last so that it does not shrink them. With 559 x 806 printable the page becomes
        // about 559 x 791 and moves down about 7.5 points.
        painter.scale(sheet.dotsPerPoint, sheet.dotsPerPoint);
        painter.translate(origin.x() + (sheet.printable.width() - kPageWidth * scale) / 2,
                          origin.y() + (sheet.printable.height() - kPageHeight * scale) / 2);
        painter.scale(scale, scale);
        paintCentred(painter, *pages[index]);
        painter.restore();
    };
    const ReportPrintPlugin::Printed printed = (*entry)(pages.size(), paint, panels().printDialog, parent);
    if (printed.outcome == ReportPrintPlugin::Outcome::failed)
        panels().alert(parent, QStringLiteral("Печать недоступна"));
    // Printed and cancelled jobs end here without a message; a failed one has had its alert above.
    if (printed.outcome != ReportPrintPlugin::Outcome::toFile)
        return;
    if (const QString failure = writeFile(printed.pdf, printed.path); !failure.isEmpty())
        panels().alert(parent, failure);
}

void ReportPDF::setPanels(Panels replacement)
{
    // The whole set is replaced, so a replacement needs its own chooseSavePath and alert: calling
    // an empty std::function throws. Only printDialog may stay empty.
    panels() = std::move(replacement);
}

ReportPDF::Panels ReportPDF::defaultPanels()
{
    Panels result;
    result.chooseSavePath = [](QWidget* parent, const QString& title, const QString& proposedName) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return ui::askSaveFileName(parent, title, folder + QLatin1Char('/') + proposedName,
                                   QStringLiteral("PDF (*.pdf)"));
    };
    result.alert = [](QWidget* parent, const QString& message) { QMessageBox::warning(parent, QString(), message); };
    // No print dialog of its own: the plugin offers the system's.
    return result;
}

} // namespace quor::report
