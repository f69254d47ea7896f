// SPDX-License-Identifier: LicenseRef-Quor
// The segmented picker: a row of text segments, one of which is the selection.
#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QVariant>
#include <QtWidgets/QWidget>

namespace quor::ui {

/// Sizes and track of a segmented picker.
struct QuorSegmentedStyle {
    double font = 12;   ///< title size, points
    double hPad = 10;   ///< padding left and right of each title
    double height = 26; ///< height of each segment
    bool fill = false;
    bool floating = false;
};

/// A segmented picker over values the caller owns. A press on an unselected segment
/// writes the value (`selectionChanged`, the binding) and then emits `changed` (the
/// caller's change action); a press on the selected segment does nothing. Setting the
/// selection from outside redraws without `changed`. The track is a faint flat well,
/// or medium glass when `floating`. With `fill` the segments share the offered width.
class QuorSegmented : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QString title;
        QVariant value;
    };
    using Style = QuorSegmentedStyle;

    QuorSegmented(QList<Option> options, QVariant selection, Style style = {}, QWidget* parent = nullptr);

    const QVariant& selection() const { return m_selection; }
    /// From the caller: redraws, never emits `changed`.
    void setSelection(const QVariant& value);
    void setOptionHelp(const QHash<QString, QString>& helpByValue);
    /// Hover help of the segment: the entry for its value, else its title.
    QString helpFor(int index) const;
    int segmentAt(QPointF point) const;
    QRectF segmentRect(int index) const;
    /// What a press on segment `index` does (also used by mouse presses).
    void pressSegment(int index);
    int hoveredSegment() const { return m_hovered; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void selectionChanged(const QVariant& value);
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    double idealSegmentWidth(int index) const;

    QList<Option> m_options;
    QVariant m_selection;
    Style m_style;
    QHash<QString, QString> m_help;
    QList<QWidget*> m_hitAreas;
    int m_hovered = -1;
};

} // namespace quor::ui
