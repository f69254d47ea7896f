// SPDX-License-Identifier: LicenseRef-Quor
// Program entry: fills the shell's screen table and starts the shell.
#include "home/SidebarView.h"
#include "home/StartScreen.h"
#include "shell/DetailArea.h"
#include "shell/ModeScreens.h"
#include "shell/SettingsWindow.h"
#include "shell/ShellApplication.h"
#include "desktop/UserDefaults.h"
#include "pano/PanoModeScreen.h"
#include "ui/QuorAppMenuButton.h"
#include "ui/QuorMenuList.h"
#include "workspace/DentalView.h"

namespace {

void registerScreens()
{
    quor::shell::ModeScreens& screens = quor::shell::ModeScreens::shared();
    screens.setModeScreen(quor::library::ViewerMode::dental, &quor::workspace::DentalView::makeModeScreen);
    screens.setModeScreen(quor::library::ViewerMode::pano, &quor::pano::makePanoModeScreen);
    screens.showSettings = [] {
        static QPointer<quor::shell::SettingsWindow> window;
        if (!window) {
            window = new quor::shell::SettingsWindow(quor::desktop::UserDefaults::standard());
            window->setAttribute(Qt::WA_DeleteOnClose);
        }
        window->show();
        window->raise();
        window->activateWindow();
    };
    screens.startScreen = [&screens](quor::library::LibraryStore& store, quor::shell::DetailArea* detail) -> QWidget* {
        quor::home::StartScreenHooks hooks;
        hooks.selectMode = [detail](quor::library::ViewerMode mode) {
            if (detail)
                detail->selectMode(mode);
        };
        hooks.showGuide = [&screens] {
            if (screens.showGuide)
                screens.showGuide();
        };
        hooks.appMenuButton = [&screens]() -> QWidget* {
            if (screens.appMenuButton)
                return screens.appMenuButton();
            auto* button = new quor::ui::QuorAppMenuButton(38);
            QObject::connect(button, &quor::ui::QuorAppMenuButton::settingsRequested, button, [&screens] {
                if (screens.showSettings)
                    screens.showSettings();
            });
            QObject::connect(button, &quor::ui::QuorAppMenuButton::guideRequested, button, [&screens] {
                if (screens.showGuide)
                    screens.showGuide();
            });
            return button;
        };
        auto* screen = new quor::home::StartScreen(store, std::move(hooks));
        if (detail) {
            screen->setFileHovering(detail->fileHovering());
            QObject::connect(detail, &quor::shell::DetailArea::fileHoveringChanged, screen,
                             &quor::home::StartScreen::setFileHovering);
        }
        return screen;
    };
    screens.sidebar = [](quor::library::LibraryStore& store, quor::shell::DetailArea*) -> QWidget* {
        return new quor::home::SidebarView(store);
    };
}

} // namespace

int main(int argc, char* argv[])
{
    registerScreens();
    return quor::shell::runApplication(argc, argv);
}
