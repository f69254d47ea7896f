// SPDX-License-Identifier: LicenseRef-Quor
// Report pages as an A4 PDF: rendered in memory, saved where the user chooses, or printed.
#pragma once

#include "report/ReportPageView.h"

#include <QtCore/QByteArray>
#include <QtCore/QRectF>
#include <QtCore/QString>

#include <cstddef>
#include <functional>
#include <optional>

class QPainter;
class QPrinter;
class QWidget;

namespace quor::report {

/// The one service that turns a list of finished pages into a PDF document (595 x 842
/// pt per page, text and shapes as vectors) and hands it to the user through a save
/// panel or the print dialog. Knows nothing of what the pages show; used by every
/// report. Main thread; the panels and alerts are modal.
class ReportPDF {
public:
    /// The document with one page per view, in order, each centred on its sheet.
    /// `scale` is the display scale the pages are drawn for; pictures keep their own
    /// pixels in the file. Nothing for an empty list (a PDF needs a page) or when the
    /// writer fails.
    static std::optional<QByteArray> render(const ReportPageList& pages, double scale);

    /// Writes `bytes` to a temporary file beside `path` and renames it over `path`, so
    /// a failed write leaves an existing file as it was. Empty on success, else
    /// "Не удалось сохранить файл: " and the reason.
    static QString writeFile(const QByteArray& bytes, const QString& path);

    /// Renders at scale 2, asks for a destination ("Сохранить отчёт", the suggested name
    /// + ".pdf") and writes it; "Не удалось сформировать PDF" or the write failure in
    /// an alert. Cancelling writes nothing and says nothing.
    static void save(const ReportPageList& pages, const QString& suggestedName, QWidget* parent);

    /// Offers the print dialog and prints the pages, each scaled down to the printable
    /// area (never up, never turned) and centred. The printer settings chosen are kept
    /// for later print jobs of the run. Printing goes through the plugin
    /// "quor_report_print.so" (Qt's print support), opened on the first print job.
    /// Printing to a PDF file is saved as `save` saves: whole or not at all, a failure
    /// told in an alert (Qt's own file printer leaves a cut file on a full disk and
    /// says nothing).
    static void print(const ReportPageList& pages, QWidget* parent);

    /// The scale (at most 1) that fits a page of `page` points into `printable` points.
    static double fitScale(const QSizeF& page, const QSizeF& printable);

    /// The modal pieces, replaceable by tests: the save panel (returns the chosen path,
    /// empty when cancelled), the warning alert and the print dialog (true to print; none
    /// for the system's dialog).
    struct Panels {
        std::function<QString(QWidget* parent, const QString& title, const QString& proposedName)> chooseSavePath;
        std::function<void(QWidget* parent, const QString& message)> alert;
        std::function<bool(QPrinter& printer, QWidget* parent)> printDialog;
    };
    static void setPanels(Panels panels);
    static Panels defaultPanels();
};

/// The plugin that prints report pages, so that the program starts without Qt's print
/// support. Its one entry point asks for the printer (through `dialog`, or the system's
/// print dialog when none is given) and draws the pages onto it; the printer it keeps
/// is the one every print job of the run starts from. When the user prints to a PDF
/// file, the plugin draws the pages into memory and hands back the bytes and the path
/// for the program to write.
namespace ReportPrintPlugin {

inline constexpr char fileName[] = "quor_report_print.so";
inline constexpr char entryName[] = "quorPrintReportPagesV2";

enum class Outcome { printed, cancelled, failed, toFile };

/// What a print job came to; `pdf` and `path` only for `Outcome::toFile`.
struct Printed {
    Outcome outcome = Outcome::failed;
    QByteArray pdf;
    QString path;
};

/// The printer's sheet: its dots per point, its printable area in points, and whether
/// the painter's origin is the paper's corner (printing to the full page) rather than
/// the printable area's.
struct Sheet {
    double dotsPerPoint = 1.0;
    QRectF printable;
    bool fullPage = false;
};

/// Draws page `index` of the job with `painter` on `sheet`.
using PaintPage = std::function<void(QPainter& painter, std::size_t index, const Sheet& sheet)>;
using Dialog = std::function<bool(QPrinter& printer, QWidget* parent)>;
using Entry = Printed (*)(std::size_t pageCount, const PaintPage& paint, const Dialog& dialog, QWidget* parent);

} // namespace ReportPrintPlugin

} // namespace quor::report
