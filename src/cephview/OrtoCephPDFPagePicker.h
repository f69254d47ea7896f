// SPDX-License-Identifier: LicenseRef-Quor
// The sheet that picks which page of a PDF of several pages is the cephalogram.
#pragma once

#include "cephview/OrtoCephSheet.h"

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;

namespace quor::cephview {

class PdfPages;

/// The PDF file chosen by the user and its page count (counted before the sheet shows).
struct OrtoCephPDFSelection {
    std::filesystem::path url;
    int pageCount = 0;
    bool operator==(const OrtoCephPDFSelection&) const = default;
};

/// A large preview of one page of a PDF: the page drawn from its crop box into 1120 ×
/// 860, scaled to fit, on white. A file that does not open stays white; choosing the
/// page on show again draws nothing anew. Main thread.
class OrtoCephPDFPreview : public QWidget {
    Q_OBJECT
public:
    explicit OrtoCephPDFPreview(const std::filesystem::path& url, QWidget* parent = nullptr);
    ~OrtoCephPDFPreview() override;

    void setPageIndex(int pageIndex);
    std::optional<int> shownPage() const { return m_shownPage; }
    const QImage& image() const { return m_image; }
    /// How many pages were drawn so far.
    int renderCount() const { return m_renders; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<PdfPages> m_document;
    std::optional<int> m_shownPage;
    QImage m_image;
    int m_renders = 0;
};

/// "Выберите страницу с ТРГ": the file's name, the preview and "Страница" with one entry
/// per page ("4 из 6"). "Открыт ТРГ" (Return) calls `onOpen` with the zero-based page,
/// "Отмена" (Escape) `onCancel`; the sheet never closes itself.
class OrtoCephPDFPagePicker : public OrtoCephSheet {
    Q_OBJECT
public:
    OrtoCephPDFPagePicker(OrtoCephPDFSelection selection, std::function<void(int)> onOpen,
                          std::function<void()> onCancel, QWidget* parent = nullptr);

    int pageIndex() const { return m_pageIndex; }
    void setPageIndex(int pageIndex);
    QComboBox* pagePicker() const { return m_picker; }
    OrtoCephPDFPreview* preview() const { return m_preview; }

private:
    OrtoCephPDFSelection m_selection;
    int m_pageIndex = 0;
    QComboBox* m_picker = nullptr;
    OrtoCephPDFPreview* m_preview = nullptr;
};

} // namespace quor::cephview
