// SPDX-License-Identifier: LicenseRef-Quor
#include "xraymode/PexamorCaptureJob.h"

#include "core/JsonStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtCore/QThreadPool>

namespace quor::xraymode {

namespace {

// Runs `work` on the main thread.
template <typename Work> void onMain(Work work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace

QString captureTitle(const QTime& time, const QLocale& locale)
{
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    const bool twelveHour = format.contains(QLatin1String("ap"), Qt::CaseInsensitive);
    QString text = locale.toString(time, twelveHour ? QStringLiteral("h:mm:ss AP") : QStringLiteral("HH:mm:ss"));
    text.replace(QLatin1Char(':'), QLatin1Char('-'));
    return QStringLiteral("Z1 ") + text;
}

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
    auto self = shared_from_this();
    QThreadPool::globalInstance()->start([self] {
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
    });
}

void PexamorCaptureJob::expose(std::vector<std::uint8_t> model)
{
    if (!m_sensor || !m_queue)
        return endFromAnyThread({std::nullopt, std::string(PexamorReviewText::missingRuntime)});
    auto self = shared_from_this();
    std::weak_ptr<PexamorCaptureJob> weak = self;
    auto queued = m_queue->submit([self, weak, model = std::move(model)]() mutable {
        const auto report = [weak](const sensor::PexamorCaptureProgress& progress) {
            onMain([weak, progress] {
                if (auto job = weak.lock(); job && job->m_screen)
                    job->m_screen->postCaptureProgress(progress, job->m_request);
            });
        };
        auto outcome = self->m_sensor->capture(self->m_prepared.bridge, self->m_flag, report,
                                               self->m_prepared.calibration.detectorSerial, self->m_allowanceMs);
        if (!outcome)
            return self->endFromAnyThread({std::nullopt, outcome.error().message()});
        if (!outcome->result) {
            const auto& error = outcome->result.error();
            if (error.kind == sensor::PexamorCaptureError::Kind::cancelled ||
                (error.kind == sensor::PexamorCaptureError::Kind::status &&
                 error.status == sensor::PexamorCaptureStatus::cancelled))
                return self->endFromAnyThread({});
            return self->endFromAnyThread({std::nullopt, error.text});
        }
        // The frame is in: from here on nothing cancels it, and quitting waits for it.
        self->m_frameHeld.store(true);
        auto pending = self->m_queue->keepPending();
        std::optional<std::string> afterNotice;
        if (!outcome->diagnostics.confirmedPowerOffAttempt)
            afterNotice = sensor::PexamorCaptureError::statusText(sensor::PexamorCaptureStatus::powerOffUnconfirmed);
        report({sensor::PexamorCaptureProgress::Kind::processing, 0});
        auto raw = std::move(*outcome->result);
        QThreadPool::globalInstance()->start(
            [self, raw = std::move(raw), pending, afterNotice, runner = self->m_service.runner(std::move(model))]() mutable {
                auto corrected = sensor::PexamorFrameProcessing::process(raw, self->m_prepared.calibration, runner);
                if (!corrected) {
                    std::string failure = corrected.error().text;
                    if (const auto kept = self->keepRawFrame(raw))
                        failure += " Необработанный кадр сохранён: " + *kept + ".";
                    return self->endFromAnyThread({std::nullopt, std::move(failure)});
                }
                auto frame = std::make_shared<const sensor::PexamorCorrectedFrame>(std::move(*corrected));
                const core::Uuid id = core::Uuid::random();
                auto image = XRayImage::fromFrame(frame, id, self->m_title.toStdString(), self->m_date, self->m_request);
                if (!image) {
                    std::string failure(xray::failureMessage(image.error()));
                    if (const auto kept = self->keepRawFrame(raw))
                        failure += " Необработанный кадр сохранён: " + *kept + ".";
                    return self->endFromAnyThread({std::nullopt, std::move(failure)});
                }
                onMain([self, image = std::move(*image), pending, afterNotice]() mutable {
                    self->store(std::move(image), std::move(pending), std::move(afterNotice));
                });
            });
    });
    if (!queued)
        endFromAnyThread({}); // quitting: the queue takes no new work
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
    if (!m_screen)
        return;
    PexamorFrameReview& screen = *m_screen;
    if (ending.failure)
        screen.m_state.failure = std::move(ending.failure);
    if (ending.notice)
        screen.m_state.notice = std::move(ending.notice);
    screen.endCaptureReview();
    screen.finishCaptureRequest(m_request);
}

std::optional<std::string> PexamorCaptureJob::keepRawFrame(const sensor::PexamorRawFrame& raw) const
{
    if (m_rawFolder.empty())
        return std::nullopt;
    std::string bytes;
    bytes.reserve(raw.pixels.size() * 2);
    for (const std::uint16_t sample : raw.pixels) {
        bytes.push_back(static_cast<char>(sample & 0xFFU));
        bytes.push_back(static_cast<char>(sample >> 8U));
    }
    const std::filesystem::path file =
        m_rawFolder / (m_title.toStdString() + " " + m_request.toString().substr(0, 8) + ".raw");
    if (!core::JsonStore::writeAtomically(file, bytes))
        return std::nullopt;
    return file.string();
}

} // namespace quor::xraymode
