// SPDX-License-Identifier: LicenseRef-Quor
// Paints the rows of the sidebar's CT list.
#pragma once

#include <QtWidgets/QStyledItemDelegate>

namespace quor::home {

class SidebarListModel;
struct SidebarRow;

/// The full name of a row whose name is cut short in `rect` (its tooltip);
/// empty when the whole name shows, and for headers.
QString truncatedNameTip(const SidebarRow& row, const QRect& rect);

/// Draws group headers (pinned look: a 5 % white band with the title in capitals
/// and the count) and the patient, study and series rows with the search term
/// marked in names. Stateless apart from the model it reads.
class SidebarRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    SidebarRowDelegate(const SidebarListModel& model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    /// Tooltips show a name only where the row cuts it short.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    const SidebarListModel& m_model;
};

} // namespace quor::home
