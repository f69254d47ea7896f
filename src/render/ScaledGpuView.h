// SPDX-License-Identifier: LicenseRef-Quor
// A GPU pane that renders into a drawable smaller than itself while the user moves it.
#pragma once

#include <QtCore/QSize>
#include <QtCore/QTimer>
#include <QtOpenGLWidgets/QOpenGLWidget>

class QOpenGLFunctions_4_5_Core;

namespace quor::render {

/// An on-screen OpenGL 4.5 pane (in the program's share group) whose drawable is
/// `renderScale` times its device-pixel size. A subclass draws one frame into the
/// framebuffer it is handed, at the drawable size; below full size the pane
/// scales the frame up to the widget with linear filtering. The pane's framebuffer
/// has colour only: the depth and stencil buffers Qt attaches are released. The drawable size
/// changes only through `updateDrawableSize`, which the view calls itself after a
/// resize, a screen change and being shown, and which owners call after changing
/// `renderScale`. Main thread only.
class ScaledGpuView : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit ScaledGpuView(QWidget* parent = nullptr);
    ~ScaledGpuView() override;

    double renderScale() const { return m_renderScale; }
    void setRenderScale(double scale) { m_renderScale = scale; }

    /// Recomputes the drawable size from the backing factor, `renderScale` and
    /// the widget's size; schedules a redraw when it changed.
    void updateDrawableSize();
    QSize drawableSize() const { return m_drawableSize; }

    /// k x scale x bounds per axis, rounded half away from zero, at least 1
    /// (also for non-finite inputs) and at most 16384.
    static QSize drawableSizeFor(double backingFactor, double renderScale, double boundsWidth, double boundsHeight);

protected:
    /// Draws one frame into `framebuffer` (already bound, viewport set) of
    /// `size` pixels. Called from paintGL with the pane's context current.
    virtual void renderFrame(QOpenGLFunctions_4_5_Core& gl, unsigned int framebuffer, QSize size) = 0;
    /// Called after `updateDrawableSize` changed the drawable size.
    virtual void drawableSizeChanged() {}
    /// Called with the context current just before it goes away; subclasses
    /// release their GL objects here (and in their own destructor).
    virtual void releaseGpuResources(QOpenGLFunctions_4_5_Core& gl) { static_cast<void>(gl); }
    /// The pane's 4.5 functions, or nullptr when its context offers no 4.5 core profile.
    QOpenGLFunctions_4_5_Core* glFunctions() const { return m_gl; }

    void initializeGL() override;
    void paintGL() override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void releaseScaledTarget();

    QMetaObject::Connection m_contextGoingAway;
    double m_renderScale = 1.0;
    QSize m_drawableSize{1, 1};
    QOpenGLFunctions_4_5_Core* m_gl = nullptr;
    unsigned int m_scaledFramebuffer = 0;
    unsigned int m_scaledTexture = 0;
    QSize m_scaledTargetSize;
    unsigned int m_strippedFramebuffer = 0; ///< Qt's framebuffer whose depth/stencil is released
    QSize m_strippedSize;
    /// Restarted by each resize; when a burst of them has ended, the heap's free pages go back.
    QTimer* m_heapReturn = nullptr;
};

} // namespace quor::render
