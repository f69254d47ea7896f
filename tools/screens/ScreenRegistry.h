// SPDX-License-Identifier: LicenseRef-Quor
// The list of screens the screens renderer draws. A screens file registers each
// screen once at static initialisation:
//
//   QUOR_REGISTER_SCREEN("ui-buttons", QSize(800, 600), [] { return makeButtonsGallery(); });
//
// The renderer shows the widget at the given size, lets it settle (timers, GL
// frames), grabs the window and writes build/screens/<name>.png.
#pragma once

#include <QtCore/QSize>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quor::screens {

/// One screen to render: a name (the PNG's file name), the window size in points and
/// a factory that builds the widget in the state to show.
struct Screen {
    std::string name;
    QSize size;
    std::function<std::unique_ptr<QWidget>()> make;
    /// Called after the widget is shown and before it is grabbed, e.g. to open a
    /// popover or hover a control. May be empty.
    std::function<void(QWidget&)> prepare;
};

/// All registered screens, in registration order.
std::vector<Screen>& registeredScreens();

/// Registers a screen; returns true so it can initialise a static.
bool registerScreen(Screen screen);

} // namespace quor::screens

#define QUOR_SCREEN_CONCAT_INNER(a, b) a##b
#define QUOR_SCREEN_CONCAT(a, b) QUOR_SCREEN_CONCAT_INNER(a, b)
/// Registers a screen from a screens file: name, size, factory [, prepare].
#define QUOR_REGISTER_SCREEN(...)                                                                  \
    static const bool QUOR_SCREEN_CONCAT(quorScreenRegistered_, __LINE__) =                         \
        ::quor::screens::registerScreen(::quor::screens::Screen{__VA_ARGS__})
