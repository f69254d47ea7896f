// SPDX-License-Identifier: LicenseRef-Quor
// The X-ray review screen's model: what the container hands it, the screen's own state,
// and the operations its controls start (cards, import, deletion, edits, capture).
#pragma once

#include "sensor/PexamorCalibration.h"
#include "sensor/PexamorSensor.h"
#include "xraymode/PexamorFrameReviewService.h"
#include "xraymode/XRayWorkspace.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor::xraymode {

/// The length typed into the scale dialog, in millimetres: a positive number with a point
/// or a comma, white space around it allowed; none for anything else.
std::optional<double> calibrationLengthMM(std::string_view typed);

/// The bridge and calibration a capture runs with.
struct PexamorPreparedSensor {
    sensor::PexamorBridge bridge;
    sensor::PexamorCalibration calibration;
};
/// The container's preparation of the sensor: answers on the main thread with the
/// pair, or none after its own handling.
using PrepareCapture = std::function<void(std::function<void(std::optional<PexamorPreparedSensor>)>)>;

/// The screen's own state; initial values as a freshly shown screen has them.
struct PexamorReviewState {
    std::optional<std::filesystem::path> modelURL;
    bool showSetup = false;
    bool showOriginal = false;
    bool showInspector = true;
    std::optional<std::string> failure;
    std::optional<std::string> notice;
    xray::XRayTool tool = xray::XRayTool::pan;
    std::string calibrationLength;
    bool showScaleCalibration = false;
    bool showPatients = false;
    std::optional<xray::XRayPatient> patientEditor;
    std::optional<core::Uuid> notesImage;
    std::optional<core::Uuid> imagePendingDeletion;
    std::optional<core::Uuid> captureRequest;
    bool captureTaskActive = false;
    std::optional<sensor::PexamorCaptureProgress> captureProgress;
};

class PexamorCaptureJob;

/// Main thread. Every long operation returns at once while `isBusy`, and otherwise
/// marks `reviewBusy` before its first pause.
class PexamorFrameReview : public QObject {
    Q_OBJECT
public:
    PexamorFrameReview(XRayWorkspace& workspace, PexamorFrameReviewService service, QObject* parent = nullptr);
    ~PexamorFrameReview() override;

    XRayWorkspace& workspace() const { return *m_workspace; }
    const PexamorFrameReviewService& service() const { return m_service; }
    const PexamorReviewState& state() const { return m_state; }
    /// Changes the state and tells the views.
    void edit(const std::function<void(PexamorReviewState&)>& change);

    // Inputs of the container.
    void setCalibration(std::optional<sensor::PexamorCalibration> calibration);
    void setBridge(std::optional<sensor::PexamorBridge> bridge);
    void setSetupBusy(bool busy);
    void setPrepareCapture(PrepareCapture prepare) { m_prepareCapture = std::move(prepare); }
    /// The sensor the capture talks to and the queue its work runs on.
    void setSensor(std::shared_ptr<sensor::PexamorSensor> sensor, sensor::PexamorUsbQueue* queue);
    /// Short exposure allowances for tests; the sensor's own default otherwise.
    void setExposureAllowanceMs(std::int64_t ms) { m_exposureAllowanceMs = ms; }
    /// Where a frame that could not be processed is kept (the X-ray data folder).
    void setRawFrameFolder(std::filesystem::path folder) { m_rawFrameFolder = std::move(folder); }
    const std::optional<sensor::PexamorCalibration>& calibration() const { return m_calibration; }
    const std::optional<sensor::PexamorBridge>& bridge() const { return m_bridge; }
    bool setupBusy() const { return m_setupBusy; }
    bool reviewBusy() const { return m_reviewBusy; }
    void setReviewBusy(bool busy);

    bool isBusy() const;
    bool correctionReady() const;
    bool canCapture() const;
    bool runtimeAvailable() const;

    /// The start-up work each time the screen is shown: the model file, the card list.
    void shown();
    void selectPatient(std::optional<xray::XRayPatient> patient, bool attachSelected, XRayWorkspace::Done done);
    /// The patient list's choice: closes the list, opens the card, says a failure.
    void choosePatient(std::optional<xray::XRayPatient> patient, bool attach);
    void startNewPatient();
    void editPatient(const xray::XRayPatient& patient);
    /// The card sheet's save; the failure goes back to the sheet.
    void savePatientCard(const xray::XRayPatient& patient, bool attach, XRayWorkspace::Done done);
    bool patientEditorIsNew() const;
    bool patientEditorCanAttach() const;
    void saveNotes(const core::Uuid& image, xray::XRayImageNotes notes);
    void requestDeletion(const core::Uuid& image);
    QString deletionMessage() const;
    void confirmDeletion();
    /// Imports the chosen files one after the other; `done` when all are through.
    void importFiles(std::expected<std::vector<std::filesystem::path>, std::string> result,
                     std::function<void()> done = {});
    void rotateImage(const core::Uuid& image, bool clockwise);
    void appendMark(const xray::XRayMark& mark, const core::Uuid& image);
    /// The selected image's adjustments through the inspector; dropped while the original view shows.
    void writeAdjustments(const xray::XRayAdjustments& adjustments);
    void saveSelectedEdits();
    void setTool(xray::XRayTool tool);
    /// The scale dialog's "Применить".
    void applyScaleCalibration();
    /// A backup into `folder` or a restore from it; the outcome goes to the status row.
    void backUpOrRestoreLibrary(bool restore, const std::filesystem::path& folder, std::function<void()> done = {});
    /// Installs a chosen model file and uses it.
    void installModel(const std::filesystem::path& file, std::function<void()> done = {});

    // Capture.
    void requestCapture();
    void cancelCapture();
    /// The cancel button works until the frame is being received.
    bool canCancelCapture() const;
    void postCaptureProgress(const sensor::PexamorCaptureProgress& progress, const core::Uuid& request);
    void endCaptureReview();

signals:
    void changed();
    void reviewBusyChanged(bool busy);
    /// A capture run has ended (for tests and the status row).
    void captureFinished();

private:
    friend class PexamorCaptureJob;
    void workspaceChanged();
    void runCaptureRequest(const core::Uuid& request);
    void captureFrame(const PexamorPreparedSensor& prepared, std::filesystem::path model, const core::Uuid& request);
    void finishCaptureRequest(const core::Uuid& request);
    void importNext(std::shared_ptr<struct ImportRun> run);

    QPointer<XRayWorkspace> m_workspace;
    PexamorFrameReviewService m_service;
    PexamorReviewState m_state;
    std::optional<sensor::PexamorCalibration> m_calibration;
    std::optional<sensor::PexamorBridge> m_bridge;
    bool m_setupBusy = false;
    bool m_reviewBusy = false;
    PrepareCapture m_prepareCapture;
    std::shared_ptr<sensor::PexamorSensor> m_sensor;
    sensor::PexamorUsbQueue* m_queue = nullptr;
    std::int64_t m_exposureAllowanceMs = sensor::PexamorSerialLink::kExposureAllowanceMs;
    std::filesystem::path m_rawFrameFolder;
    std::optional<core::Uuid> m_lastSelection;
    std::shared_ptr<PexamorCaptureJob> m_job;
};

} // namespace quor::xraymode
