// SPDX-License-Identifier: LicenseRef-Quor
// The body of the plugin quor_report_print.so: report pages onto a printer through Qt's
// print support. Built only into the plugin, never into the program.
#include "report/ReportPDF.h"

#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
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

Outcome printPages(std::size_t pageCount, const quor::report::ReportPrintPlugin::PaintPage& paint,
                   const quor::report::ReportPrintPlugin::Dialog& dialog, QWidget* parent)
{
    QPrinter& printer = sharedPrinter();
    if (!(dialog ? dialog(printer, parent) : systemDialog(printer, parent)))
        return Outcome::cancelled;
    QPainter painter;
    if (!painter.begin(&printer))
        return Outcome::failed;
    const quor::report::ReportPrintPlugin::Sheet sheet{printer.resolution() / 72.0,
                                                        printer.pageLayout().paintRect(QPageLayout::Point),
                                                        printer.fullPage()};
    for (std::size_t i = 0; i < pageCount; ++i) {
        if (i > 0 && !printer.newPage())
            return Outcome::failed;
        paint(painter, i, sheet);
    }
    return painter.end() ? Outcome::printed : Outcome::failed;
}

} // namespace

extern "C" __attribute__((visibility("default"))) Outcome
quorPrintReportPagesV1(std::size_t pageCount, const quor::report::ReportPrintPlugin::PaintPage& paint,
                       const quor::report::ReportPrintPlugin::Dialog& dialog, QWidget* parent)
{
    return printPages(pageCount, paint, dialog, parent);
}

// The entry point has the type the program calls it through.
static_assert(std::is_same_v<decltype(&quorPrintReportPagesV1), quor::report::ReportPrintPlugin::Entry>);
