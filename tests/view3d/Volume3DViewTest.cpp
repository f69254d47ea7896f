// SPDX-License-Identifier: LicenseRef-Quor
// The pane's widgets: the input layer leaves the control column free, the lens help fades
// in without taking the pointer, and the isolated-tooth chip comes and goes.
#include "desktop/GpuContext.h"
#include "desktop/UserDefaults.h"
#include "support/TempDir.h"
#include "view3d/Volume3DEventCatcher.h"
#include "view3d/Volume3DPresetStore.h"
#include "view3d/Volume3DView.h"
#include "view3d/VolumeOrientationLabels.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QLabel>
#include <gtest/gtest.h>

#include <cstdlib>

namespace quor::view3d {
namespace {

void waitMS(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(Volume3DViewTest, LayersControlsLensHelpAndChip)
{
    // The GPU view is a QOpenGLWidget, which Qt cannot show without OpenGL.
    if (!desktop::GpuContext::shared()) {
        if (std::getenv("QUOR_REQUIRE_GPU"))
            ADD_FAILURE() << "no OpenGL 4.5 context although QUOR_REQUIRE_GPU is set";
        GTEST_SKIP() << "no GPU context";
    }
    quor::test::TempDir dir;
    desktop::UserDefaults defaults(QString::fromStdString((dir / "d.ini").string()));
    Volume3DPresetStore store(defaults);
    Volume3DView view(&store);
    Volume3DInputs in;
    in.anatomyExtras = true;
    view.setInputs(in);
    view.resize(600, 400);
    view.show();
    waitMS(20);

    // The catcher stops above the column: 38 pt, then 84 with the clip bar open.
    EXPECT_EQ(view.catcher().geometry().height(), 400 - 38);
    view.model().toggleClip();
    EXPECT_EQ(view.catcher().geometry().height(), 400 - 84);
    in.showsControls = false;
    view.setInputs(in);
    EXPECT_EQ(view.catcher().geometry().height(), 400);

    auto* hint = view.findChild<VolumeLensHint*>();
    ASSERT_NE(hint, nullptr);
    EXPECT_FALSE(hint->isVisible());
    view.model().toggleLens();
    waitMS(300);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_DOUBLE_EQ(hint->opacity(), 1.0);
    EXPECT_TRUE(hint->testAttribute(Qt::WA_TransparentForMouseEvents));
    view.model().toggleLens();
    waitMS(300);
    EXPECT_FALSE(hint->isVisible());

    anatomy::AnatomyTooth tooth;
    tooth.fdi = 46;
    tooth.hasPulp = true;
    view.model().setRendererActive(false); // no animation: the framing jumps
    view.model().isolateTooth(tooth);
    const auto chipTitle = [&view] {
        for (auto* label : view.findChildren<QLabel*>())
            if (label->isVisible() && label->text().startsWith(QStringLiteral("Зуб ")))
                return label->text();
        return QString();
    };
    EXPECT_EQ(chipTitle(), QStringLiteral("Зуб 46"));
    view.model().restoreAllTeeth();
    EXPECT_TRUE(chipTitle().isEmpty());
}

// A mouse on a desk has no pinch: Ctrl + wheel is its zoom and the wheel its pan, whole
// notches or the fractions a high-resolution wheel sends.
TEST(Volume3DViewTest, AMouseWheelZoomsAndPansThePane)
{
    if (!desktop::GpuContext::shared()) {
        if (std::getenv("QUOR_REQUIRE_GPU"))
            ADD_FAILURE() << "no OpenGL 4.5 context although QUOR_REQUIRE_GPU is set";
        GTEST_SKIP() << "no GPU context";
    }
    quor::test::TempDir dir;
    desktop::UserDefaults defaults(QString::fromStdString((dir / "d.ini").string()));
    Volume3DPresetStore store(defaults);
    Volume3DView view(&store);
    view.setInputs(Volume3DInputs{});
    view.resize(600, 400);
    view.show();
    waitMS(20);
    const auto wheel = [&view](QPoint angle, Qt::KeyboardModifiers modifiers) {
        const QPointF centre(view.catcher().width() / 2.0, view.catcher().height() / 2.0);
        QWheelEvent event(centre, view.catcher().mapToGlobal(centre), {}, angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&view.catcher(), &event);
        view.catcher().flush();
    };

    const float zoomBefore = view.model().state().zoom;
    for (int notch = 0; notch < 3; ++notch)
        wheel({0, 120}, Qt::ControlModifier);
    EXPECT_NEAR(view.model().state().zoom, zoomBefore * 1.1f * 1.1f * 1.1f, 1e-4);
    for (int eighth = 0; eighth < 8; ++eighth)
        wheel({0, -15}, Qt::ControlModifier);
    EXPECT_LT(view.model().state().zoom, zoomBefore * 1.25f) << "a high-resolution wheel zooms back";

    const Float2 panBefore = view.model().state().panNDC;
    wheel({0, 120}, Qt::NoModifier);
    wheel({-120, 0}, Qt::NoModifier);
    EXPECT_NEAR(view.model().state().panNDC.y - panBefore.y, 16 * 0.003, 1e-5);
    EXPECT_NEAR(view.model().state().panNDC.x - panBefore.x, 16 * 0.003, 1e-5);
}

} // namespace
} // namespace quor::view3d
