// SPDX-License-Identifier: LicenseRef-Quor
// Test main for modules that need a QApplication. Without a display, or when the GPU
// is switched off (QUOR_DISABLE_GPU=1), the tests run on Qt's offscreen platform:
// they need no X server then, so fewer processes compete for the virtual display.
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#ifdef __SANITIZE_ADDRESS__
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

namespace {

/// The leak check runs after main has returned. A library unloaded before then takes its
/// globals with it, and what they still held looks leaked: Mesa's GL driver goes with the
/// display connection when the application object is destroyed, and the check then finds its
/// blocks unreachable, allocated from an unknown module. Every library loaded now stays
/// mapped until the end.
void keepLoadedLibrariesMapped()
{
    std::vector<std::string> loaded;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* names) {
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<std::vector<std::string>*>(names)->emplace_back(info->dlpi_name);
            return 0;
        },
        &loaded);
    for (const std::string& name : loaded)
        ::dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace

/// Blocks the leak check lets pass, each allocated and lost inside a library: a test that shows
/// a window makes Qt talk to the session bus, and libdbus leaves a block of its own unfreed at
/// exit (Qt never shuts it down); QtPdf loses a few of its own when a file fails to load as a
/// PDF. Any leak allocated outside these libraries still fails the test.
/// Weak: a test program that needs more (WebEngineUnderSanitizer.cpp) gives its own list.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n"
           "leak:libQt6Pdf.so\n";
}
#endif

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
    const int result = RUN_ALL_TESTS();
#ifdef __SANITIZE_ADDRESS__
    keepLoadedLibrariesMapped();
#endif
    return result;
}
