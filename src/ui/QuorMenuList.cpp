// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/QuorMenuList.h"

#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace quor::ui {

// Builds the rows of a popover menu and brings mouse and keyboard presses together in
// QuorMenuItem::trigger. The list holds the keyboard focus and the highlight, while the rows only
// paint it. A row reaches its list by walking up its parents, and the list passes the dismissal on
// to the callback its host installed. Highlight numbers count menu items only, in layout order,
// not dividers or other widgets.
std::optional<int> nextMenuRow(std::optional<int> current, const QList<bool>& enabled, int direction)
{
    const int count = static_cast<int>(enabled.size());
    if (count == 0)
        return std::nullopt;
    // With nothing highlighted, the start lies just outside the list, so the first step down lands
    // on row 0 and the first step up on the last row.
    int row = current ? *current : (direction > 0 ? -1 : count);
    for (int step = 0; step < count; ++step) {
        // Adding count before the second remainder matters because C++ gives -1 % 3 as -1: up from
        // row 0 of 3 becomes row 2. With rows on, off, on, down from 0 skips 1 and returns 2.
        // After count steps the search is back at its start, so a sole enabled row finds itself.
        row = ((row + direction) % count + count) % count;
        if (enabled.at(row))
            return row;
    }
    return std::nullopt;
}

QuorMenuItem::QuorMenuItem(Options options, std::function<void()> action, QWidget* parent)
    : QuorControl(parent), m_options(std::move(options)), m_action(std::move(action))
{
    setPressScales(false);
    setFixedHeight(34);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Clicking a row must not take the focus from the list, which handles the arrow keys.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(m_options.title);
    if (m_options.trailingWidget) {
        m_options.trailingWidget->setParent(this);
        // Lets presses on the trailing widget fall through to the row.
        m_options.trailingWidget->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    connect(this, &QuorControl::clicked, this, &QuorMenuItem::trigger);
}

double QuorMenuItem::trailingWidth() const
{
    // A trailing widget wins over trailing text. A widget without a layout may hint -1, which the
    // minimum size raises to at least 0. resizeEvent uses the same formula, so the reserved and
    // the placed width agree.
    if (m_options.trailingWidget)
        return m_options.trailingWidget->sizeHint().expandedTo(m_options.trailingWidget->minimumSize()).width();
    if (!m_options.trailing.isEmpty())
        return QFontMetricsF(uiFont(12)).horizontalAdvance(m_options.trailing);
    return 0;
}

void QuorMenuItem::resizeEvent(QResizeEvent* event)
{
    QuorControl::resizeEvent(event);
    if (QWidget* trailing = m_options.trailingWidget) {
        const QSize size = trailing->sizeHint().expandedTo(trailing->minimumSize());
        // Right-aligned 10 pt from the edge and centred vertically: a 30 x 16 badge in a 200 pt
        // row goes to x 160, y 9.
        trailing->setGeometry(width() - 10 - size.width(), (height() - size.height()) / 2, size.width(), size.height());
    }
}

void QuorMenuItem::trigger()
{
    // The keyboard calls this directly, so the enabled check cannot be left to the click handling.
    if (!isEnabled())
        return;
    if (!m_options.keepsOpen) {
        for (QWidget* up = parentWidget(); up; up = up->parentWidget())
            if (auto* list = qobject_cast<QuorMenuList*>(up)) {
                // The menu closes before the action runs. m_action is read from this row
                // afterwards, so the dismiss callback must not delete the row on the spot.
                list->dismiss();
                break;
            }
    }
    if (m_action)
        m_action();
}

void QuorMenuItem::setHighlighted(bool on)
{
    m_highlighted = on;
    update();
}

QSize QuorMenuItem::sizeHint() const
{
    // 10 pt on each side plus 16 pt before the trailing content. An 80 pt title with check, icon
    // and 25 pt trailing text needs 201, and paintFace then leaves exactly 80 for the title.
    double width = 20 + QFontMetricsF(uiFont(13, QFont::Medium)).horizontalAdvance(m_options.title) + 16;
    if (m_options.selected)
        width += 30;
    if (!m_options.icon.isEmpty())
        width += 30;
    width += trailingWidth();
    return {static_cast<int>(std::ceil(width)), 34};
}

void QuorMenuItem::paintFace(QPainter& painter)
{
    // A keyboard highlight counts as full hover; a disabled row shows neither.
    const double hover = isEnabled() ? std::max(hoverProgress(), m_highlighted ? 1.0 : 0.0) : 0.0;
    painter.fillPath(roundedRect(QRectF(rect()), 9), Palette::white(0.06 * hover));
    const QColor titleColour = m_options.destructive ? Palette::quorDanger() : Palette::quorText();
    double x = 10;
    const double h = height();
    // The column is kept even when the value is false, so checked and unchecked titles line up.
    if (m_options.selected) {
        if (*m_options.selected)
            Symbols::paint(painter, QRectF(x, 0, 20, h), QStringLiteral("checkmark"), 11, Palette::quorText(),
                           QFont::DemiBold);
        x += 30;
    }
    if (!m_options.icon.isEmpty()) {
        Symbols::paint(painter, QRectF(x, 0, 20, h), m_options.icon, 14,
                       m_options.destructive ? Palette::quorDanger() : Palette::quorTextSecondary());
        x += 30;
    }
    const double trailing = trailingWidth();
    if (!m_options.trailingWidget && !m_options.trailing.isEmpty()) {
        painter.setFont(uiFont(12));
        painter.setPen(Palette::quorTextSecondary());
        painter.drawText(QRectF(width() - 10 - trailing, 0, trailing + 1, h), Qt::AlignVCenter, m_options.trailing);
    }
    const QFont font = uiFont(13, QFont::Medium);
    const double room = width() - 10 - trailing - 16 - x;
    painter.setFont(font);
    painter.setPen(titleColour);
    painter.drawText(QRectF(x, 0, room, h), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(m_options.title, Qt::ElideRight, room));
}

QuorMenuDivider::QuorMenuDivider(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(9);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void QuorMenuDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRectF(4, 4, width() - 8, 1), Palette::quorDivider());
}

