// SPDX-License-Identifier: LicenseRef-Quor
// One capture from the exposure to the image kept in the workspace.
#pragma once

#include "xraymode/PexamorFrameReview.h"

#include <QtCore/QDateTime>
#include <QtCore/QPointer>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace quor::xraymode {

/// The title of a capture started at `time`: "Z1 " and the locale's hour, minute and
/// second with ":" replaced by "-" ("Z1 09-05-03").
QString captureTitle(const QTime& time, const QLocale& locale);

/// Runs the checks, the exposure on the sensor's queue, the processing and the previews
/// off the main thread and stores the image through the workspace. Cancellation stops it
/// only until the sensor has delivered a frame: from then on the frame is processed and
/// kept (unfiled when need be) even when the screen is gone, and the sensor queue counts
/// the work as pending so quitting waits for it. A frame that cannot be processed is
/// written raw into the X-ray data folder.
class PexamorCaptureJob : public std::enable_shared_from_this<PexamorCaptureJob> {
public:
    PexamorCaptureJob(PexamorFrameReview& screen, core::Uuid request, PexamorPreparedSensor prepared,
                      std::filesystem::path model);
    void start();
    /// Asks the exposure to stop; ignored once a frame is in.
    void cancel();
    bool frameHeld() const { return m_frameHeld.load(); }
    const core::Uuid& request() const { return m_request; }

private:
    struct Ending {
        std::optional<std::string> notice;
        std::optional<std::string> failure;
    };
    void expose(std::vector<std::uint8_t> model);
    /// On the sensor's queue: the exposure, then the processing handed to the pool.
    void captureOnQueue(const std::weak_ptr<PexamorCaptureJob>& weak, std::vector<std::uint8_t> model);
    void processFrame(const sensor::PexamorRawFrame& raw, const sensor::PexamorInference& runner,
                      const std::shared_ptr<void>& pending, const std::optional<std::string>& afterNotice);
    /// Ends with `failure`, after keeping the frame raw where that succeeds.
    void endWithRawFrame(std::string failure, const sensor::PexamorRawFrame& raw);
    void store(XRayImage image, std::shared_ptr<void> pending, std::optional<std::string> afterNotice);
    /// Main thread: hands the ending to the screen, when it is still there.
    void end(Ending ending);
    void endFromAnyThread(Ending ending);
    std::optional<std::string> keepRawFrame(const sensor::PexamorRawFrame& raw) const;

    QPointer<PexamorFrameReview> m_screen;
    QPointer<XRayWorkspace> m_workspace;
    core::Uuid m_request;
    PexamorPreparedSensor m_prepared;
    std::filesystem::path m_model;
    PexamorFrameReviewService m_service;
    std::shared_ptr<sensor::PexamorSensor> m_sensor;
    sensor::PexamorUsbQueue* m_queue;
    std::int64_t m_allowanceMs;
    std::filesystem::path m_rawFolder;
    QString m_title;
    xray::XRayDate m_date;
    sensor::PexamorCancellationFlag m_flag;
    std::atomic<bool> m_frameHeld{false};
};

} // namespace quor::xraymode
