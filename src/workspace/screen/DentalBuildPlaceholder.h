// SPDX-License-Identifier: LicenseRef-Quor
// What the dental screen shows while its volume is built: the preview and a progress card.
#pragma once

#include "ui/Motion.h"

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <optional>

namespace quor::workspace {

/// The build placeholder: while a preview image is there, the image fitted into the
/// space (24 pt padding, aspect kept, softly blurred, at 55 % opacity); over it, centred,
/// the progress card (a 260 pt accent bar and "Сборка 3D-объёма…" at 13 pt) whose dark
/// background (workspace colour at 82 %) only shows with a preview. Preview changes fade
/// in and out over 0.25 s (ease-out); without motion they switch at once.
class DentalBuildPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit DentalBuildPlaceholder(QWidget* parent = nullptr);

    void setPreview(std::optional<QImage> image);
    const std::optional<QImage>& preview() const { return m_preview; }
    void setProgress(double fraction);
    double progress() const { return m_progress; }
    /// The card's background opacity now (0 without a preview, 0.82 with one).
    double cardBackgroundOpacity() const;

    /// The rectangle an image of that size takes when fitted into `area` (a height
    /// below 2 pixels counts as 1).
    static QRectF fittedRect(QSizeF imageSize, const QRectF& area);

    /// The progress bar's rectangle in the placeholder: all a progress step repaints.
    QRectF progressBarRect() const;
    /// What a frame of the preview's fade repaints: the fitted preview and the card.
    QRect fadeRect() const;

    static constexpr double kCardWidth = 260.0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    /// Where the preview is fitted: the placeholder less its padding.
    QRectF previewArea() const;
    /// The card around the bar and the text, centred in the placeholder.
    QRectF cardRect() const;
    /// The softened preview scaled to `target` device pixels in the backing store's
    /// format, made once per size: the fade repaints the placeholder every frame while the
    /// volume is built, and scaling and converting the preview each time kept the thread
    /// pool busy beside the build.
    const QImage& fittedPreview(QSize target, double devicePixelRatio);

    std::optional<QImage> m_preview;
    QImage m_blurred;
    QImage m_fitted; ///< `m_blurred` as last fitted, empty when it changed since
    double m_progress = 0.0;
    ui::Tween m_previewOpacity;
};

} // namespace quor::workspace
