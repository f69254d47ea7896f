// SPDX-License-Identifier: LicenseRef-Quor
#include "sensor/PexamorCaptureSession.h"

#include "FakeSensor.h"
#include "SensorFixtures.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace quor::sensor {
namespace {

using namespace test;
using Progress = PexamorCaptureProgress::Kind;
using Status = PexamorCaptureStatus;

// A session on a fake sensor that records its progress and can cancel at a given stage.
struct SessionRun {
    // Set from inside the progress callback and read by the session through its first callback.
    PexamorCancellationFlag flag;
    std::vector<Progress> progress;
    // Left empty, it equals no stage, and the run is never cancelled.
    std::optional<Progress> cancelAt;
    // Both callbacks hold the address of this SessionRun, so it must not be copied or moved once
    // built. The session is declared last: it is destroyed first, before the members its callbacks
    // use.
    PexamorCaptureSession session{[this] { return flag.isSet(); },
                                  [this](const PexamorCaptureProgress& p) {
                                      // The stage is recorded before the cancellation is
                                      // requested, so progress also contains the stage at which
                                      // the run was cancelled.
                                      progress.push_back(p.kind);
                                      if (cancelAt == p.kind)
                                          flag.request();
                                  }};
    // The fake sensor is reached through a pseudo-terminal, hence the permitted path prefix
    // /dev/pts/.
    std::expected<PexamorRawFrame, PexamorCaptureError> run(const FakeSensor& sensor, std::int64_t allowance = 60'000)
    {
        return session.run(sensor.path(), {"/dev/pts/"}, kSerial, allowance);
    }
};

TEST(PexamorCaptureSession, SuccessfulCaptureReportsAndRecordsItsStages)
{
    FakeSensorBehaviour behaviour;
    behaviour.samples = rampSamples();
    FakeSensor sensor(behaviour);
    SessionRun run;
    const auto frame = run.run(sensor);
    ASSERT_TRUE(frame.has_value()) << frame.error().text;
    EXPECT_EQ(frame->pixels, behaviour.samples);
    // After a clean signal the session goes straight from waiting to receiving. The finishing
    // stage appears only in runs whose wait ends in another way.
    EXPECT_EQ(run.progress, (std::vector<Progress>{Progress::waiting, Progress::receiving}));
    const auto& d = run.session.diagnostics();
    // confirmedStop stays false on success: the exposure took place, so there was no wait to call
    // off.
    EXPECT_TRUE(d.startedWaiting && d.receivedFrame && !d.confirmedStop);
    EXPECT_TRUE(d.waitingStartedAt && d.waitingFinishedAt && d.readySignalAt);
    // The signal is what ends the wait, so both fields carry the same moment.
    EXPECT_EQ(d.readySignalAt, d.waitingFinishedAt);
    EXPECT_EQ(d.confirmedPowerOffAttempt, 1);
    EXPECT_FALSE(run.session.needsReconnect());
}

TEST(PexamorCaptureSession, ExposedFramesAreKept)
{
    // A cancellation that arrives once the sensor has exposed does not stop the reading.
    FakeSensorBehaviour behaviour;
    behaviour.samples = rampSamples();
    FakeSensor late(behaviour);
    SessionRun cancelled;
    // The flag is set while the receiving stage is being reported, that is, before the frame has
    // been returned but after the exposure.
    cancelled.cancelAt = Progress::receiving;
    const auto kept = cancelled.run(late);
    ASSERT_TRUE(kept.has_value()) << kept.error().text;
    EXPECT_EQ(kept->pixels, behaviour.samples);

    // Power-off unconfirmed after the frame: the frame comes back, the sensor must be re-plugged.
    behaviour.answerPowerOffs = 1;
    FakeSensor stubborn(behaviour);
    SessionRun run;
    // The result alone does not tell the whole story here: run() succeeds, and only
    // needsReconnect() and the empty attempt number show that the power-off was not confirmed.
    const auto frame = run.run(stubborn);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->pixels, behaviour.samples);
    EXPECT_TRUE(run.session.needsReconnect());
    EXPECT_FALSE(run.session.diagnostics().confirmedPowerOffAttempt);
}

TEST(PexamorCaptureSession, ReaderFailuresCarryTheirSentences)
{
    struct Case {
        const char* name;
        int silentFrom, hangUpAt;
        std::string text;
        int repeats;
        bool reconnect;
    };
    // A zero switches the respective fault off. Silence from packet 7 on is answered with four
    // repeated requests before the session gives up and names that packet. A port that hangs up at
    // packet 40 is not asked again, and only this case demands a reconnect.
    for (const auto& c : std::vector<Case>{{"silent packet", 7, 0, "Не удалось принять пакет кадра № 7.", 4, false},
                                           {"unplugged", 0, 40, "Последовательный порт перестал отдавать данные.", 0, true}}) {
        FakeSensorBehaviour behaviour;
        behaviour.samples = rampSamples();
        behaviour.silentFromPacket = c.silentFrom;
        behaviour.hangUpAtPacket = c.hangUpAt;
        FakeSensor sensor(behaviour);
        SessionRun run;
        const auto result = run.run(sensor);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().kind, PexamorCaptureError::Kind::reader) << c.name;
        EXPECT_EQ(result.error().text, c.text) << c.name;
        EXPECT_EQ(sensor.repeatedRequests(), c.repeats) << c.name;
        EXPECT_EQ(run.session.needsReconnect(), c.reconnect) << c.name;
        // Packets that arrived before the failure do not count as a received frame.
        EXPECT_FALSE(run.session.diagnostics().receivedFrame) << c.name;
    }
}

