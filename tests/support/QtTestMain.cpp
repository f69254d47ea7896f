// SPDX-License-Identifier: LicenseRef-Quor
// Test main for modules that need a QApplication. Without a display, or when the GPU
// is switched off (QUOR_DISABLE_GPU=1), the tests run on Qt's offscreen platform:
// they need no X server then, so fewer processes compete for the virtual display.
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const char* gpuSwitch = std::getenv("QUOR_DISABLE_GPU");
    const bool gpuDisabled = gpuSwitch && std::strcmp(gpuSwitch, "1") == 0;
    const bool noDisplay = !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
    if ((noDisplay || gpuDisabled) && !std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // No Qt::AA_ShareOpenGLContexts, as in the program: the GPU context makes the global
    // share context that on-screen panes share with.
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
