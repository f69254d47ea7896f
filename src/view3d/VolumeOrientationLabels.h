// SPDX-License-Identifier: LicenseRef-Quor
// Patient-direction letters at the four edges of the 3-D view, following the camera.
#pragma once

#include "ui/Motion.h"
#include "view3d/CameraRotation.h"

#include <QtWidgets/QWidget>

#include <string>

namespace quor::view3d {

/// The edge of the view a letter stands at.
enum class ViewEdge { left, right, top, bottom };

/// Draws R/L, A/P, S/I (one letter, or two when the second patient axis weighs at least
/// 0.38) at the middle of each edge, or the note "Ориентация не определена" without a
/// patient orientation. Takes no input.
class VolumeOrientationLabels : public QWidget {
    Q_OBJECT
public:
    explicit VolumeOrientationLabels(QWidget* parent = nullptr);

    void setState(const Float3x3& rotation, const Float3x3& voxelToLPS, bool hasOrientation, double bottomInset);

    /// The letters of one edge: the screen direction of the edge in volume axes carried to
    /// patient axes, its two heaviest components in x, y, z order on equal weights.
    static std::string edgeLabel(ViewEdge edge, const Float3x3& rotation, const Float3x3& voxelToLPS);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Float3x3 m_rotation;
    Float3x3 m_voxelToLPS;
    bool m_hasOrientation = false;
    double m_bottomInset = 46.0;
};

/// The help card of the x-ray lens: which control resizes the circle. Takes no input.
class VolumeLensHint : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QString control;
        QString effect;
    };
    static const std::vector<Row>& rows();

    explicit VolumeLensHint(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    /// Fades in or out over 0.2 s (curve 0.16, 1, 0.3, 1).
    void setShown(bool shown);
    double opacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui::Tween* m_fade;
};

} // namespace quor::view3d
