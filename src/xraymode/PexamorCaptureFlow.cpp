// SPDX-License-Identifier: LicenseRef-Quor
// The review screen's capture flow: request, preparation, exposure and its ending.
#include "xraymode/PexamorCaptureJob.h"
#include "xraymode/PexamorFrameReview.h"

#include <QtCore/QTimer>

namespace quor::xraymode {

// Drives a capture from the user's request to its end, on the main thread. The run is identified
// by a fresh UUID in `m_state.captureRequest`; the later steps compare their own copy with it, so
// clearing the field is enough to turn them away. Control passes from the request through
// `runCaptureRequest` and `captureFrame` to a `PexamorCaptureJob`, which reports back through
// `postCaptureProgress` and ends with `endCaptureReview` followed by `finishCaptureRequest`.
void PexamorFrameReview::requestCapture()
{
    if (isBusy())
        return;
    const core::Uuid request = core::Uuid::random();
    edit([&](PexamorReviewState& s) {
        s.showSetup = false;
        s.failure.reset();
        s.notice.reset();
        s.captureRequest = request;
    });
    // The run starts on its own turn of the event loop, as a task keyed by the request.
    QPointer<PexamorFrameReview> self(this);
    QTimer::singleShot(0, this, [self, request] {
        if (self)
            self->runCaptureRequest(request);
    });
}

void PexamorFrameReview::cancelCapture()
{
    if (!m_state.captureRequest)
        return;
    // `captureTaskActive` is left alone: it keeps `isBusy()` true until the run has really wound
    // down, so no second capture starts meanwhile.
    edit([](PexamorReviewState& s) { s.captureRequest.reset(); });
    if (m_job)
        m_job->cancel();
}

bool PexamorFrameReview::canCancelCapture() const
{
    if (!m_state.captureRequest)
        return false;
    // From the first packet on the frame is kept whatever happens, so cancel has nothing to stop.
    if (m_job && m_job->frameHeld())
        return false;
    using Kind = sensor::PexamorCaptureProgress::Kind;
    return !m_state.captureProgress || m_state.captureProgress->kind == Kind::waiting;
}

void PexamorFrameReview::runCaptureRequest(const core::Uuid& request)
{
    // A cancel that came before this turn has cleared the request, and `captureTaskActive` is not
    // set yet, so there is nothing to undo.
    if (m_state.captureRequest != request)
        return;
    m_state.captureTaskActive = true;
    emit changed();
    if (!runtimeAvailable()) {
        m_state.showSetup = true;
        finishCaptureRequest(request);
        return;
    }
    if (!m_prepareCapture) {
        m_state.showSetup = true;
        finishCaptureRequest(request);
        return;
    }
    QPointer<PexamorFrameReview> self(this);
    m_prepareCapture([self, request](std::optional<PexamorPreparedSensor> prepared) {
        if (!self)
            return;
        // Cancelled while the sensor was being prepared. The request is gone, but
        // `finishCaptureRequest` must still run to clear `captureTaskActive`.
        if (self->m_state.captureRequest != request) {
            self->finishCaptureRequest(request);
            return;
        }
        if (!prepared || !self->m_state.modelURL) {
            self->m_state.showSetup = true;
            self->finishCaptureRequest(request);
            return;
        }
        self->captureFrame(*prepared, *self->m_state.modelURL, request);
    });
}

void PexamorFrameReview::captureFrame(const PexamorPreparedSensor& prepared, std::filesystem::path model,
                                      const core::Uuid& request)
{
    if (m_reviewBusy || m_state.captureRequest != request) {
        finishCaptureRequest(request);
        return;
    }
    setReviewBusy(true);
    m_state.captureProgress.reset();
    m_state.failure.reset();
    m_state.notice.reset();
    emit changed();
    m_job = std::make_shared<PexamorCaptureJob>(*this, request, prepared, std::move(model));
    m_job->start();
}

void PexamorFrameReview::finishCaptureRequest(const core::Uuid& request)
{
    if (m_state.captureRequest == request)
        m_state.captureRequest.reset();
    m_state.captureTaskActive = false;
    // Compared by request so that ending one run cannot drop the job of another.
    if (m_job && m_job->request() == request)
        m_job.reset();
    emit changed();
    emit captureFinished();
}

void PexamorFrameReview::postCaptureProgress(const sensor::PexamorCaptureProgress& progress, const core::Uuid& request)
{
    // Reports are queued to the main thread and can arrive after a cancel or after the end; they
    // must not bring the progress back.
    if (m_state.captureRequest != request || !m_reviewBusy)
        return;
    m_state.captureProgress = progress;
    emit changed();
}

void PexamorFrameReview::endCaptureReview()
{
    m_state.captureProgress.reset();
    setReviewBusy(false);
    emit changed();
}

} // namespace quor::xraymode
