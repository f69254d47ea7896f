// SPDX-License-Identifier: LicenseRef-Quor
// The blurred, darkened picture behind the start screen.
#pragma once

#include "ui/Motion.h"

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <cstddef>

namespace quor::home {

/// The backdrop's look for its flags: blur radius and scale of the picture, the
/// dark tint's opacity and the whole stack's opacity.
struct BackdropLook {
    double blur = 14;
    double scale = 1;
    double tint = 0.6;
    double opacity = 1;

    static BackdropLook of(bool fileHovering, bool entrance, bool settled, bool reduceMotion);
};

/// Decoration only: a picture blurred on the CPU once per blur level and cached
/// for the run (never per frame; animated blur cross-fades the cached levels),
/// under a dark tint and a vignette. Fades and sharpens in once when shown with
/// `entrance`; reacts to file drags. Transparent for the mouse and accessibility.
class StartScreenBackdrop : public QWidget {
    Q_OBJECT
public:
    explicit StartScreenBackdrop(bool entrance, QWidget* parent = nullptr);

    void setFileHovering(bool hovering);
    bool settled() const { return m_settled; }
    /// Ends running animations at their targets (screens).
    void finishAnimations();

    /// The picture at blur level 0, 1 or 2 (6, 14 and 22.4 points), made once for the run.
    static const QImage& blurredPicture(std::size_t level);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool m_entrance;
    bool m_settled = false;
    bool m_hovering = false;
    ui::Tween m_hover;  ///< 0 resting, 1 hovering
    ui::Tween m_settle; ///< 0 before the entrance, 1 settled
};

} // namespace quor::home
