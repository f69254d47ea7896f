// SPDX-License-Identifier: LicenseRef-Quor
// The pages of a PDF file, read by a plugin so that the program starts without the PDF library.
#pragma once

#include <QtCore/QSize>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <expected>
#include <filesystem>
#include <memory>

namespace quor::cephview {

/// One opened PDF file. Made by the plugin "quor_pdf_pages.so" (QtPdf with its network
/// and Kerberos libraries), opened on the first PDF; the plugin stays loaded for the
/// rest of the run, so a document may live as long as its owner wants. Main thread.
class PdfPages {
public:
    virtual ~PdfPages() = default;
    virtual int pageCount() const = 0;
    /// The page size as shown, in points: the crop box within the media box, turned by
    /// the page's own rotation. Empty for a page that does not exist.
    virtual QSizeF pagePointSize(int page) const = 0;
    /// The page drawn into `size` pixels, with its annotations when asked; a null image
    /// when it cannot be drawn.
    virtual QImage render(int page, QSize size, bool annotations) const = 0;
};

/// Why a PDF file did not open.
enum class PdfOpenError {
    locked,     ///< the file asks for a password
    invalid,    ///< no readable PDF (missing, damaged, not a PDF)
    noPlugin,   ///< the plugin is missing, refused or does not load
};

/// The PDF file at `file`, through the plugin.
std::expected<std::unique_ptr<PdfPages>, PdfOpenError> openPdfPages(const std::filesystem::path& file);

namespace PdfPagesPlugin {

inline constexpr char fileName[] = "quor_pdf_pages.so";
inline constexpr char entryName[] = "quorOpenPdfPagesV1";

/// What the entry point reports besides the document.
enum class Status { opened, locked, invalid };

/// Opens the file named `file`: a new document (owned by the caller) when `status` is
/// `opened`, else null.
using Entry = PdfPages* (*)(const QString& file, Status& status);

} // namespace PdfPagesPlugin

} // namespace quor::cephview
