// SPDX-License-Identifier: LicenseRef-Quor
#include "xraymode/XRaySensorSetup.h"

#include "desktop/BackgroundTask.h"

namespace quor::xraymode {

// Holds the state of setting up an X-ray sensor and moves it forward one asynchronous step at a
// time. Discovery fills the bridge list and may select one, identification asks the selected
// bridge who it is and then looks for that detector's calibration, and prepareCapture chains the
// two. Device calls go through onQueue and archive work through runInBackground. A busy flag is
// set before each step and cleared before changed() and the caller's callback, so a callback can
// start the next step.
QString bridgeLabel(const sensor::PexamorBridge& bridge)
{
    const std::string& serial = bridge.serial;
    // The length check keeps size() - 8 from wrapping around; a serial of 8 characters or fewer is
    // shown whole.
    const std::string tail = serial.size() > 8 ? serial.substr(serial.size() - 8) : serial;
    return QString::fromStdString(bridge.port) + QStringLiteral(" · ") + QString::fromStdString(tail);
}

XRaySensorSetup::XRaySensorSetup(std::shared_ptr<sensor::PexamorSensor> sensor, sensor::PexamorUsbQueue& queue,
                                 QObject* parent)
    : QObject(parent), m_sensor(std::move(sensor)), m_queue(queue),
      m_dataFolder(sensor::PexamorCalibration::xrayDataFolder()),
      m_bundleFolder(sensor::PexamorCalibration::bundleFolder())
{
}

void XRaySensorSetup::setFolders(std::filesystem::path dataFolder, std::filesystem::path bundleFolder)
{
    m_dataFolder = std::move(dataFolder);
    m_bundleFolder = std::move(bundleFolder);
}

void XRaySensorSetup::setReviewBusy(bool busy)
{
    if (m_reviewBusy == busy)
        return;
    m_reviewBusy = busy;
    emit changed();
}

std::optional<sensor::PexamorBridge> XRaySensorSetup::captureBridge() const
{
    // Both versions must match exactly, and without an identity there is no bridge to capture
    // with, even if one is selected.
    if (!m_identity || m_identity->detectorFirmware != kCaptureDetectorFirmware ||
        m_identity->controllerFirmware != kCaptureControllerFirmware)
        return std::nullopt;
    return m_selected;
}

std::optional<sensor::PexamorCalibration> XRaySensorSetup::matchingCalibration() const
{
    // The serials are compared because a calibration can outlast the identity: discover and
    // identify clear the identity but leave the calibration in place.
    if (!m_calibration || !m_identity || m_calibration->detectorSerial != m_identity->detectorSerial)
        return std::nullopt;
    return m_calibration;
}

// Runs `work` on the sensor's queue and `then` with its result on the main thread; a
// queue that refuses work (the program is quitting) gives `then` nothing.
template <typename Work, typename Then> void XRaySensorSetup::onQueue(Work work, Then then)
{
    using Result = std::invoke_result_t<Work&>;
    // The result is posted to the application object, not to this one, so the callback runs on the
    // main thread and is skipped if this object has been destroyed by then.
    QPointer<XRaySensorSetup> self(this);
    // Shared because both the queued job and the refusal path below need the callback after it has
    // been moved from the parameter.
    auto finish = std::make_shared<Then>(std::move(then));
    auto queued = m_queue.submit([work = std::move(work), finish, self]() mutable {
        auto result = std::make_shared<std::optional<Result>>(work());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [finish, result, self] {
                if (self)
                    (*finish)(std::move(*result));
            },
            Qt::QueuedConnection);
    });
    // On refusal the callback runs at once, before onQueue returns. Callbacks must handle the
    // empty value and clear the operation, or the object would stay busy.
    if (!queued)
        (*finish)(std::optional<Result>());
}

void XRaySensorSetup::discover(std::function<void()> done)
{
    // A refused start still calls done, so chained callers such as prepareCapture get their
    // answer.
    if (busy()) {
        if (done)
            done();
        return;
    }
    m_operation = Operation::discovery;
    m_error.reset();
    m_identity.reset();
    emit changed();
    onQueue([sensor = m_sensor] { return sensor->discoverBridges(); },
            [this, done = std::move(done)](
                std::optional<std::expected<std::vector<sensor::PexamorBridge>, sensor::PexamorSensorFailure>> found) {
                // An empty result (the queue refused the work) matches neither branch, so the
                // bridges and the selection stay as they were. A sensor failure clears both.
                if (found && *found) {
                    const auto previous = m_selected;
                    m_bridges = std::move(**found);
                    m_selected.reset();
                    // The earlier choice survives if that bridge is found again. Otherwise a sole
                    // bridge is picked: after A, finding only B selects B, while finding B and C
                    // selects none and leaves the choice to the user.
                    if (previous && std::find(m_bridges.begin(), m_bridges.end(), *previous) != m_bridges.end())
                        m_selected = previous;
                    else if (m_bridges.size() == 1)
                        m_selected = m_bridges.front();
                } else if (found) {
                    m_bridges.clear();
                    m_selected.reset();
                    m_error = found->error().message();
                }
                m_operation.reset();
                emit changed();
                if (done)
                    done();
            });
}

