// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/QuorBanner.h"

#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/QuorCloseButton.h"
#include "ui/QuorLinkButton.h"
#include "ui/Symbols.h"
#include "ui/WidthCappedLayout.h"

#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quor::ui {

namespace {

// Lays out three message views: a glass banner with an optional link and a close button, a centred
// empty state with optional actions, and a centred failure note. They share the wrapping label
// made here, and the two private widgets draw the symbols. Contents are fixed at construction;
// afterwards only the empty state rearranges itself, turning its action row into a column when the
// width runs short. The label is returned without a parent, so the caller has to put it into a
// layout, which passes it to a widget.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour, Qt::Alignment alignment)
{
    auto* label = new QLabel(text);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

/// A symbol drawn at a fixed size.
class SymbolView : public QWidget {
public:
    SymbolView(QString symbol, double size, QColor colour, QSize box)
        : m_symbol(std::move(symbol)), m_size(size), m_colour(std::move(colour))
    {
        // The box is set apart from the symbol size, leaving room around the drawing: the banner
        // puts a 13 symbol into a 16 square.
        setFixedSize(box);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Symbols::paint(painter, QRectF(rect()), m_symbol, m_size, m_colour);
    }

private:
    QString m_symbol;
    double m_size;
    QColor m_colour;
};

/// The dashed 52 pt tile of the empty state.
class DashedTile : public QWidget {
public:
    explicit DashedTile(QString symbol) : m_symbol(std::move(symbol)) { setFixedSize(52, 52); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(Palette::quorAccent(), 1.5);
        // 4 / 1.5 is about 2.67 pen widths, which at a pen of 1.5 makes dashes and gaps 4 long.
        // Changing the pen's width means changing the divisor too.
        pen.setDashPattern({4 / 1.5, 4 / 1.5}); // dash lengths are in pen widths
        painter.setPen(pen);
        // The path runs half a pen width (0.75) inside the tile, so the stroke covers 0 to 52
        // without being cut. The radius 13.25 plus that 0.75 gives an outer corner of 14.
        painter.drawPath(roundedRect(QRectF(0.75, 0.75, 50.5, 50.5), 13.25));
        Symbols::paint(painter, QRectF(rect()), m_symbol, 24, Palette::quorAccent());
    }

private:
    QString m_symbol;
};

} // namespace

QuorBanner::QuorBanner(Options options, QWidget* parent)
    : QWidget(parent), m_icon(options.icon), m_tint(options.tint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    applyGlassShadow(this, QuorGlassWeight::small);
    // Without a maximum width the cap is infinite, so the same layout serves both cases and the
    // banner may grow freely.
    auto* capped = new WidthCappedLayout(options.maxWidth.value_or(std::numeric_limits<double>::infinity()), true, this);
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(14, 2, 4, 2);
    row->setSpacing(8);
    auto* symbol = new SymbolView(options.icon, 13, options.tint, QSize(16, 16));
    row->addWidget(symbol);
    auto* text = textLabel(options.text, uiFont(13, QFont::Medium), Palette::quorText(), Qt::AlignLeft | Qt::AlignVCenter);
    text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // The stretch gives spare width to the text, keeping the link and the close button at the
    // right edge.
    row->addWidget(text, 1);
    // The link needs both a title and a callback; with just one of them the banner shows no link
    // at all.
    if (!options.actionTitle.isEmpty() && options.action) {
        m_link = new QuorLinkButton(options.actionTitle);
        connect(m_link, &QuorControl::clicked, this, options.action);
        row->addWidget(m_link);
    }
    auto* close = new QuorCloseButton(options.closeHelp);
    // The click is only passed on: nothing here hides or deletes the banner, so that is left to
    // whoever handles closeRequested.
    connect(close, &QuorControl::clicked, this, &QuorBanner::closeRequested);
    row->addWidget(close);
    capped->addWidget(content);
    // Rounds down so that the widget never exceeds the cap: 420.7 becomes 420.
    if (options.maxWidth)
        setMaximumWidth(static_cast<int>(std::floor(*options.maxWidth)));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The text wraps, so a narrower banner has to be taller; this flag makes a parent layout ask
    // for the height at the given width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void QuorBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintGlass(painter, QRectF(rect()), 14, glassLook(QuorGlassWeight::small));
}

QuorEmptyState::QuorEmptyState(const QString& icon, const QString& title, const QString& subtitle, double titleSize,
                               bool onGlass, QList<QWidget*> actions, QWidget* parent)
    : QWidget(parent), m_actionWidgets(std::move(actions))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->setSpacing(14);
    // The actions stack instead of holding the block wide.
    outer->setSizeConstraint(QLayout::SetNoConstraint);
    // Equal stretches here and at the end keep the block vertically centred.
    outer->addStretch(1);
    outer->addWidget(new DashedTile(icon), 0, Qt::AlignHCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto* titleLabel = textLabel(title, uiFont(titleSize, QFont::DemiBold), Palette::quorText(), Qt::AlignHCenter);
    texts->addWidget(titleLabel);
    const QFont subtitleFont = uiFont(13);
    auto* subtitleLabel = textLabel(subtitle, subtitleFont,
                                    onGlass ? Palette::quorTextSecondary() : Palette::quorTextTertiary(), Qt::AlignHCenter | Qt::AlignTop);
    // Wraps at 280 pt; a short subtitle keeps its own width.
    const int subtitleWidth =
        std::min(280, static_cast<int>(std::ceil(QFontMetricsF(subtitleFont).horizontalAdvance(subtitle))) + 1);
    subtitleLabel->setFixedWidth(subtitleWidth);
    // As tall as its lines at that width, at most two: the label is cut below the second.
    // The layout takes a wrapped label's height from its size hint, which is worked out for
    // a width of its own choosing and left a second line outside.
    const int twoLines = static_cast<int>(std::ceil(QFontMetricsF(subtitleFont).lineSpacing() * 2));
    // Needs the fixed width set above, since the height follows from the wrapping: one line keeps
    // its own height, and three lines are held to the height of two.
    subtitleLabel->setFixedHeight(std::min(twoLines, subtitleLabel->heightForWidth(subtitleWidth)));
    texts->addWidget(subtitleLabel, 0, Qt::AlignHCenter);
    outer->addLayout(texts);
    if (!m_actionWidgets.isEmpty()) {
        // Starts as a row; resizeEvent picks the real direction once the width is known. With no
        // actions the layout is not created, which the other methods check for.
        m_actions = new QBoxLayout(QBoxLayout::LeftToRight);
        m_actions->setSpacing(8);
        for (QWidget* action : m_actionWidgets)
            m_actions->addWidget(action, 0, Qt::AlignCenter);
        outer->addLayout(m_actions);
        outer->setAlignment(m_actions, Qt::AlignHCenter);
    }
    outer->addStretch(1);
}

bool QuorEmptyState::actionsStacked() const
{
    return m_actions && m_actions->direction() == QBoxLayout::TopToBottom;
}

void QuorEmptyState::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_actions)
        return;
    int row = 0;
    for (QWidget* action : m_actionWidgets)
        row += action->sizeHint().width();
    // Adds the gaps between the actions, one fewer than their number. The 8 has to match the
    // layout's spacing.
    row += 8 * static_cast<int>(m_actionWidgets.size() - 1);
    // 48 is the outer layout's left and right margins of 24. Two actions 100 and 120 wide need 228
    // with their gap, so they stand side by side from a width of 276 and stack at 275.
    const auto direction = row <= width() - 48 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Sets the direction only on a real change, so an ordinary resize does not invalidate the
    // layout again.
    if (m_actions->direction() != direction)
        m_actions->setDirection(direction);
}

QuorFailureNote::QuorFailureNote(const QString& text, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    // The side margins make a long text wrap well before the edges; the stretches above and below
    // centre the symbol and the text together.
    column->setContentsMargins(40, 0, 40, 0);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle"), 24, Palette::quorDanger(), QSize(28, 28)),
                      0, Qt::AlignHCenter);
    column->addWidget(textLabel(text, uiFont(14), Palette::quorText(), Qt::AlignHCenter));
    column->addStretch(1);
    // The note's own name repeats the text, so assistive technologies can read the failure from
    // the widget itself.
    setAccessibleName(text);
}

} // namespace quor::ui
