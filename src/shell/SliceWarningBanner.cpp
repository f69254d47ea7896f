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

/// The dot of a status note: amber for a warning, red for a failure.
class StatusDot : public QWidget {
public:
    // The fixed 8 by 8 size keeps the row layout from stretching the dot, so the ellipse that
    // fills its rectangle stays a circle.
    StatusDot(QColor colour, QWidget* parent) : QWidget(parent), m_colour(colour) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        painter.drawEllipse(rect());
    }

private:
    QColor m_colour;
};

} // namespace

// Builds the row, then ties the close button and the refreshes to the store signals of the one
// chosen topic. The topic is fixed for the banner's life. The store is held by reference and not
// owned, so it must outlive the banner.
SliceWarningBanner::SliceWarningBanner(library::LibraryStore& store, QWidget* parent, Topic topic)
    : QWidget(parent), m_store(store), m_topic(topic)
{
    const bool failure = topic == Topic::openFailure;
    const QString closeText = failure ? QStringLiteral("Скрыть сообщение") : QStringLiteral("Скрыть предупреждение");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 4, 4, 4);
    row->setSpacing(8);
    auto* dotColumn = new QVBoxLayout;
    // The 6 repeats the top margin of the text and the 5 lowers the dot within the first line: its
    // top is at 11 and its centre at 15 in the column. The stretch below keeps it there when the
    // text wraps to more lines.
    dotColumn->setContentsMargins(0, 6 + 5, 0, 0);
    dotColumn->addWidget(new StatusDot(failure ? ui::QuorPalette::danger() : ui::QuorPalette::amber(), this));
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
    ui::hoverTooltip(m_close, closeText);
    m_close->setAccessibleName(closeText);
    m_close->setAutoRaise(true);
    m_close->setFixedSize(28, 28);
    m_close->setStyleSheet(QStringLiteral("QToolButton { color: rgba(242,244,248,204); background: rgba(255,255,255,15); border: 1px solid rgba(255,255,255,31); border-radius: 14px; } QToolButton:hover { background: rgba(255,255,255,31); }"));
    row->addWidget(m_close, 0, Qt::AlignTop);
    if (failure) {
        // The button changes only the store. The banner disappears because the store's change
        // signal leads back to refresh(), so the text and the visibility have a single source.
        connect(m_close, &QToolButton::clicked, this, [this] { m_store.setLastError(std::nullopt); });
        connect(&store, &library::LibraryStore::lastErrorChanged, this, &SliceWarningBanner::refresh);
        // Whether a failure is shown also depends on the open tabs and the current mode, so a
        // change of either must refresh the banner even when the error itself stays the same.
        connect(&store, &library::LibraryStore::openTabsChanged, this, &SliceWarningBanner::refresh);
        connect(&store, &library::LibraryStore::currentModeChanged, this, &SliceWarningBanner::refresh);
    } else {
        connect(m_close, &QToolButton::clicked, this, [this] { m_store.setSliceWarning(std::nullopt); });
        connect(&store, &library::LibraryStore::sliceWarningChanged, this, &SliceWarningBanner::refresh);
    }
    // The signals tell only of later changes; this first call picks up a text the store already
    // holds and hides the banner when there is none.
    refresh();
}

std::optional<std::string> SliceWarningBanner::shownText() const
{
    if (m_topic == Topic::sliceWarning)
        return m_store.sliceWarning();
    // The error is only held back here, not cleared: one still in the store when the user leaves
    // the comparison mode is shown then.
    if (m_store.openTabs().empty() || m_store.currentMode() == library::ViewerMode::comparison)
        return std::nullopt;
    return m_store.lastError();
}

QString SliceWarningBanner::text() const
{
    return m_text->text();
}

int SliceWarningBanner::heightFor(int width) const
{
    // The wrapping label makes the height depend on the width. At a width of 400 the text gets
    // 330: 400 less 18 for the side margins, 8 for the dot, 28 for the button and 16 for two gaps.
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
}

void SliceWarningBanner::refresh()
{
    const std::optional<std::string> text = shownText();
    m_text->setText(text ? QString::fromStdString(*text) : QString());
    setVisible(text.has_value());
}

void SliceWarningBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintGlassPlate(painter, QRectF(rect()), 14, ui::QuorGlassWeight::small);
}

} // namespace quor::shell
