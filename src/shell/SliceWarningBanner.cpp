// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/SliceWarningBanner.h"

#include "library/LibraryStore.h"
#include "shell/ShellColors.h"
#include "ui/HoverTooltip.h"
#include "ui/Symbols.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

namespace quor::shell {

namespace {

/// The amber dot of a warning status note.
class StatusDot : public QWidget {
public:
    explicit StatusDot(QWidget* parent) : QWidget(parent) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::QuorPalette::amber());
        painter.drawEllipse(rect());
    }
};

} // namespace

SliceWarningBanner::SliceWarningBanner(library::LibraryStore& store, QWidget* parent)
    : QWidget(parent), m_store(store)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 4, 4, 4);
    row->setSpacing(8);
    auto* dotColumn = new QVBoxLayout;
    dotColumn->setContentsMargins(0, 6 + 5, 0, 0);
    dotColumn->addWidget(new StatusDot(this));
    dotColumn->addStretch();
    row->addLayout(dotColumn);
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_text->setFont(ui::uiFont(13));
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, ui::QuorPalette::textPrimary());
    m_text->setPalette(palette);
    m_text->setContentsMargins(0, 6, 0, 0);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(m_text, 1, Qt::AlignTop);
    m_close = new QToolButton(this);
    m_close->setIcon(QIcon(QPixmap::fromImage(
        ui::Symbols::image(QStringLiteral("xmark"), 12, ui::QuorPalette::textSoft(), QFont::DemiBold, devicePixelRatioF()))));
    ui::hoverTooltip(m_close, QStringLiteral("Скрыть предупреждение"));
    m_close->setAccessibleName(QStringLiteral("Скрыть предупреждение"));
    m_close->setAutoRaise(true);
    m_close->setFixedSize(28, 28);
    m_close->setStyleSheet(QStringLiteral("QToolButton { color: rgba(242,244,248,204); background: rgba(255,255,255,15); border: 1px solid rgba(255,255,255,31); border-radius: 14px; } QToolButton:hover { background: rgba(255,255,255,31); }"));
    row->addWidget(m_close, 0, Qt::AlignTop);
    connect(m_close, &QToolButton::clicked, this, [this] { m_store.setSliceWarning(std::nullopt); });
    connect(&store, &library::LibraryStore::sliceWarningChanged, this, &SliceWarningBanner::refresh);
    refresh();
}

QString SliceWarningBanner::text() const
{
    return m_text->text();
}

int SliceWarningBanner::heightFor(int width) const
{
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
}

void SliceWarningBanner::refresh()
{
    const auto& warning = m_store.sliceWarning();
    m_text->setText(warning ? QString::fromStdString(*warning) : QString());
    setVisible(warning.has_value());
}

void SliceWarningBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintGlassPlate(painter, QRectF(rect()), 14, ui::QuorGlassWeight::small);
}

} // namespace quor::shell
