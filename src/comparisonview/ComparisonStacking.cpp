// SPDX-License-Identifier: LicenseRef-Quor
#include "comparisonview/ComparisonStacking.h"

#include <QWidget>

#include <algorithm>
#include <vector>

namespace quor::comparisonview {

void raiseInOrder(std::initializer_list<QWidget*> widgets)
{
    std::vector<QWidget*> wanted;
    for (QWidget* widget : widgets)
        if (widget)
            wanted.push_back(widget);
    if (wanted.empty())
        return;
    const QWidget* parent = wanted.front()->parentWidget();
    if (!parent)
        return;
    // The stacking order is the order of the parent's child widgets; windows (dialogs
    // parented to the screen) are not stacked among them.
    std::vector<QWidget*> stacked;
    for (QObject* child : parent->children())
        if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow())
            stacked.push_back(static_cast<QWidget*>(child));
    const bool inOrder = stacked.size() >= wanted.size() &&
                         std::equal(wanted.begin(), wanted.end(), stacked.end() - static_cast<long>(wanted.size()));
    if (inOrder)
        return;
    for (QWidget* widget : wanted)
        widget->raise();
}

} // namespace quor::comparisonview
