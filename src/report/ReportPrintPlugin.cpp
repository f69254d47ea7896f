// SPDX-License-Identifier: LicenseRef-Quor
// The body of the plugin quor_report_print.so: report pages onto a printer through Qt's
// print support. Built only into the plugin, never into the program.
#include "report/ReportPDF.h"

#include <QtCore/QBuffer>
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>

#include <type_traits>

namespace {

using quor::report::ReportPrintPlugin::Outcome;

/// The printer every print job of the run starts from: the settings chosen are kept.
QPrinter& sharedPrinter()
{
    static QPrinter printer(QPrinter::HighResolution);
    static const bool prepared = [] {
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        return true;
    }();
    (void)prepared;
    return printer;
}

bool systemDialog(QPrinter& printer, QWidget* parent)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

using quor::report::ReportPrintPlugin::PaintPage;
using quor::report::ReportPrintPlugin::Printed;
using quor::report::ReportPrintPlugin::Sheet;

bool paintAll(QPainter& painter, QPagedPaintDevice& device, std::size_t pageCount, const PaintPage& paint,
              const Sheet& sheet)
{
    for (std::size_t i = 0; i < pageCount; ++i) {
        if (i > 0 && !device.newPage())
            return false;
        paint(painter, i, sheet);
    }
    return painter.end();
}

/// The job drawn as a PDF in memory on the printer's paper and margins: Qt's file printer
/// writes straight into the chosen file and reports success when the disk filled up.
Printed printToMemory(const QPrinter& printer, std::size_t pageCount, const PaintPage& paint)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly))
            return {};
        QPdfWriter writer(&buffer);
        writer.setPageLayout(printer.pageLayout());
        writer.setResolution(printer.resolution());
        writer.setCreator(QStringLiteral("Quor"));
        if (!printer.docName().isEmpty())
            writer.setTitle(printer.docName());
        QPainter painter;
        if (!painter.begin(&writer))
            return {};
        const QPageLayout layout = writer.pageLayout();
        const Sheet sheet{writer.resolution() / 72.0, layout.paintRect(QPageLayout::Point),
                          layout.mode() == QPageLayout::FullPageMode};
        if (!paintAll(painter, writer, pageCount, paint, sheet))
            return {};
    }
    if (bytes.isEmpty())
        return {};
    return {Outcome::toFile, bytes, printer.outputFileName()};
}

Printed printPages(std::size_t pageCount, const PaintPage& paint,
                   const quor::report::ReportPrintPlugin::Dialog& dialog, QWidget* parent)
{
    QPrinter& printer = sharedPrinter();
    if (!(dialog ? dialog(printer, parent) : systemDialog(printer, parent)))
        return {Outcome::cancelled, {}, {}};
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        return printToMemory(printer, pageCount, paint);
    QPainter painter;
    if (!painter.begin(&printer))
        return {};
    const Sheet sheet{printer.resolution() / 72.0, printer.pageLayout().paintRect(QPageLayout::Point),
                      printer.fullPage()};
    return {paintAll(painter, printer, pageCount, paint, sheet) ? Outcome::printed : Outcome::failed, {}, {}};
}

} // namespace

extern "C" __attribute__((visibility("default"))) Printed
quorPrintReportPagesV2(std::size_t pageCount, const quor::report::ReportPrintPlugin::PaintPage& paint,
                       const quor::report::ReportPrintPlugin::Dialog& dialog, QWidget* parent)
{
    return printPages(pageCount, paint, dialog, parent);
}

// The entry point has the type the program calls it through.
static_assert(std::is_same_v<decltype(&quorPrintReportPagesV2), quor::report::ReportPrintPlugin::Entry>);
