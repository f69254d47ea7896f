// SPDX-License-Identifier: LicenseRef-Quor
// The dismissible banners at the top of the window: the last study's slice warning, and
// the failure of an open asked while a study is on screen.
#pragma once

#include <QtWidgets/QWidget>

#include <optional>
#include <string>

class QLabel;
class QToolButton;

namespace quor::library {
class LibraryStore;
}

namespace quor::shell {

/// A glass panel with a status dot, the wrapped text and a close button that clears
/// the text in the store. The `sliceWarning` topic follows the store's `sliceWarning`
/// (amber dot, "Скрыть предупреждение"), shown exactly while it holds a text. The
/// `openFailure` topic follows `lastError` (red dot, "Скрыть сообщение") while a study
/// is open, outside the comparison mode: the start screen shows the error in place of
/// its content when no study is open, and the comparison screen shows it beside the
/// side that failed; an open that fails over the study on screen is told here.
class SliceWarningBanner : public QWidget {
    Q_OBJECT
public:
    enum class Topic { sliceWarning, openFailure };

    explicit SliceWarningBanner(library::LibraryStore& store, QWidget* parent = nullptr,
                                Topic topic = Topic::sliceWarning);

    QString text() const;
    QToolButton* closeButton() const { return m_close; }
    /// Height for the given width (the text wraps).
    int heightFor(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    std::optional<std::string> shownText() const;

    library::LibraryStore& m_store;
    Topic m_topic;
    QLabel* m_text = nullptr;
    QToolButton* m_close = nullptr;
};

} // namespace quor::shell
