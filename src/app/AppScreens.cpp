// SPDX-License-Identifier: LicenseRef-Quor
#include "app/AppScreens.h"

#include "anatomymode/AnatomyModeScreen.h"
#include "app/AnnotationQuit.h"
#include "app/InboxWiring.h"
#include "cephview/CephViewModeScreen.h"
#include "comparisonview/ComparisonModeScreen.h"
#include "guide/GuidePanel.h"
#include "home/SidebarView.h"
#include "home/StartScreen.h"
#include "home/StudyTabBar.h"
#include "inbox/InboxServices.h"
#include "library/InboxSwitch.h"
#include "pano/PanoModeScreen.h"
#include "planning/SessionSnapshot.h"
#include "scanlibrary/ScanLibraryStore.h"
#include "scanviewer/ScanViewerModeScreen.h"
#include "sensor/PexamorSensor.h"
#include "shell/DetailArea.h"
#include "shell/ModeScreens.h"
#include "ui/QuorMenuList.h" // the tab bar's menu host holds one
#include "workspace/screen/DentalView.h"
#include "workspace/screen/DentalViewPanes.h"
#include "xraymode/XRayModeView.h"

namespace quor::app {

// Fills the shell's table with factories and callbacks, so that nearly all screens are built
// later, when the shell calls an entry. Mode screens are plain function pointers, while the start
// screen, sidebar, tab bar and scan import are lambdas that get the store, detail area or
// callbacks at call time. Several lambdas keep a reference to `screens` and read its other entries
// only when used. The quit entries draw on the session snapshot, the sensor queue, the X-ray mode
// and, through installInbox, the inbox.
void registerScreens(shell::ModeScreens& screens)
{
    screens.setModeScreen(library::ViewerMode::dental, &workspace::DentalView::makeModeScreen);
    workspace::installDentalPaneGrid();
    screens.setModeScreen(library::ViewerMode::pano, &pano::makePanoModeScreen);
    screens.setModeScreen(library::ViewerMode::anatomy, &anatomymode::makeAnatomyModeScreen);
    screens.setModeScreen(library::ViewerMode::comparison, &comparisonview::makeComparisonModeScreen);
    screens.setModeScreen(library::ViewerMode::ceph, &cephview::makeCephModeScreen);
    screens.setModeScreen(library::ViewerMode::scanViewer, &scanviewer::makeScanViewerModeScreen);
    screens.setModeScreen(library::ViewerMode::xray, &xraymode::makeXRayModeScreen);
    // The dental and pano screens write their markup through the session snapshot.
    fillAnnotationQuit(screens.quit, planning::SessionSnapshot::shared(), &showDiscardFailures);
    // Quitting waits for the sensor: no quit while an operation is pending, no new one once quitting.
    screens.quit.reserveIdleSensor = [] { return sensor::PexamorUsbQueue::shared().reserveTermination(); };
    screens.quit.releaseSensor = [] { sensor::PexamorUsbQueue::shared().releaseTermination(); };
    // X-ray images without a card that the session folder could not keep end with the program.
    screens.quit.unfiledImageCount = [] { return xraymode::unfiledImagesAtRisk(); };
    // Passes the accessor itself, not its result, so the inbox is not asked for during
    // registration.
    installInbox(screens, &inbox::InboxServices::shared);
    screens.showGuide = [] { guide::GuidePanel::shared().show(); };
    screens.startScreen = [&screens](library::LibraryStore& store, shell::DetailArea* detail) -> QWidget* {
        home::StartScreenHooks hooks;
        // `detail` may be null; choosing a mode then does nothing.
        hooks.selectMode = [detail](library::ViewerMode mode) {
            if (detail)
                detail->selectMode(mode);
        };
        hooks.showGuide = [&screens] {
            // Looked up at the click, so the entry that counts is the one `screens` holds then,
            // and an empty one is skipped instead of throwing bad_function_call.
            if (screens.showGuide)
                screens.showGuide();
        };
        // The shell fills in its menu button before any window is built.
        hooks.appMenuButton = [&screens]() -> QWidget* {
            return screens.appMenuButton ? screens.appMenuButton() : nullptr;
        };
        // Gets no parent here, so the caller has to take ownership of the returned widget.
        auto* screen = new home::StartScreen(store, std::move(hooks));
        if (detail) {
            // The signal tells only of later changes, so a screen built while a file already
            // hovers needs the current state first.
            screen->setFileHovering(detail->fileHovering());
            // With `screen` as the receiver, Qt drops the connection when either object is
            // destroyed, so a replaced start screen is not called again.
            QObject::connect(detail, &shell::DetailArea::fileHoveringChanged, screen,
                             &home::StartScreen::setFileHovering);
        }
        return screen;
    };
    screens.sidebar = [](library::LibraryStore& store, shell::DetailArea*) -> QWidget* {
        auto* sidebar =
            new home::SidebarView(store, &library::InboxSwitch::shared(), &scanlibrary::ScanLibraryStore::shared());
        // Unlike installInbox, this asks for the inbox at once, so building the sidebar is a point
        // where the inbox must be ready to be used.
        installInboxSidebar(*sidebar, store, &inbox::InboxServices::shared);
        return sidebar;
    };
    screens.importScan = [](const std::filesystem::path& source, std::function<void(shell::ScanImportOutcome)> done) {
        auto& scans = scanlibrary::ScanLibraryStore::shared();
        // The outcome is read from the store inside the callback, not after this call, because it
        // describes the state once the import has reported back. The three fields are independent:
        // a held duplicate is reported beside whether a session is current and the last error.
        scans.importScan(source, false, std::nullopt, [&scans, done = std::move(done)] {
            done({.sessionCurrent = scans.currentSession() != nullptr,
                  .duplicateHeld = scans.pendingDuplicate().has_value(),
                  .failure = scans.lastError()});
        });
    };
    screens.tabBar = [](library::LibraryStore& store, std::function<void()> openLibrary) -> QWidget* {
        return new home::StudyTabBar(store, std::move(openLibrary));
    };
}

} // namespace quor::app