TEST(PexamorCaptureSession, WaitsThatEndWithoutAnExposure)
{
    FakeSensorBehaviour behaviour;
    // Without an exposure there is no signal, so the wait can end only by running out of time or
    // by a cancellation.
    behaviour.exposes = false;
    {
        FakeSensor sensor(behaviour);
        SessionRun run;
        // A small allowance in place of the default 60,000 keeps the test short.
        const auto result = run.run(sensor, 300);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().status, Status::timedOut);
        EXPECT_EQ(result.error().text, "За время ожидания кадр не поступил.");
        EXPECT_EQ(run.progress, (std::vector<Progress>{Progress::waiting, Progress::finishing}));
        const auto& d = run.session.diagnostics();
        // The end of the wait is recorded even though no signal came; the missing readySignalAt
        // tells the two apart.
        EXPECT_TRUE(d.startedWaiting && d.waitingStartedAt && d.waitingFinishedAt);
        EXPECT_FALSE(d.readySignalAt || d.receivedFrame);
        // The sensor was still waiting for an exposure, so that wait had to be called off, and the
        // sensor confirmed it.
        EXPECT_TRUE(d.confirmedStop);
    }
    {
        FakeSensor sensor(behaviour);
        SessionRun run;
        // Cancelling during the wait ends the run, unlike a cancellation during receiving, which
        // leaves the frame intact. The default allowance applies, so the result cannot be mistaken
        // for a timeout.
        run.cancelAt = Progress::waiting;
        const auto result = run.run(sensor);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, PexamorCaptureError::Kind::cancelled);
        EXPECT_TRUE(run.session.diagnostics().confirmedStop);
    }
}

TEST(PexamorCaptureSession, AnUnclearExposureSignalStillAsksForTheFrame)
{
    // The patient may have been exposed: whatever frame the sensor offers is read and kept.
    using Signal = FakeSensorBehaviour::Signal;
    // Both signals are damaged, one by its checksum and one by its length, and both must lead to
    // the same attempt to read the frame.
    for (const Signal signal : {Signal::badChecksum, Signal::cutShort}) {
        FakeSensorBehaviour behaviour;
        behaviour.samples = rampSamples();
        behaviour.signal = signal;
        FakeSensor sensor(behaviour);
        SessionRun run;
        const auto frame = run.run(sensor);
        ASSERT_TRUE(frame.has_value()) << static_cast<int>(signal) << ": " << frame.error().text;
        EXPECT_EQ(frame->pixels, behaviour.samples);
        // Finishing comes before receiving: the session first winds up the failed wait and only
        // then asks for the frame.
        EXPECT_EQ(run.progress, (std::vector<Progress>{Progress::waiting, Progress::finishing, Progress::receiving}));
        // The commands show which way the session closed the exchange. Ending the transfer and
        // cancelling the exposure exclude each other here, so one command must be present and the
        // other absent.
        const auto commands = sensor.commands();
        EXPECT_NE(std::ranges::find(commands, "F8 02 00"), commands.end()) << "the transfer is ended";
        EXPECT_EQ(std::ranges::find(commands, "F6 02 00"), commands.end()) << "the exposure is not cancelled";
        const auto& d = run.session.diagnostics();
        EXPECT_TRUE(d.receivedFrame && d.waitingFinishedAt);
        EXPECT_FALSE(d.readySignalAt) << "no clean signal was seen";
    }

    // A stray reply and no frame on offer: the exposure is cancelled and the wait's failure told.
    FakeSensorBehaviour behaviour;
    behaviour.samples = rampSamples();
    behaviour.signal = Signal::stray;
    // Silence from the first packet on means that the sensor has no frame to offer at all.
    behaviour.silentFromPacket = 1;
    FakeSensor sensor(behaviour);
    SessionRun run;
    const auto result = run.run(sensor);
    ASSERT_FALSE(result.has_value());
    // The failed reading was only an attempt to save a frame, so the caller is told of the wait's
    // failure and not of a reader error.
    EXPECT_EQ(result.error().status, Status::waitFailed);
    EXPECT_EQ(result.error().text, "Датчик вернул некорректный ответ при ожидании кадра.");
    // The session uses up all the attempts of the frame reader before it decides that there is no
    // frame.
    EXPECT_EQ(sensor.dataRequests(), PexamorFrameReader::kAttempts);
    const auto commands = sensor.commands();
    EXPECT_NE(std::ranges::find(commands, "F6 02 00"), commands.end()) << "the exposure is cancelled";
    EXPECT_TRUE(run.session.diagnostics().confirmedStop);
    EXPECT_FALSE(run.session.diagnostics().receivedFrame);
    EXPECT_FALSE(run.session.needsReconnect());
}

