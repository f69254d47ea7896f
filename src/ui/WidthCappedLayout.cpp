// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/WidthCappedLayout.h"

#include <algorithm>
#include <cmath>

namespace quor::ui {

// Lays out a single child at the top left, no wider than a cap and no wider than the child's own
// hint. The size hint, the height for a width and the final geometry all go through childSize,
// which takes its offer from cappedWidth, so they agree on the child's size.
std::optional<double> cappedWidth(std::optional<double> proposed, double maxWidth, bool shrinks)
{
    // With a cap of 300 and 200 proposed, a shrinking layout offers 200 and any other 300. An
    // infinite result means no limit and comes back empty.
    const double width = shrinks ? std::min(proposed.value_or(maxWidth), maxWidth) : maxWidth;
    if (!std::isfinite(width))
        return std::nullopt;
    return width;
}

WidthCappedLayout::WidthCappedLayout(double maxWidth, bool shrinks, QWidget* parent)
    : QLayout(parent), m_maxWidth(maxWidth), m_shrinks(shrinks)
{
    setContentsMargins(0, 0, 0, 0);
}

WidthCappedLayout::~WidthCappedLayout()
{
    // QLayout leaves its items to the subclass, so both the child and the unused items are deleted
    // here.
    delete m_child;
    qDeleteAll(m_ignored);
}

void WidthCappedLayout::addItem(QLayoutItem* item)
{
    if (!m_child)
        m_child = item;
    else
        m_ignored.append(item);
}

QLayoutItem* WidthCappedLayout::itemAt(int index) const
{
    if (index == 0)
        return m_child;
    return index > 0 && index <= m_ignored.size() ? m_ignored.at(index - 1) : nullptr;
}

QLayoutItem* WidthCappedLayout::takeAt(int index)
{
    if (index == 0 && m_child) {
        QLayoutItem* item = m_child;
        // The next item moves up, so index 0 stays filled while items remain.
        m_child = m_ignored.isEmpty() ? nullptr : m_ignored.takeFirst();
        return item;
    }
    return index > 0 && index <= m_ignored.size() ? m_ignored.takeAt(index - 1) : nullptr;
}

int WidthCappedLayout::count() const
{
    return (m_child ? 1 : 0) + static_cast<int>(m_ignored.size());
}

QSize WidthCappedLayout::childSize(std::optional<double> proposed) const
{
    if (!m_child)
        return {0, 0};
    const int ideal = m_child->sizeHint().width();
    const auto offered = cappedWidth(proposed, m_maxWidth, m_shrinks);
    // The child takes no more than it needs within the offer (text shorter than the cap).
    const int width = offered ? std::min(ideal, static_cast<int>(std::floor(*offered))) : ideal;
    const int height = m_child->hasHeightForWidth() ? m_child->heightForWidth(width) : m_child->sizeHint().height();
    return {width, height};
}

QSize WidthCappedLayout::sizeHint() const
{
    return childSize(std::nullopt);
}

QSize WidthCappedLayout::minimumSize() const
{
    if (!m_child)
        return {0, 0};
    // The minimum height is 0, so the layout itself demands no height.
    return {m_shrinks ? m_child->minimumSize().width() : childSize(std::nullopt).width(), 0};
}

int WidthCappedLayout::heightForWidth(int width) const
{
    return childSize(static_cast<double>(width)).height();
}

void WidthCappedLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    if (m_child)
        m_child->setGeometry(QRect(rect.topLeft(), childSize(static_cast<double>(rect.width()))));
}

} // namespace quor::ui
