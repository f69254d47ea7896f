// SPDX-License-Identifier: LicenseRef-Quor
// Program entry: fills the shell's screen table and starts the shell.
#include "home/SidebarView.h"
#include "home/StartScreen.h"
#include "home/StudyTabBar.h"
#include "shell/DetailArea.h"
#include "shell/ModeScreens.h"
#include "shell/ShellApplication.h"
#include "desktop/UserDefaults.h"
#include "library/InboxSwitch.h"
#include "pano/PanoModeScreen.h"
#include "ui/QuorMenuList.h"
#include "workspace/DentalView.h"
#include "workspace/DentalViewPanes.h"

namespace {

void registerScreens()
{
    quor::shell::ModeScreens& screens = quor::shell::ModeScreens::shared();
    screens.setModeScreen(quor::library::ViewerMode::dental, &quor::workspace::DentalView::makeModeScreen);
    quor::workspace::installDentalPaneGrid();
    screens.setModeScreen(quor::library::ViewerMode::pano, &quor::pano::makePanoModeScreen);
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
        // The shell fills in its menu button before any window is built.
        hooks.appMenuButton = [&screens]() -> QWidget* {
            return screens.appMenuButton ? screens.appMenuButton() : nullptr;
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
        return new quor::home::SidebarView(store, &quor::library::InboxSwitch::shared());
    };
    screens.tabBar = [](quor::library::LibraryStore& store, std::function<void()> openLibrary) -> QWidget* {
        return new quor::home::StudyTabBar(store, std::move(openLibrary));
    };
}

} // namespace

int main(int argc, char* argv[])
{
    registerScreens();
    return quor::shell::runApplication(argc, argv);
}
