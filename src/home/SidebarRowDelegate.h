// SPDX-License-Identifier: LicenseRef-Quor
// Paints the rows of the sidebar's CT list.
#pragma once

#include <QtWidgets/QStyledItemDelegate>

class QPainter;

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace quor::ui {
class Tween;
}

namespace quor::home {

class SidebarListModel;
struct SidebarRow;

/// A patient's name on one line in `box`, cut at its end, with the first occurrence of
/// `query` (trimmed, lower-cased) on an accent band. Shared by the CT and scan rows.
void paintRowName(QPainter& painter, const QRectF& box, const QString& name, const QString& query);

/// Where the name of a single-study or patient row lies in the row's `rect`;
/// empty for other rows.
QRect nameBox(const SidebarRow& row, const QRect& rect);

/// The full name of a row whose name is cut short in `rect` (its tooltip);
/// empty when the whole name shows, and for rows without a name.
QString truncatedNameTip(const SidebarRow& row, const QRect& rect);

/// Draws the group headers (a 5 % white band, the title in capitals and the
/// count) and the rows: the study tiles, names with the search term marked,
/// captions whose description alone gives way, the fold chevrons turning as
/// rows fold, and the hover and selection backgrounds with the selection rail
/// at each kind's indent. Reads the model; keeps only the chevrons' motion.
class SidebarRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    SidebarRowDelegate(const SidebarListModel& model, QAbstractItemView* view);
    ~SidebarRowDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    /// Tooltips show a name only where the row cuts it short.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    /// The chevron's turn in degrees (0 folded, 90 unfolded) for a row of that
    /// id; none for a row not painted yet.
    std::optional<double> chevronAngle(const std::string& rowID) const;

private:
    /// A chevron's state as last painted; its motion exists from its first turn on
    /// (most rows never turn, and a search unfolds many at once).
    struct Turn {
        bool expanded = false;
        std::unique_ptr<ui::Tween> angle;
    };
    double turnChevron(const SidebarRow& row) const;
    static double angleOf(const Turn& turn);

    const SidebarListModel& m_model;
    QAbstractItemView* m_view;
    mutable std::unordered_map<std::string, Turn> m_turns;
};

} // namespace quor::home
