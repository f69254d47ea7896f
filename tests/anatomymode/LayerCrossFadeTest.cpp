// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomymode/LayerCrossFade.h"

#include "../library/LibraryStoreTestSupport.h"
#include "desktop/GpuContext.h"

#include <QtCore/QPointer>
#include <QtGui/QOpenGLFunctions>
#include <QtOpenGLWidgets/QOpenGLWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace quor::anatomymode {
namespace {

/// A GL layer that clears to red with a green bottom quarter and counts its frames.
class RedGlLayer : public QOpenGLWidget {
public:
    using QOpenGLWidget::QOpenGLWidget;
    int frames = 0;

protected:
    void paintGL() override
    {
        ++frames;
        QOpenGLFunctions* gl = context()->functions();
        gl->glClearColor(1, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        // GL counts rows from the bottom.
        const QSize size = this->size() * devicePixelRatioF();
        gl->glEnable(GL_SCISSOR_TEST);
        gl->glScissor(0, 0, size.width(), size.height() / 4);
        gl->glClearColor(0, 1, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        gl->glDisable(GL_SCISSOR_TEST);
    }
};

/// A layer as the workspace has them: a GL pane filling it and a plain control over it.
struct Layer {
    QWidget host;
    RedGlLayer* gl = new RedGlLayer(&host);
    QWidget* control = new QWidget(&host);
    /// A transparent child over the whole pane, as the marks and the pointer catcher of a
    /// 3-D pane are; its palette's colour is never painted on screen.
    QWidget* overlay = new QWidget(&host);

    Layer()
    {
        host.resize(200, 120);
        gl->setGeometry(0, 0, 200, 120);
        overlay->setGeometry(0, 0, 200, 120);
        QPalette blue = overlay->palette();
        blue.setColor(QPalette::Window, Qt::blue);
        overlay->setPalette(blue);
        control->setGeometry(10, 10, 40, 20);
        control->setAutoFillBackground(true);
        QPalette white = control->palette();
        white.setColor(QPalette::Window, Qt::white);
        control->setPalette(white);
        control->raise();
    }

    bool shown()
    {
        host.show();
        return QTest::qWaitForWindowExposed(&host) && library::test::waitUntil([this] { return gl->frames > 0; });
    }
};

TEST(LayerCrossFadeTest, TheStillIsTheLayerAsLastPresentedWithoutANewFrame)
{
    if (!desktop::GpuContext::shared())
        GTEST_SKIP() << "no GPU context";
    Layer layer;
    ASSERT_TRUE(layer.shown());
    const int frames = layer.gl->frames;

    const QImage still = LayerCrossFade::still(&layer.host);
    EXPECT_EQ(layer.gl->frames, frames); // read back, not drawn again
    const qreal scale = still.devicePixelRatio();
    ASSERT_EQ(still.size(), layer.host.size() * scale);
    EXPECT_EQ(still.pixelColor(QPoint(150, 60) * scale), QColor(Qt::red));
    EXPECT_EQ(still.pixelColor(QPoint(150, 110) * scale), QColor(Qt::green));
    EXPECT_EQ(still.pixelColor(QPoint(20, 15) * scale), QColor(Qt::white)); // the control over the pane
}

TEST(LayerCrossFadeTest, TheStillFadesOutOverTheParentAndGoes)
{
    if (!desktop::GpuContext::shared())
        GTEST_SKIP() << "no GPU context";
    Layer layer;
    EXPECT_EQ(LayerCrossFade::start(&layer.host, &layer.host), nullptr); // not on screen: no still
    ASSERT_TRUE(layer.shown());

    QElapsedTimer clock;
    clock.start();
    const QPointer<LayerCrossFade> fade = LayerCrossFade::start(layer.gl, &layer.host);
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->opacity(), 1.0);
    EXPECT_EQ(fade->geometry(), layer.gl->geometry());
    EXPECT_TRUE(fade->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(layer.host.children().last(), fade.data()); // over the layers

    double lastOpacity = 1.0;
    bool neverRose = true;
    ASSERT_TRUE(library::test::waitUntil([&] {
        if (fade) {
            neverRose = neverRose && fade->opacity() <= lastOpacity;
            lastOpacity = fade->opacity();
        }
        return fade.isNull();
    }));
    EXPECT_TRUE(neverRose);
    EXPECT_GE(clock.elapsed(), static_cast<qint64>(LayerCrossFade::kSeconds * 1000) - 5);
}

} // namespace
} // namespace quor::anatomymode