void XRaySensorSetup::identify(std::function<void()> done)
{
    if (busy() || !m_selected) {
        if (done)
            done();
        return;
    }
    m_operation = Operation::identification;
    m_error.reset();
    m_calibrationError.reset();
    m_identity.reset();
    emit changed();
    onQueue([sensor = m_sensor, bridge = *m_selected] { return sensor->identify(bridge); },
            [this, done = std::move(done)](
                std::optional<std::expected<sensor::PexamorIdentity, sensor::PexamorSensorFailure>> identity) mutable {
                // The result has two layers: an empty optional means the work never ran and sets
                // no error, while an error inside it comes from the sensor and is shown.
                if (!identity) {
                    m_operation.reset();
                    emit changed();
                    if (done)
                        done();
                    return;
                }
                if (!*identity) {
                    m_error = identity->error().message();
                    m_operation.reset();
                    emit changed();
                    if (done)
                        done();
                    return;
                }
                m_identity = std::move(**identity);
                // The same detector again: its calibration is kept and the archive is not read a
                // second time.
                if (m_calibration && m_calibration->detectorSerial == m_identity->detectorSerial) {
                    m_operation.reset();
                    emit changed();
                    if (done)
                        done();
                    return;
                }
                m_calibration.reset();
                // m_operation stays set here, so the object remains busy through the load; the
                // finish step in loadCalibrationFor clears it.
                loadCalibrationFor(m_identity->detectorSerial, std::move(done));
            });
}

void XRaySensorSetup::loadCalibrationFor(const std::string& serial, std::function<void()> done)
{
    // Every path out of the load goes through this step, which ends the identification begun in
    // identify.
    const auto finish = [this, done](std::optional<std::string> error) {
        if (error)
            m_calibrationError = "Не удалось загрузить калибровку. " + *error;
        m_operation.reset();
        emit changed();
        if (done)
            done();
    };
    auto archive = sensor::PexamorCalibration::archivePath(serial, m_dataFolder, m_bundleFolder);
    if (!archive)
        return finish(archive.error().text);
    // Having no archive for this detector is not an error. The calibration stays empty and
    // prepareCapture will answer with none.
    if (!*archive)
        return finish(std::nullopt);
    // The work captures its own copies of the path and serial, since the serial passed in refers
    // to m_identity, which may be reset meanwhile.
    desktop::runInBackground(
        "x-ray calibration load", this,
        [file = **archive, serial]() -> std::expected<sensor::PexamorCalibration, sensor::PexamorCalibrationError> {
            auto bytes = sensor::PexamorCalibration::readArchive(file);
            if (!bytes)
                return std::unexpected(bytes.error());
            return sensor::PexamorCalibration::load(*bytes, serial);
        },
        [this, finish](desktop::BackgroundResult<std::expected<sensor::PexamorCalibration, sensor::PexamorCalibrationError>> run) {
            if (!run)
                return finish(run.error().message());
            auto& loaded = *run;
            if (loaded) {
                m_calibration = std::move(*loaded);
                finish(std::nullopt);
            } else if (loaded.error().kind == sensor::PexamorCalibrationError::Kind::cancelled) {
                finish(std::nullopt);
            } else {
                finish(loaded.error().text);
            }
        });
}

void XRaySensorSetup::selectBridge(const sensor::PexamorBridge& bridge)
{
    if (m_selected == bridge)
        return;
    // Identity, calibration and errors belong to the previous bridge's sensor, so they go together
    // with it. Selecting the same bridge again keeps them.
    m_selected = bridge;
    m_identity.reset();
    m_error.reset();
    m_calibration.reset();
    m_calibrationError.reset();
    emit changed();
}

void XRaySensorSetup::importCalibration(std::expected<std::filesystem::path, std::optional<std::string>> chosen,
                                        std::function<void()> done)
{
    if (!m_identity || busy()) {
        if (done)
            done();
        return;
    }
    // Copied so that the result can be checked against the sensor identified when the import ends.
    const std::string serial = m_identity->detectorSerial;
    m_loadingCalibration = true;
    m_calibrationError.reset();
    emit changed();
    if (!chosen) {
        // A cancelled picker carries no sentence, so this leaves the error empty.
        m_calibrationError = chosen.error();
        m_loadingCalibration = false;
        emit changed();
        if (done)
            done();
        return;
    }
    desktop::runInBackground(
        "x-ray calibration import", this,
        [file = *chosen, serial, folder = m_dataFolder] {
            return sensor::PexamorCalibration::importArchive(file, serial, folder);
        },
        [this, serial, done = std::move(done)](
            desktop::BackgroundResult<std::expected<sensor::PexamorCalibration, sensor::PexamorCalibrationError>> run) {
            // The sensor changed meanwhile: the archive belongs to the one it was chosen for.
            if (m_identity && m_identity->detectorSerial == serial) {
                // A failed or cancelled import leaves the calibration already loaded in place;
                // only success replaces it.
                if (!run)
                    m_calibrationError = run.error().message();
                else if (auto& imported = *run)
                    m_calibration = std::move(*imported);
                else if (imported.error().kind != sensor::PexamorCalibrationError::Kind::cancelled)
                    m_calibrationError = imported.error().text;
            }
            m_loadingCalibration = false;
            emit changed();
            if (done)
                done();
        });
}

void XRaySensorSetup::prepareCapture(std::function<void(std::optional<PexamorPreparedSensor>)> done)
{
    // Reads the state afresh when called instead of taking results from the steps, so a failure in
    // any of them ends in none. If two bridges are found and none is selected, identify returns at
    // once and the answer is none.
    auto answer = [this, done] {
        const auto bridge = captureBridge();
        const auto calibration = matchingCalibration();
        if (!bridge || !calibration || !calibration->supportsTestCapture)
            return done(std::nullopt);
        done(PexamorPreparedSensor{*bridge, *calibration});
    };
    auto identifyThenAnswer = [this, answer] {
        if (!m_identity)
            identify(answer);
        else
            answer();
    };
    // With a bridge selected and identified, done is called before prepareCapture returns;
    // otherwise it usually comes later.
    if (!m_selected)
        discover(identifyThenAnswer);
    else
        identifyThenAnswer();
}

} // namespace quor::xraymode