TEST(PexamorCaptureDiagnostics, JsonKeepsOrderAndOptionalFields)
{
    // readySignalAt is left unset, to show that an empty optional is omitted from the JSON and not
    // written as null.
    PexamorCaptureDiagnostics d;
    d.startedWaiting = true;
    d.waitingStartedAt = std::chrono::sys_days{std::chrono::year{2026} / 12 / 18} + std::chrono::hours{3};
    d.waitingFinishedAt = *d.waitingStartedAt + std::chrono::seconds{4};
    d.confirmedPowerOffAttempt = 2;
    const auto json = d.toJson();
    // Comparing the text instead of the parsed object also fixes the order of the fields.
    EXPECT_EQ(json.dump(), R"({"startedWaiting":true,"waitingStartedAt":"2026-12-18T03:00:00Z",)"
                           R"("waitingFinishedAt":"2026-12-18T03:00:04Z","receivedFrame":false,"confirmedStop":false,)"
                           R"("confirmedPowerOffAttempt":2})");
    // nlohmann::json sorts its keys, so the fields arrive here in another order than they were
    // written, and reading must not depend on it.
    const auto back = PexamorCaptureDiagnostics::fromJson(nlohmann::json::parse(json.dump()));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->toJson(), json);
    EXPECT_FALSE(back->readySignalAt);

    auto missingFlag = nlohmann::json::parse(json.dump());
    // The flags are required, while a missing time is accepted, as the round trip above shows.
    missingFlag.erase("confirmedStop");
    EXPECT_FALSE(PexamorCaptureDiagnostics::fromJson(missingFlag));
    auto badDate = nlohmann::json::parse(json.dump());
    // An optional time that is present but unreadable makes the whole record invalid; it is not
    // treated as missing.
    badDate["readySignalAt"] = "yesterday";
    EXPECT_FALSE(PexamorCaptureDiagnostics::fromJson(badDate));
    // JSON that is no object gives an empty result and must not throw.
    EXPECT_FALSE(PexamorCaptureDiagnostics::fromJson(nlohmann::json::array()));
}

TEST(PexamorCaptureSession, StatusSentences)
{
    // The status ok has a sentence as well, the same one as frameFailed, so every status listed
    // here can be shown to the user.
    for (const auto& [status, text] : std::vector<std::pair<Status, std::string>>{
             {Status::invalidArgument, "Не удалось открыть или настроить порт Z1."},
             {Status::deviceError, "Не удалось подготовить датчик. Проверьте соединение."},
             {Status::waitFailed, "Датчик вернул некорректный ответ при ожидании кадра."},
             {Status::stopUnconfirmed, "Датчик подтвердил отключение питания. Подтверждение отмены ожидания не получено."},
             {Status::powerOffUnconfirmed,
              "Датчик не подтвердил отключение питания. Отсоедините его от USB перед повторной проверкой."},
             {Status::frameFailed, "Кадр датчика не получен."},
             {Status::portAccessDenied,
              "Нет прав на доступ к порту датчика. Добавьте пользователя в группу «dialout» и войдите в систему заново."},
             {Status::portMissing, "Порт датчика не найден. Подключите Z1 к USB и обновите список устройств."},
             {Status::ok, "Кадр датчика не получен."}})
        EXPECT_EQ(PexamorCaptureError::statusText(status), text) << static_cast<int>(status);

    FakeSensor sensor({});
    // The progress callback is empty here, so the session has to run without one.
    PexamorCaptureSession session([] { return false; }, {});
    // The serial differs from the one the other tests expect of the fake sensor, so the run is
    // refused with the sentence about firmware and serial.
    const auto mismatch = session.run(sensor.path(), {"/dev/pts/"}, "FEDCBA9876543210FEDCBA98");
    ASSERT_FALSE(mismatch.has_value());
    EXPECT_EQ(mismatch.error().text, "Проверка съёмки доступна для Z1 с прошивкой 8.1.2 и контроллером 6.6.0. Серийный "
                                     "номер должен совпадать с калибровкой.");
    // The serial is right this time, but the path does not start with the permitted prefix. The
    // same session can be run again after a refused run.
    EXPECT_EQ(session.run("/dev/ttyS0", {"/dev/pts/"}, kSerial).error().status, Status::invalidArgument);
}

} // namespace
} // namespace quor::sensor
