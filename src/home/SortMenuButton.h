// SPDX-License-Identifier: LicenseRef-Quor
// The sidebar's sort menu: a 30 pt square that opens the list of orders.
#pragma once

#include "home/LibraryGroups.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"

#include <functional>

namespace quor::home {

/// The "Порядок списка" menu: one item per order, the current one marked.
class SortMenuButton : public ui::QuorMenuHost {
    Q_OBJECT
public:
    SortMenuButton(std::function<LibrarySort()> current, std::function<void(LibrarySort)> choose,
                   QWidget* parent = nullptr);
    QSize sizeHint() const override { return {30, 30}; }

protected:
    void paintHostFace(QPainter& painter, bool open) override;
};

} // namespace quor::home
