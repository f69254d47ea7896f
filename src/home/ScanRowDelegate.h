// SPDX-License-Identifier: LicenseRef-Quor
// Paints the rows of the sidebar's scans section.
#pragma once

#include <QtWidgets/QStyledItemDelegate>

namespace quor::home {

class ScanListModel;

/// A 40 pt tile with the kind's symbol ("view.3d" for meshes, "safari" for an exocad
/// page), the patient's name with the search term marked, and the caption; the hover
/// plate behind. Scan rows are never drawn as selected.
class ScanRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ScanRowDelegate(const ScanListModel& model, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const ScanListModel& m_model;
};

} // namespace quor::home
