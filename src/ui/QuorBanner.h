// SPDX-License-Identifier: LicenseRef-Quor
// The kit's message views: banner, empty state and failure note.
#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;

namespace quor::ui {

class QuorLinkButton;

/// A dismissable notice on small glass: symbol in `tint`, the text at 13 pt medium
/// (wrapping), an optional link and a close button. Never wider than `maxWidth` and
/// narrows with its parent. It never hides itself: `closeRequested` asks the caller.
class QuorBanner : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString icon;
        QColor tint;
        QString text;
        std::optional<double> maxWidth;
        QString closeHelp;
        QString actionTitle; ///< the link shows only with a title and an action
        std::function<void()> action;
    };
    explicit QuorBanner(Options options, QWidget* parent = nullptr);
    QuorLinkButton* link() const { return m_link; }

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    QColor m_tint;
    QuorLinkButton* m_link = nullptr;
};

/// The centred block of an area with nothing to show yet: a dashed tile with a
/// symbol, a title, a subtitle (at most two lines, 280 pt) and the caller's action
/// buttons, in a row when they fit and stacked otherwise. Fills the offered area.
class QuorEmptyState : public QWidget {
    Q_OBJECT
public:
    QuorEmptyState(const QString& icon, const QString& title, const QString& subtitle, double titleSize = 17,
                   bool onGlass = false, QList<QWidget*> actions = {}, QWidget* parent = nullptr);
    bool actionsStacked() const;
    /// It may shrink below its row of actions: they stack then.
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QBoxLayout* m_actions = nullptr;
    QList<QWidget*> m_actionWidgets;
};

/// The centred message in place of content that failed: a warning triangle in
/// `quorDanger` over the text at 14 pt; read by assistive technologies as the text.
class QuorFailureNote : public QWidget {
    Q_OBJECT
public:
    explicit QuorFailureNote(const QString& text, QWidget* parent = nullptr);
};

} // namespace quor::ui
