// SPDX-License-Identifier: LicenseRef-Quor
// A one-child layout that gives its child a fixed or capped width and its natural height.
#pragma once

#include <QtWidgets/QLayout>

#include <optional>

namespace quor::ui {

/// The width offered to the child: with `shrinks`, the smaller of the proposed width
/// (none counts as `maxWidth`) and `maxWidth`; without, `maxWidth` whatever is
/// proposed. An infinite result is none (the child's ideal width).
std::optional<double> cappedWidth(std::optional<double> proposed, double maxWidth, bool shrinks);

/// Holds one child (further ones are ignored): offers it the capped width and its
/// height for that width, top-left aligned. Without a child it takes no space.
class WidthCappedLayout : public QLayout {
public:
    WidthCappedLayout(double maxWidth, bool shrinks, QWidget* parent = nullptr);
    ~WidthCappedLayout() override;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    /// The child's width for a proposal and its height there.
    QSize childSize(std::optional<double> proposed) const;

    double m_maxWidth;
    bool m_shrinks;
    QLayoutItem* m_child = nullptr;
    QList<QLayoutItem*> m_ignored;
};

} // namespace quor::ui