QuorMenuList::QuorMenuList(std::optional<double> width, QWidget* parent)
    : QWidget(parent), m_rows(new QVBoxLayout(this))
{
    m_rows->setContentsMargins(6, 6, 6, 6);
    m_rows->setSpacing(2);
    setFocusPolicy(Qt::StrongFocus);
    if (width)
        setFixedWidth(static_cast<int>(std::lround(*width)));
    else
        setMinimumWidth(168);
}

QuorMenuItem* QuorMenuList::addItem(QuorMenuItem::Options options, std::function<void()> action)
{
    auto* item = new QuorMenuItem(std::move(options), std::move(action));
    // The layout gives the row its parent, this list, which is what trigger() later finds.
    m_rows->addWidget(item);
    return item;
}

void QuorMenuList::addDivider()
{
    m_rows->addWidget(new QuorMenuDivider);
}

void QuorMenuList::addWidget(QWidget* row)
{
    m_rows->addWidget(row);
}

void QuorMenuList::dismiss() const
{
    if (m_dismiss)
        m_dismiss();
}

QList<QuorMenuItem*> QuorMenuList::items() const
{
    // With an item, a divider and an item, the second item has index 1, though its layout index is
    // 2.
    QList<QuorMenuItem*> result;
    for (int i = 0; i < m_rows->count(); ++i)
        if (auto* item = qobject_cast<QuorMenuItem*>(m_rows->itemAt(i)->widget()))
            result.append(item);
    return result;
}

void QuorMenuList::highlight(std::optional<int> row)
{
    const auto rows = items();
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i]->setHighlighted(row && *row == i);
    m_highlighted = row;
}

void QuorMenuList::keyPressEvent(QKeyEvent* event)
{
    const auto rows = items();
    // Gathered again on each key press, because rows can be added, enabled or disabled while the
    // menu is up.
    QList<bool> enabled;
    for (const auto* item : rows)
        enabled.append(item->isEnabled());
    switch (event->key()) {
    case Qt::Key_Down:
        highlight(nextMenuRow(m_highlighted, enabled, +1));
        break;
    case Qt::Key_Up:
        highlight(nextMenuRow(m_highlighted, enabled, -1));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Without a highlight the key is still accepted but does nothing.
        if (m_highlighted && *m_highlighted < rows.size())
            rows[*m_highlighted]->trigger();
        break;
    case Qt::Key_Escape:
        dismiss();
        break;
    default:
        // Other keys go to the base class, and the return skips accept() so that they can travel
        // on to the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

} // namespace quor::ui
