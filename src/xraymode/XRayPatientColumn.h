// SPDX-License-Identifier: LicenseRef-Quor
// The review screen's left column: the open card, the number of images and the strip
// of images, newest first.
#pragma once

#include "ui/QuorControl.h"
#include "xraymode/PexamorFrameReview.h"

#include <QtWidgets/QWidget>

class QLabel;
class QVBoxLayout;
class QScrollArea;

namespace quor::ui {
class QuorIconButton;
}

namespace quor::xraymode {

/// One image of the strip: the thumbnail turned as the viewer shows it, the title and
/// the comparison badge. A click selects; the context menu is the image menu. For
/// assistive technology it is a selectable button with the action "Удалить снимок".
class XRayStripCard : public ui::QuorControl {
    Q_OBJECT
public:
    XRayStripCard(const XRayImage& image, QWidget* parent = nullptr);
    void setLook(bool selected, bool compared, int exifOrientation);
    const core::Uuid& imageID() const { return m_id; }
    bool selected() const { return m_selected; }
    bool compared() const { return m_compared; }
    QSize sizeHint() const override { return {150, 130}; }
    std::function<void(QPoint)> showMenu;
    /// Asks for the image's deletion (the screen ignores it while busy).
    std::function<void()> onDelete;
    void requestDeletion();
    static QString deleteActionName();

protected:
    void paintFace(QPainter& painter) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    core::Uuid m_id;
    QString m_title;
    QImage m_thumbnail;
    bool m_selected = false;
    bool m_compared = false;
    int m_orientation = 1;
};

class XRayPatientColumn : public QWidget {
    Q_OBJECT
public:
    XRayPatientColumn(PexamorFrameReview& review, QWidget* parent = nullptr);
    void refresh();
    /// The cards from the top (for tests and screens).
    QList<XRayStripCard*> cards() const;
    /// Opens the image menu of `image` at a global point.
    std::function<void(const core::Uuid& image, QPoint)> showImageMenu;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PexamorFrameReview& m_review;
    ui::QuorIconButton* m_newPatient = nullptr;
    QWidget* m_cardButton = nullptr;
    QLabel* m_chart = nullptr;
    QLabel* m_noPatient = nullptr;
    QLabel* m_count = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_strip = nullptr;
    QVBoxLayout* m_stripLayout = nullptr;
    std::vector<std::pair<core::Uuid, XRayStripCard*>> m_cards;
};

} // namespace quor::xraymode
