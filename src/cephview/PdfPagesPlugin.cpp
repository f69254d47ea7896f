// SPDX-License-Identifier: LicenseRef-Quor
// The body of the plugin quor_pdf_pages.so: PDF files through QtPdf.
// Built only into the plugin, never into the program.
#include "cephview/PdfPages.h"

#include <QtPdf/QPdfDocument>

#include <memory>
#include <type_traits>

namespace {

class QtPdfPages final : public quor::cephview::PdfPages {
public:
    QPdfDocument::Error load(const QString& file) { return m_document.load(file); }
    int pageCount() const override { return m_document.pageCount(); }
    QSizeF pagePointSize(int page) const override { return m_document.pagePointSize(page); }
    QImage render(int page, QSize size, bool annotations) const override
    {
        QPdfDocumentRenderOptions options;
        if (annotations)
            options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
        return m_document.render(page, size, options);
    }

private:
    // QPdfDocument::render is not const, though it changes nothing one can see.
    mutable QPdfDocument m_document;
};

} // namespace

extern "C" __attribute__((visibility("default"))) quor::cephview::PdfPages*
quorOpenPdfPagesV1(const QString& file, quor::cephview::PdfPagesPlugin::Status& status)
{
    using Status = quor::cephview::PdfPagesPlugin::Status;
    auto document = std::make_unique<QtPdfPages>();
    const QPdfDocument::Error error = document->load(file);
    if (error == QPdfDocument::Error::IncorrectPassword) {
        status = Status::locked;
        return nullptr;
    }
    if (error != QPdfDocument::Error::None) {
        status = Status::invalid;
        return nullptr;
    }
    status = Status::opened;
    return document.release();
}

// The entry point has the type the program calls it through.
static_assert(std::is_same_v<decltype(&quorOpenPdfPagesV1), quor::cephview::PdfPagesPlugin::Entry>);
