// SPDX-License-Identifier: LicenseRef-Quor
#include "xraymode/PexamorCaptureJob.h"

#include "core/JsonStore.h"
#include "desktop/BackgroundTask.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtCore/QThreadPool>

namespace quor::xraymode {

namespace {

// Runs `work` on the main thread.
template <typename Work> void onMain(Work work)
{
    // Queued even when the caller is already on the main thread, so `work` never runs inside the
    // call that posted it.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

// Runs one step of the job off the main thread; a step that throws (out of memory, the
// correction runtime's own exception) hands the runner's sentence to `failed`, so the
// job still ends and the screen leaves its capture state.
template <typename Step, typename Failed> void guardedStep(std::string_view task, Step step, Failed failed)
{
    if (auto ran = desktop::runGuarded(task, step); !ran)
        failed(ran.error().message());
}

} // namespace

QString captureTitle(const QTime& time, const QLocale& locale)
{
    // The locale's short format only decides between the two clocks: "h:mm AP" contains "ap" and
    // gives "Z1 9-05-03 AM", while "HH:mm" gives "Z1 09-05-03". Seconds are added because short
    // formats leave them out.
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    const bool twelveHour = format.contains(QLatin1String("ap"), Qt::CaseInsensitive);
    QString text = locale.toString(time, twelveHour ? QStringLiteral("h:mm:ss AP") : QStringLiteral("HH:mm:ss"));
    // The title is also part of the file name in `keepRawFrame`, and ":" is not allowed in file
    // names on Windows.
    text.replace(QLatin1Char(':'), QLatin1Char('-'));
    return QStringLiteral("Z1 ") + text;
}

// Copies what the worker steps need out of the screen, so they run without touching it. `m_screen`
// and `m_workspace` are `QPointer`s and are followed only in code posted to the main thread. Title
// and date are taken here, so they tell when the capture began, not when the frame arrived.
PexamorCaptureJob::PexamorCaptureJob(PexamorFrameReview& screen, core::Uuid request, PexamorPreparedSensor prepared,
                                     std::filesystem::path model)
    : m_screen(&screen), m_workspace(&screen.workspace()), m_request(request), m_prepared(std::move(prepared)),
      m_model(std::move(model)), m_service(screen.service()), m_sensor(screen.m_sensor), m_queue(screen.m_queue),
      m_allowanceMs(screen.m_exposureAllowanceMs), m_rawFolder(screen.m_rawFrameFolder),
      m_title(captureTitle(QTime::currentTime(), QLocale())), m_date(xrayNow())
{
}

void PexamorCaptureJob::cancel()
{
    if (!m_frameHeld.load())
        m_flag.request();
}

void PexamorCaptureJob::start()
{
    // The screen may drop its `m_job` while the pool still works; this reference keeps the job
    // alive until the step is over.
    auto self = shared_from_this();
    QThreadPool::globalInstance()->start([self] {
        guardedStep(
            "x-ray capture start",
            [&self] {
                // An empty ending carries neither notice nor failure: the screen just leaves its
                // capture state, as a cancel should look.
                if (self->m_flag.isSet())
                    return self->endFromAnyThread({});
                if (!self->m_prepared.calibration.supportsTestCapture)
                    return self->endFromAnyThread({std::nullopt, PexamorReviewText::unsupportedCaptureProfile});
                if (!self->m_service.isRuntimeAvailable || !self->m_service.isRuntimeAvailable())
                    return self->endFromAnyThread({std::nullopt, PexamorReviewText::missingRuntime});
                auto model = self->m_service.verifiedModel(self->m_model);
                if (!model)
                    return self->endFromAnyThread({std::nullopt, model.error()});
                self->expose(std::move(*model));
            },
            [&self](std::string failure) { self->endFromAnyThread({std::nullopt, std::move(failure)}); });
    });
}

void PexamorCaptureJob::expose(std::vector<std::uint8_t> model)
{
    if (!m_sensor || !m_queue)
        return endFromAnyThread({std::nullopt, std::string(PexamorReviewText::missingRuntime)});
    auto self = shared_from_this();
    // The queued work owns the job through `self`, while progress reports get only `weak`, so a
    // report still waiting in the event loop does not prolong the job's life.
    std::weak_ptr<PexamorCaptureJob> weak = self;
    auto queued = m_queue->submit([self, weak, model = std::move(model)]() mutable {
        guardedStep(
            "x-ray capture", [&] { self->captureOnQueue(weak, std::move(model)); },
            [&self](std::string failure) { self->endFromAnyThread({std::nullopt, std::move(failure)}); });
    });
    if (!queued)
        endFromAnyThread({}); // quitting: the queue takes no new work
}

void PexamorCaptureJob::captureOnQueue(const std::weak_ptr<PexamorCaptureJob>& weak, std::vector<std::uint8_t> model)
{
    auto self = shared_from_this();
    const auto report = [weak](const sensor::PexamorCaptureProgress& progress) {
        onMain([weak, progress] {
            if (auto job = weak.lock(); job && job->m_screen)
                job->m_screen->postCaptureProgress(progress, job->m_request);
        });
    };
    auto outcome =
        m_sensor->capture(m_prepared.bridge, m_flag, report, m_prepared.calibration.detectorSerial, m_allowanceMs);
    // Failure has two layers: the capture call itself, handled here, and the frame inside an
    // outcome that did come back, handled next.
    if (!outcome)
        return endFromAnyThread({std::nullopt, outcome.error().message()});
    if (!outcome->result) {
        const auto& error = outcome->result.error();
        // A cancel can show up as its own kind or as a status code. Both end silently, since the
        // user asked for it.
        if (error.kind == sensor::PexamorCaptureError::Kind::cancelled ||
            (error.kind == sensor::PexamorCaptureError::Kind::status &&
             error.status == sensor::PexamorCaptureStatus::cancelled))
            return endFromAnyThread({});
        return endFromAnyThread({std::nullopt, error.text});
    }
    // The frame is in: from here on nothing cancels it, and quitting waits for it.
    m_frameHeld.store(true);
    // The token travels by copy through the processing step and into the store callback, so the
    // queue counts the work as pending until the last of them is destroyed.
    auto pending = m_queue->keepPending();
    std::optional<std::string> afterNotice;
    // An unconfirmed power-off does not spoil the frame. Its text is carried along and added to
    // the final message.
    if (!outcome->diagnostics.confirmedPowerOffAttempt)
        afterNotice = sensor::PexamorCaptureError::statusText(sensor::PexamorCaptureStatus::powerOffUnconfirmed);
    report({sensor::PexamorCaptureProgress::Kind::processing, 0});
    auto raw = std::move(*outcome->result);
    // Processing moves to the pool, which frees the sensor's queue. The lambda owns `raw` and
    // passes it on by reference only, so the failure handler can still write it to disk after
    // `processFrame` has thrown.
    QThreadPool::globalInstance()->start(
        [self, raw = std::move(raw), pending, afterNotice, runner = m_service.runner(std::move(model))]() mutable {
            guardedStep(
                "x-ray frame processing", [&] { self->processFrame(raw, runner, pending, afterNotice); },
                [&](std::string failure) { self->endWithRawFrame(std::move(failure), raw); });
        });
}

void PexamorCaptureJob::processFrame(const sensor::PexamorRawFrame& raw, const sensor::PexamorInference& runner,
                                     const std::shared_ptr<void>& pending, const std::optional<std::string>& afterNotice)
{
    // From here a failure, whether in the correction or in building the image, goes through
    // `endWithRawFrame`, because the exposure cannot be had again without another dose.
    auto corrected = sensor::PexamorFrameProcessing::process(raw, m_prepared.calibration, runner);
    if (!corrected)
        return endWithRawFrame(corrected.error().text, raw);
    auto frame = std::make_shared<const sensor::PexamorCorrectedFrame>(std::move(*corrected));
    const core::Uuid id = core::Uuid::random();
    auto image = XRayImage::fromFrame(frame, id, m_title.toStdString(), m_date, m_request);
    if (!image)
        return endWithRawFrame(std::string(xray::failureMessage(image.error())), raw);
    onMain([self = shared_from_this(), image = std::move(*image), pending, afterNotice]() mutable {
        self->store(std::move(image), std::move(pending), std::move(afterNotice));
    });
}

void PexamorCaptureJob::endWithRawFrame(std::string failure, const sensor::PexamorRawFrame& raw)
{
    // Keeping the frame may fail as the processing did (out of memory): the job ends all the same.
    std::optional<std::string> kept;
    // The empty handler drops a second error on purpose: `failure` already holds the reason to
    // show, and `kept` stays empty, so no path is promised.
    guardedStep("x-ray raw frame", [&] { kept = keepRawFrame(raw); }, [](const std::string&) {});
    if (kept)
        failure += " Необработанный кадр сохранён: " + *kept + ".";
    endFromAnyThread({std::nullopt, std::move(failure)});
}

void PexamorCaptureJob::store(XRayImage image, std::shared_ptr<void> pending, std::optional<std::string> afterNotice)
{
    if (!m_workspace)
        return end({});
    auto self = shared_from_this();
    m_workspace->storeInActivePatient(std::move(image), [self, pending, afterNotice](std::optional<std::string> failure) {
        Ending ending;
        if (failure)
            ending.failure = "Кадр оставлен без пациента. " + *failure;
        else
            ending.notice = afterNotice ? "Кадр получен. " + *afterNotice : std::string("Кадр получен");
        // On success the power-off text is already joined to the notice, so only the failure needs
        // it here. With both, the message reads "Кадр оставлен без пациента.", then the failure,
        // then the power-off text.
        if (failure && afterNotice)
            *ending.failure += " " + *afterNotice;
        self->end(std::move(ending));
    });
}

void PexamorCaptureJob::endFromAnyThread(Ending ending)
{
    auto self = shared_from_this();
    onMain([self, ending = std::move(ending)]() mutable { self->end(std::move(ending)); });
}

void PexamorCaptureJob::end(Ending ending)
{
    // With the screen gone there is no state to restore; the image has been handed to the
    // workspace by then or the capture has failed.
    if (!m_screen)
        return;
    PexamorFrameReview& screen = *m_screen;
    if (ending.failure)
        screen.m_state.failure = std::move(ending.failure);
    if (ending.notice)
        screen.m_state.notice = std::move(ending.notice);
    // Progress and the busy flag are cleared first, because `finishCaptureRequest` emits
    // `captureFinished` last and listeners should then find the review idle. It also resets the
    // screen's `m_job`, so the caller's own reference must keep this object alive.
    screen.endCaptureReview();
    screen.finishCaptureRequest(m_request);
}

std::optional<std::string> PexamorCaptureJob::keepRawFrame(const sensor::PexamorRawFrame& raw) const
{
    // An empty folder path turns the keeping of raw frames off.
    if (m_rawFolder.empty())
        return std::nullopt;
    std::string bytes;
    // Two bytes per sample, low byte first on any machine: 0x1234 is written as 0x34, 0x12. There
    // is no header, so the frame's size cannot be read back from the file.
    bytes.reserve(raw.pixels.size() * 2);
    for (const std::uint16_t sample : raw.pixels) {
        bytes.push_back(static_cast<char>(sample & 0xFFU));
        bytes.push_back(static_cast<char>(sample >> 8U));
    }
    // The first eight characters of the request's UUID tell apart two captures with the same
    // title, as in "Z1 09-05-03 1a2b3c4d.raw".
    const std::filesystem::path file =
        m_rawFolder / (m_title.toStdString() + " " + m_request.toString().substr(0, 8) + ".raw");
    if (!core::JsonStore::writeAtomically(file, bytes))
        return std::nullopt;
    return file.string();
}

} // namespace quor::xraymode
