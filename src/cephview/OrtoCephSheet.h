// SPDX-License-Identifier: LicenseRef-Quor
// What the sheets of the tracing side share: the dark window, Return and Escape, labels.
#pragma once

#include <QtWidgets/QDialog>

#include <functional>

class QAbstractItemDelegate;
class QLabel;

namespace quor::cephview {

/// A window-modal dialog on the panel background whose Return runs the default action
/// (while it is enabled) and Escape the cancel action, as the sheets' buttons say. It
/// never closes itself: the actions decide.
class OrtoCephSheet : public QDialog {
    Q_OBJECT
public:
    explicit OrtoCephSheet(QWidget* parent = nullptr);

    void setDefaultAction(std::function<void()> action, std::function<bool()> enabled = {});
    void setCancelAction(std::function<void()> action) { m_cancel = std::move(action); }
    void runDefaultAction();
    void runCancelAction();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void reject() override;

private:
    std::function<void()> m_default;
    std::function<bool()> m_defaultEnabled;
    std::function<void()> m_cancel;
};

/// List search: the query trimmed of white space and line breaks; an empty query matches
/// everything, otherwise `text` must contain it ignoring case and diacritics.
bool cephSearchMatches(const QString& text, const QString& query);

/// The role of a list item's second line (callout size, secondary colour), drawn under its
/// text by `cephTwoLineDelegate`.
inline constexpr int kCephSecondLineRole = Qt::UserRole + 40;

/// An item delegate for the sheets' lists: the item's check box (when it has one), its
/// text and, under it, the text of `kCephSecondLineRole` in the secondary colour.
QAbstractItemDelegate* cephTwoLineDelegate(QObject* parent);

/// A label in the kit's font at `size` with `weight`, coloured `colour`.
QLabel* cephSheetLabel(const QString& text, double size, int weight, const QColor& colour, QWidget* parent);

/// The block shown in place of an empty list: a symbol (32 pt light), a title and a
/// message, centred.
QWidget* cephEmptyState(const QString& symbol, const QString& title, const QString& message, QWidget* parent);

} // namespace quor::cephview
