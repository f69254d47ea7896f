// SPDX-License-Identifier: LicenseRef-Quor
// The start screen's headed row of recent-study cards.
#pragma once

#include "home/RecentStudy.h"
#include "library/ViewerMode.h"
#include "ui/Motion.h"

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace quor::home {

/// A callback that opens an entry, in a mode or as usual (no mode).
using OpenRecent = std::function<void(const RecentStudy&, std::optional<library::ViewerMode>)>;

/// The mode menu's item title and symbol of a mode ("MPR", "square.grid.2x2", ...).
QString recentModeTitle(library::ViewerMode mode);
QString recentModeSymbol(library::ViewerMode mode);

/// One card: thumbnail tile (or the modality as placeholder), short name and
/// date; a click opens the study, the "+" button (with two or more modes) opens it
/// in a chosen mode. Hover lifts and scales it, it fades in `index` steps after
/// the row appears. Main thread.
class RecentStudyCard : public QWidget {
    Q_OBJECT
public:
    RecentStudyCard(RecentStudy recent, int index, std::vector<library::ViewerMode> modes,
                    std::function<void(std::optional<library::ViewerMode>)> action, QWidget* parent = nullptr);

    const RecentStudy& recent() const { return m_recent; }
    /// The loaded thumbnail; null while the placeholder shows.
    const QImage& image() const { return m_image; }
    /// The "+" button, absent with fewer than two modes.
    QWidget* modeButton() const { return m_modeButton; }
    /// Shows the card as hovered (screens, tests).
    void setHover(bool hover);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    RecentStudy m_recent;
    int m_index;
    std::function<void(std::optional<library::ViewerMode>)> m_action;
    QWidget* m_modeButton = nullptr;
    QImage m_image;
    bool m_hover = false;
    bool m_appearedStarted = false;
    ui::Tween m_hoverTween;
    ui::Tween m_appear;
    ui::Tween m_imageFade;
};

/// "Недавние." heading over the cards, exactly n x 160 + (n - 1) x 12 points wide.
class RecentStudiesRow : public QWidget {
    Q_OBJECT
public:
    RecentStudiesRow(std::vector<RecentStudy> studies, std::vector<library::ViewerMode> modes, OpenRecent open,
                     QWidget* parent = nullptr);
    const std::vector<RecentStudyCard*>& cards() const { return m_cards; }
    /// Lets the heading use up to `width` points (the width of as many cards as the screen
    /// fits): with one or two cards the cards' width would cut it after two lines. The row
    /// is never narrower than its cards, which stay at its leading edge.
    void setHeadingRoom(int width);
    QWidget* heading() const { return m_heading; }

private:
    std::vector<RecentStudyCard*> m_cards;
    QWidget* m_heading = nullptr;
    int m_cardsWidth = 0;
};

/// A heading in two colours (primary `lead`, muted `rest`) at `size` points,
/// semibold, wrapped onto at most two lines.
class QuorTwoToneTitle : public QWidget {
    Q_OBJECT
public:
    QuorTwoToneTitle(QString lead, QString rest, double size, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_lead;
    QString m_rest;
    double m_size;
};

} // namespace quor::home
