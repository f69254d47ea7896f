// SPDX-License-Identifier: LicenseRef-Quor
// The dismissible banner at the top of the window with the last study's slice warning.
#pragma once

#include <QtWidgets/QWidget>

class QLabel;
class QToolButton;

namespace quor::library {
class LibraryStore;
}

namespace quor::shell {

/// Follows the store's `sliceWarning`: shown exactly while it holds a text, as a
/// glass panel with an amber status dot, the wrapped warning and a close button
/// ("Скрыть предупреждение") that clears the warning.
class SliceWarningBanner : public QWidget {
    Q_OBJECT
public:
    explicit SliceWarningBanner(library::LibraryStore& store, QWidget* parent = nullptr);

    QString text() const;
    QToolButton* closeButton() const { return m_close; }
    /// Height for the given width (the text wraps).
    int heightFor(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    library::LibraryStore& m_store;
    QLabel* m_text = nullptr;
    QToolButton* m_close = nullptr;
};

} // namespace quor::shell
