// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/OrtoCephPDFPagePicker.h"

#include "cephview/PdfPages.h"

#include "ui/Palette.h"
#include "ui/QuorPanelButton.h"
#include "ui/Glass.h"

#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>

#include <cmath>

namespace quor::cephview {
namespace {

// Lets the user choose one page of a PDF and shows a rendered preview of it. The picker holds the
// chosen index and keeps the combo box and the preview in step through setPageIndex(), whichever
// side the change comes from. The preview opens the document once, renders a page when a different
// one is asked for, and paints from the stored picture. Opening and cancelling pass through the
// sheet's default and cancel actions to the caller's callbacks.
const QSize kThumbnail(1120, 860);

QString fromPath(const std::filesystem::path& path)
{
    const std::string text = path.string();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

OrtoCephPDFPreview::OrtoCephPDFPreview(const std::filesystem::path& url, QWidget* parent)
    : QWidget(parent)
{
    // If the document does not open, m_document stays empty: setPageIndex() then returns early and
    // the preview remains a white card.
    if (auto document = openPdfPages(url))
        m_document = std::move(*document);
}

OrtoCephPDFPreview::~OrtoCephPDFPreview() = default;

void OrtoCephPDFPreview::setPageIndex(int pageIndex)
{
    // A page already shown is not rendered again. The early returns here and below leave the
    // previous picture and m_shownPage untouched, so a page that failed to render is tried again
    // on the next request.
    if (m_shownPage == pageIndex || !m_document || pageIndex < 0 || pageIndex >= m_document->pageCount())
        return;
    // The page fitted into 1120 × 860 points (QtPdf applies the crop box and rotation).
    const QSizeF page = m_document->pagePointSize(pageIndex);
    // Written as a negation so that a size that is not a number is refused along with zero and
    // negative ones, before the divisions.
    if (!(page.width() > 0 && page.height() > 0))
        return;
    // The smaller ratio keeps the whole page inside the box. A 595 × 842 page gives min(1.88,
    // 1.02), so it is rendered at 608 × 860.
    const double scale = std::min(kThumbnail.width() / page.width(), kThumbnail.height() / page.height());
    // A very long, thin page could round to 0 on one side; at least one pixel is kept.
    const QSize size(std::max(1, int(std::lround(page.width() * scale))), std::max(1, int(std::lround(page.height() * scale))));
    QImage rendered = m_document->render(pageIndex, size, /*annotations=*/false);
    if (rendered.isNull())
        return;
    // The rendered page can have transparent areas, so it is laid on an opaque white picture.
    QImage onWhite(rendered.size(), QImage::Format_RGB32);
    onWhite.fill(Qt::white);
    // The temporary painter ends with this statement, which releases onWhite before it is moved
    // into m_image.
    QPainter(&onWhite).drawImage(0, 0, rendered);
    m_image = std::move(onWhite);
    m_shownPage = pageIndex;
    ++m_renders;
    update();
}

void OrtoCephPDFPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(ui::roundedRect(QRectF(rect()), 9));
    painter.fillRect(rect(), Qt::white);
    if (m_image.isNull())
        return;
    // Fits the picture without distortion and centres it: 608 × 860 in a 560 × 430 widget becomes
    // 304 × 430 with 128 free on the left and right.
    const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}

OrtoCephPDFPagePicker::OrtoCephPDFPagePicker(OrtoCephPDFSelection selection, std::function<void(int)> onOpen,
                                             std::function<void()> onCancel, QWidget* parent)
    : OrtoCephSheet(parent), m_selection(std::move(selection))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(cephSheetLabel(QStringLiteral("Выберите страницу с ТРГ"), 18, QFont::DemiBold,
                                     ui::Palette::quorText(), this));
    QLabel* name = cephSheetLabel(fromPath(m_selection.url.filename()), 12, QFont::Normal,
                                  ui::Palette::quorTextSecondary(), this);
    name->setMaximumWidth(560);
    // A file name that contains markup is shown literally instead of being formatted.
    name->setTextFormat(Qt::PlainText);
    column->addWidget(name);
    m_preview = new OrtoCephPDFPreview(m_selection.url, this);
    m_preview->setFixedSize(560, 430);
    column->addWidget(m_preview);

    auto* row = new QHBoxLayout;
    auto* caption = cephSheetLabel(QStringLiteral("Страница"), 13, QFont::Normal, ui::Palette::quorText(), this);
    m_picker = new QComboBox(this);
    // Labels count from 1 while indexes count from 0, so the first of three pages reads "1 из 3"
    // at index 0. A negative page count adds no items.
    for (int i = 0; i < std::max(m_selection.pageCount, 0); ++i)
        m_picker->addItem(QStringLiteral("%1 из %2").arg(i + 1).arg(m_selection.pageCount), i);
    // The box gets what the caption and a 6 wide gap leave of 220, so a longer caption narrows it.
    m_picker->setFixedWidth(220 - caption->sizeHint().width() - 6);
    m_picker->setAccessibleName(QStringLiteral("Страница"));
    row->addWidget(caption);
    row->addWidget(m_picker);
    row->addStretch(1);
    auto* cancel = new ui::QuorPanelButton(QStringLiteral("Отмена"), {}, this);
    cancel->setHelp(QStringLiteral("Закрыть выбор страницы"));
    auto* open = new ui::QuorPanelButton(QStringLiteral("Открыть ТРГ"), {}, this);
    open->setHelp(QStringLiteral("Открыть выбранную страницу как снимок"));
    open->setProminent(true);
    row->addWidget(cancel);
    row->addWidget(open);
    column->addLayout(row);

    // m_pageIndex is read when the action runs, so the page current at that moment is handed on.
    // An empty callback is skipped because calling it would throw.
    setDefaultAction([this, onOpen] {
        if (onOpen)
            onOpen(m_pageIndex);
    });
    setCancelAction([onCancel] {
        if (onCancel)
            onCancel();
    });
    // The buttons run the sheet's own actions, so a click and the sheet's other triggers share one
    // path.
    connect(open, &ui::QuorControl::clicked, this, [this] { runDefaultAction(); });
    connect(cancel, &ui::QuorControl::clicked, this, [this] { runCancelAction(); });
    // Connected after the items are added, because adding the first one changes the current index
    // and would already call setPageIndex(). The first page is therefore requested explicitly
    // below.
    connect(m_picker, &QComboBox::currentIndexChanged, this, [this](int index) { setPageIndex(index); });
    m_preview->setPageIndex(0);
}

void OrtoCephPDFPagePicker::setPageIndex(int pageIndex)
{
    // The combo box reports −1 when it has no current item; the last chosen page is then kept.
    if (pageIndex < 0)
        return;
    m_pageIndex = pageIndex;
    // Changing the combo box calls this method again through its signal. The nested call finds the
    // indexes equal and goes on to the preview, so the recursion stops there, and the outer call
    // finds a rendered page already shown.
    if (m_picker->currentIndex() != pageIndex)
        m_picker->setCurrentIndex(pageIndex);
    m_preview->setPageIndex(pageIndex);
}

} // namespace quor::cephview
