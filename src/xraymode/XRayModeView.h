// SPDX-License-Identifier: LicenseRef-Quor
// The X-ray mode's root screen: the review screen fed by the sensor set-up, and the
// set-up panel; plus the mode's factory for the main window.
#pragma once

#include "shell/FileDropTarget.h"
#include "shell/ModeScreens.h"
#include "xraymode/PexamorFrameReviewView.h"
#include "xraymode/XRaySensorSetup.h"

#include <QtWidgets/QWidget>

namespace quor::xraymode {

/// What outlives the screen in the detail area: the workspace and the sensor.
class XRayModeServices : public QObject {
    Q_OBJECT
public:
    XRayModeServices(XRayWorkspace* workspace, std::shared_ptr<sensor::PexamorSensor> sensor, QObject* parent);
    XRayWorkspace& workspace() const { return *m_workspace; }
    std::shared_ptr<sensor::PexamorSensor> sensor() const { return m_sensor; }

private:
    XRayWorkspace* m_workspace;
    std::shared_ptr<sensor::PexamorSensor> m_sensor;
};

/// The detail area's one X-ray workspace and sensor, made on first use (nothing is read
/// from disk then) and kept for the area's life: the library in the X-ray data folder,
/// unfiled images kept in its "Session" folder.
XRayModeServices& detailXRayServices(QObject& detail);

/// The unfiled images at risk (`XRayWorkspace::unfiledImagesAtRisk`) of every window's
/// X-ray workspace; 0 where none was made.
std::size_t unfiledImagesAtRisk();

/// What the sensor set-up panel shows.
struct XRaySetupView {
    std::vector<sensor::PexamorBridge> bridges;
    std::optional<sensor::PexamorBridge> selected;
    std::optional<sensor::PexamorIdentity> identity;
    std::optional<XRaySensorSetup::Operation> operation;
    std::optional<std::string> errorMessage;
    bool firmwareSupported = false;
    bool calibrationMatches = false;
    std::optional<std::string> calibrationError;
    bool loadingCalibration = false;
    bool busy = false;
    static XRaySetupView of(const XRaySensorSetup& setup);
};

/// What the panel's controls do.
struct XRaySetupActions {
    std::function<void()> identify;
    std::function<void()> discover;
    std::function<void(const sensor::PexamorBridge&)> selectBridge;
    std::function<void()> chooseArchive;
};

/// The sensor set-up panel: status, bridge menu, check and refresh, the sensor's details
/// and its factory calibration. Rebuilt by `rebuild` (the mode view calls it on changes).
class XRaySetupPanel : public QWidget {
    Q_OBJECT
public:
    XRaySetupPanel(std::function<XRaySetupView()> state, XRaySetupActions actions, QWidget* parent = nullptr);
    void rebuild();

private:
    std::function<XRaySetupView()> m_state;
    XRaySetupActions m_actions;
    bool m_detailsOpen = false;
};

/// Whether a file dropped on the mode is a film by its name: one the mode's own file
/// importer offers (TIFF, PNG, JPEG, DICOM), in any letter case.
bool isFilmFileName(const std::filesystem::path& file);

/// The mode's screen. Films dropped on the window while it is shown (or opened from
/// outside) go into the card shown, or among the unfiled images, as its own import
/// puts them; a drop that comes while the screen is busy waits for it.
class XRayModeView : public QWidget, public shell::FileDropTarget {
    Q_OBJECT
public:
    XRayModeView(XRayWorkspace& workspace, std::shared_ptr<sensor::PexamorSensor> sensor,
                 sensor::PexamorUsbQueue& queue, PexamorFrameReviewService service,
                 PexamorReviewDialogs dialogs = PexamorReviewDialogs::standard(), QWidget* parent = nullptr);
    XRaySensorSetup& setup() const { return *m_setup; }
    PexamorFrameReview& review() const { return *m_review; }
    PexamorFrameReviewView& reviewView() const { return *m_view; }
    /// Takes the items when the first is a regular file with a film's name; the others
    /// of the same drop go along and are refused by the import in its own words.
    bool takeDroppedFiles(const std::vector<std::filesystem::path>& items) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void feedReview();
    void chooseArchive();
    void importDroppedFilms();

    XRaySensorSetup* m_setup;
    PexamorFrameReview* m_review;
    PexamorFrameReviewView* m_view;
    std::vector<std::filesystem::path> m_droppedFilms;
};

/// The mode's factory: a new screen on each entry over the detail area's services.
QWidget* makeXRayModeScreen(const shell::ModeScreenContext& context);

} // namespace quor::xraymode
