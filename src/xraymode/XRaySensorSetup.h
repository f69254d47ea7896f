// SPDX-License-Identifier: LicenseRef-Quor
// The X-ray mode's sensor set-up: the USB bridges, the chosen one, the sensor's
// identity and its factory calibration, and the capture preparation built on them.
#pragma once

#include "sensor/PexamorCalibration.h"
#include "sensor/PexamorSensor.h"
#include "xraymode/PexamorFrameReview.h"

#include <QtCore/QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quor::xraymode {

/// The firmware the capture supports.
inline constexpr char kCaptureDetectorFirmware[] = "8.1.2";
inline constexpr char kCaptureControllerFirmware[] = "6.6.0";

/// "/dev/ttyUSB0 · 12345678": the port and the last eight characters of the serial.
QString bridgeLabel(const sensor::PexamorBridge& bridge);

/// Main thread. Device work runs on the sensor's queue; each operation checks the state
/// again when its result arrives. Nothing starts while busy.
class XRaySensorSetup : public QObject {
    Q_OBJECT
public:
    enum class Operation { discovery, identification };

    XRaySensorSetup(std::shared_ptr<sensor::PexamorSensor> sensor, sensor::PexamorUsbQueue& queue,
                    QObject* parent = nullptr);
    /// Where calibration archives are looked up and stored (the X-ray data folder and
    /// the program's own sensor resources).
    void setFolders(std::filesystem::path dataFolder, std::filesystem::path bundleFolder);

    const std::vector<sensor::PexamorBridge>& bridges() const { return m_bridges; }
    const std::optional<sensor::PexamorBridge>& selectedBridge() const { return m_selected; }
    const std::optional<sensor::PexamorIdentity>& identity() const { return m_identity; }
    const std::optional<Operation>& operation() const { return m_operation; }
    const std::optional<std::string>& errorMessage() const { return m_error; }
    const std::optional<sensor::PexamorCalibration>& calibration() const { return m_calibration; }
    const std::optional<std::string>& calibrationError() const { return m_calibrationError; }
    bool loadingCalibration() const { return m_loadingCalibration; }
    bool reviewBusy() const { return m_reviewBusy; }
    void setReviewBusy(bool busy);
    std::shared_ptr<sensor::PexamorSensor> sensor() const { return m_sensor; }
    sensor::PexamorUsbQueue& queue() const { return m_queue; }

    bool busy() const { return m_operation || m_loadingCalibration || m_reviewBusy; }
    bool setupBusy() const { return m_operation || m_loadingCalibration; }
    /// The selected bridge while the identified sensor runs the supported firmware.
    std::optional<sensor::PexamorBridge> captureBridge() const;
    /// The calibration while it belongs to the identified sensor.
    std::optional<sensor::PexamorCalibration> matchingCalibration() const;

    void discover(std::function<void()> done = {});
    void identify(std::function<void()> done = {});
    void selectBridge(const sensor::PexamorBridge& bridge);
    /// The archive picker's result: a file, or the picker's failure sentence (none for a cancel).
    void importCalibration(std::expected<std::filesystem::path, std::optional<std::string>> chosen,
                           std::function<void()> done = {});
    /// Readies the sensor (discovery and identification when needed) and answers with
    /// the bridge and calibration to capture with, or none.
    void prepareCapture(std::function<void(std::optional<PexamorPreparedSensor>)> done);

signals:
    void changed();

private:
    void loadCalibrationFor(const std::string& serial, std::function<void()> done);
    template <typename Work, typename Then> void onQueue(Work work, Then then);

    std::shared_ptr<sensor::PexamorSensor> m_sensor;
    sensor::PexamorUsbQueue& m_queue;
    std::filesystem::path m_dataFolder;
    std::filesystem::path m_bundleFolder;
    std::vector<sensor::PexamorBridge> m_bridges;
    std::optional<sensor::PexamorBridge> m_selected;
    std::optional<sensor::PexamorIdentity> m_identity;
    std::optional<Operation> m_operation;
    std::optional<std::string> m_error;
    std::optional<sensor::PexamorCalibration> m_calibration;
    std::optional<std::string> m_calibrationError;
    bool m_loadingCalibration = false;
    bool m_reviewBusy = false;
};

} // namespace quor::xraymode
