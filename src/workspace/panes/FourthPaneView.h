// SPDX-License-Identifier: LicenseRef-Quor
// The fourth cell of the pane grid: the panorama or the 3-D view of the volume.
#pragma once

#include <QtWidgets/QWidget>

namespace quor::view3d {
class Volume3DView;
}

namespace quor::workspace {

class PanoramaPane;

/// Holds the panorama pane and, once the 3-D choice is shown with a volume texture, the
/// 3-D view (made on first use). Before the texture exists the 3-D choice shows a black
/// rounded placeholder. The hidden content keeps its state and does no GL work.
class FourthPaneView final : public QWidget {
    Q_OBJECT
public:
    explicit FourthPaneView(QWidget* parent = nullptr);
    ~FourthPaneView() override;

    enum class Content { panorama, volume3D, placeholder };
    /// Shows the panorama, or the 3-D choice: the view when `textureReady`, else the placeholder.
    void show3D(bool shows3D, bool textureReady);
    Content content() const { return m_content; }

    PanoramaPane& panorama() const { return *m_panorama; }
    /// The 3-D view, made on first use.
    view3d::Volume3DView& volume3D();
    bool hasVolume3D() const { return m_volume3D != nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PanoramaPane* m_panorama;
    view3d::Volume3DView* m_volume3D = nullptr;
    Content m_content = Content::panorama;
};

} // namespace quor::workspace
