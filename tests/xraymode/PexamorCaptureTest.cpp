// SPDX-License-Identifier: LicenseRef-Quor
// The capture flow over the pseudo-terminal sensor: the sensor set-up, a capture from
// the request to the kept image, cancellation before and after the frame, and the
// frames that must not be lost (a card that cannot take them, an unconfirmed power-off,
// a processing failure, a quit while the frame is being kept).
#include "xraymode/PexamorFrameReview.h"

#include "FakeSensor.h"
#include "SensorFixtures.h"
#include "XRayTestSupport.h"
#include "ZipBuilder.h"
#include "support/TempDir.h"
#include "xraymode/XRayModeView.h"
#include "xraymode/XRaySensorSetup.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

namespace quor::xraymode {
namespace {

using sensor::test::FakeSensor;
using sensor::test::FakeSensorBehaviour;
using sensor::test::kSerial;
using test::waitUntil;

// Answers the device listing from a plain vector. The fixture and the sensor service share one
// instance, so a test plugs a bridge in or out by editing the vector between two discoveries.
struct ListedRegistry final : sensor::PexamorDeviceRegistry {
    std::vector<sensor::PexamorSerialDevice> devices;
    std::optional<std::vector<sensor::PexamorSerialDevice>> serialDevices() const override { return devices; }
};

// The serial goes into the names of two entries, not into their contents, so an archive for
// another detector is made by passing another serial. The result is the bytes of the zip, ready to
// be written to a file.
std::string calibrationArchive(const std::string& serial)
{
    return quor::test::ZipBuilder()
        .add("Calibration.dat", sensor::test::calibrationTables(1.0f))
        .add("DeviceAEC_" + serial + ".dat", "0")
        .add("DeviceParams_" + serial + ".dat", "")
        .build();
}

/// Frames of moderate, varied counts, as an exposure gives.
std::vector<std::uint16_t> exposureSamples()
{
    std::vector<std::uint16_t> samples(sensor::kFrameSamples);
    // 7 and 300 share no factor, so the samples run through all the values from 1,000 to 1,299
    // before repeating every 300 samples: i = 0 gives 1,000, i = 1 gives 1,007 and i = 43 gives
    // 1,001 (301 % 300 = 1).
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint16_t>(1000 + (i * 7) % 300);
    return samples;
}

/// A correction runtime stand-in: the model rebuilds every sample it is asked for as 1,000 counts.
PexamorFrameReviewService fakeCorrection(std::function<bool()> fail = {})
{
    // The optional hook runs at each inference on the thread that does the correction. True makes
    // the inference return an error, false lets it succeed, and a hook may also block to hold the
    // capture in its processing phase.
    PexamorFrameReviewService service;
    service.isRuntimeAvailable = [] { return true; };
    service.modelURL = [] { return std::nullopt; };
    // Accepts only a file whose whole text is the word that start() writes to CAI.mdl. A file that
    // cannot be opened reads as empty text and is refused with the same sentence.
    service.verifiedModel = [](const std::filesystem::path& file) -> std::expected<std::vector<std::uint8_t>, std::string> {
        std::ifstream in(file);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        if (text != "model")
            return std::unexpected(std::string(PexamorReviewText::unsupportedModel));
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    service.runner = [fail](std::vector<std::uint8_t>) -> sensor::PexamorInference {
        return [fail](std::span<const float>, int width, int height) -> std::expected<std::vector<float>, std::string> {
            // The hook is tested before the call because calling an empty std::function throws
            // std::bad_function_call.
            if (fail && fail())
                return std::unexpected(std::string("Ошибка восстановления кадра. сбой"));
            // One value per sample of the requested width and height. The model works in
            // log10(counts + 1), so 1,000 counts are written as log10(1001).
            return std::vector<float>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                                      static_cast<float>(std::log10(1001.0)));
        };
    };
    return service;
}

// Wires a fake sensor, a workspace, the sensor set-up and the frame review together over one
// temporary folder. Tests call start() first, since the pointers are empty until then, and then
// either capture() or the set-up's own calls.
class PexamorCaptureTest : public ::testing::Test {
protected:
    // May be called again within a test: the fake sensor, workspace, set-up and review are then
    // built anew, while the queue, the folder, the registry and the finish count carry on. The new
    // workspace opens the same library folder but begins with no images of its own.
    void start(FakeSensorBehaviour behaviour, PexamorFrameReviewService service = fakeCorrection())
    {
        // Replaces whatever samples the behaviour came with, so every test exposes the same frame.
        behaviour.samples = exposureSamples();
        fake = std::make_unique<FakeSensor>(behaviour);
        // Assigns the whole list, so a repeated start leaves one bridge and drops the path of the
        // earlier fake sensor.
        registry->devices = {{fake->path(), 0x10C4, 0xEA60, "BRIDGE01", 4}};
        sensorService = std::make_shared<sensor::PexamorSensor>(registry, std::vector<std::string>{"/dev/pts/"});
        // The stored archive matches the fake sensor's serial, so a capture finds its calibration
        // without an import. A test that needs it missing has to remove it after start().
        std::ofstream(dir / ("Calibration-" + kSerial + ".zip")) << calibrationArchive(kSerial);
        std::ofstream(dir / "CAI.mdl") << "model";
        workspace = std::make_unique<XRayWorkspace>(xray::XRayLibrary(dir / "Library"));
        setup = std::make_unique<XRaySensorSetup>(sensorService, queue);
        // The bundle folder is only named here. It does not exist unless a test creates it.
        setup->setFolders(dir.path(), dir / "bundle");
        review = std::make_unique<PexamorFrameReview>(*workspace, std::move(service));
        review->setSensor(sensorService, &queue);
        review->setRawFrameFolder(dir / "Unprocessed");
        // Kept short so that a sensor that never exposes cannot hold a run for long. It must stay
        // under the 20,000 ms that capture() waits and above the 3,000 ms in which a cancelled
        // exposure has to free the queue.
        review->setExposureAllowanceMs(4'000);
        // The review gets its bridge and calibration through this callback. It goes through the
        // fixture, so it uses whichever set-up is current when the capture asks.
        review->setPrepareCapture(
            [this](std::function<void(std::optional<PexamorPreparedSensor>)> done) { setup->prepareCapture(done); });
        // The path is set in the state because the fake service offers no model of its own.
        review->edit([this](PexamorReviewState& s) { s.modelURL = dir / "CAI.mdl"; });
        // The count is the only sign of the end of a run that capture() looks at. The connection
        // goes with the review, so a review that has been reset no longer counts.
        QObject::connect(review.get(), &PexamorFrameReview::captureFinished, [this] { ++finished; });
    }
    /// Requests a capture and waits for its run to end.
    void capture(const std::function<void()>& whileRunning = {})
    {
        // The count is kept across captures and restarts, so the end of this run is a rise above
        // its present value, not a fixed number.
        const int before = finished;
        review->requestCapture();
        // A fatal assertion returns from this helper only. The calling test goes on to its own
        // checks.
        ASSERT_TRUE(review->state().captureRequest);
        if (whileRunning)
            whileRunning();
        ASSERT_TRUE(waitUntil([&] { return finished > before; }, 20'000));
        // Checked with no further wait: the review has to have cleared its request and its task by
        // the time the finish is seen.
        EXPECT_FALSE(review->state().captureRequest);
        EXPECT_FALSE(review->state().captureTaskActive);
        EXPECT_FALSE(review->reviewBusy());
    }
    // No progress counts as not being in the phase, so polling may begin right after the request.
    bool phaseIs(sensor::PexamorCaptureProgress::Kind kind) const
    {
        return review->state().captureProgress && review->state().captureProgress->kind == kind;
    }

    // Members are destroyed in reverse order. The review goes before the set-up and the workspace
    // it was given, and the queue, which both the review and the set-up use, goes last.
    sensor::PexamorUsbQueue queue;
    quor::test::TempDir dir;
    std::unique_ptr<FakeSensor> fake;
    std::shared_ptr<ListedRegistry> registry = std::make_shared<ListedRegistry>();
    std::shared_ptr<sensor::PexamorSensor> sensorService;
    std::unique_ptr<XRayWorkspace> workspace;
    std::unique_ptr<XRaySensorSetup> setup;
    std::unique_ptr<PexamorFrameReview> review;
    int finished = 0;
};

TEST_F(PexamorCaptureTest, ACaptureFromScratchFindsTheSensorExposesAndSelectsTheNewImage)
{
    start({});
    capture();
    EXPECT_EQ(review->state().notice, "Кадр получен");
    EXPECT_FALSE(review->state().failure);
    ASSERT_EQ(workspace->images().size(), 1u);
    const XRayImage& image = *workspace->selectedImage();
    // rfind with position 0 tests for a prefix: it gives 0 only if the title begins with the text.
    // The rest of the title is left open.
    EXPECT_EQ(image.title.rfind("Z1 ", 0), 0u);
    EXPECT_EQ(image.preview.size(), QSize(576, 846));
    EXPECT_TRUE(image.originalPreview);
    ASSERT_TRUE(image.isSensorImage());
    EXPECT_EQ(std::get<XRaySensorOrigin>(image.origin).captureID.has_value(), true);
    // The set-up found the one bridge, identified the sensor and loaded its stored archive.
    EXPECT_TRUE(setup->selectedBridge());
    EXPECT_TRUE(setup->matchingCalibration());
}

TEST_F(PexamorCaptureTest, TheProgramsCorrectionServiceRunsTheShippedNetworkOnTheCapture)
{
    // The service the X-ray mode is given in the program: the runtime plugin and the
    // approved model, here the shipped file installed as the user's copy.
    start({}, PexamorFrameReviewService::standard());
    // Replaces the placeholder text that start() wrote. Without overwrite_existing the copy would
    // throw, because the file is already there.
    std::filesystem::copy_file(sensor::PexamorCorrectionModel::shippedModelFolder() / "CAI.mdl", dir / "CAI.mdl",
                               std::filesystem::copy_options::overwrite_existing);
    capture();
    ASSERT_EQ(review->state().notice, "Кадр получен") << review->state().failure.value_or("");
    ASSERT_EQ(workspace->images().size(), 1u);
    const auto& frame = std::get<XRaySensorOrigin>(workspace->selectedImage()->origin).frame;
    ASSERT_TRUE(frame);
    // Rows 204 to 210 of the raw frame are always the network's: enlarged, rows 408 to
    // 421. The exposure holds 1,000 to 1,299 counts; the network keeps the band there.
    std::uint64_t sum = 0;
    // Raw row r becomes rows 2r and 2r + 1, so 204 to 210 give 408 to 421, which is 14 rows. The
    // last of the 576 columns is left out, so 14 x 575 = 8,050 samples are summed.
    for (int row = 408; row <= 421; ++row)
        for (int column = 0; column < 575; ++column) {
            const std::uint16_t value = frame->pixels[static_cast<std::size_t>(row * 576 + column)];
            ASSERT_GE(value, 900) << row << ", " << column;
            ASSERT_LE(value, 1'400) << row << ", " << column;
            sum += value;
        }
    // The mean of 1,000 to 1,299 is 1,149.5, hence the target of 1,150. The looser limits on
    // single samples above allow for local deviation.
    EXPECT_NEAR(static_cast<double>(sum) / (14.0 * 575.0), 1'150.0, 50.0);
}

TEST_F(PexamorCaptureTest, CancellingWhileWaitingEndsSilently)
{
    FakeSensorBehaviour behaviour;
    behaviour.exposes = false;
    start(behaviour);
    capture([&] {
        // The cancellation has to fall in the waiting phase, so the test waits to see that phase
        // before it cancels.
        ASSERT_TRUE(waitUntil([&] { return phaseIs(sensor::PexamorCaptureProgress::Kind::waiting); }));
        EXPECT_TRUE(review->canCancelCapture());
        review->cancelCapture();
    });
    // Neither a failure nor a notice is left: a cancellation by the user is not reported as an
    // error.
    EXPECT_FALSE(review->state().failure);
    EXPECT_FALSE(review->state().notice);
    EXPECT_TRUE(workspace->images().empty());
}

TEST_F(PexamorCaptureTest, OnceTheFrameArrivesCancelIsIgnoredAndTheImageKept)
{
    FakeSensorBehaviour behaviour;
    behaviour.exposureDelayMs = 100;
    start(behaviour);
    capture([&] {
        // Receiving may begin and end between two polls, so processing is accepted too. In both
        // phases the frame can no longer be cancelled.
        ASSERT_TRUE(waitUntil([&] {
            return phaseIs(sensor::PexamorCaptureProgress::Kind::receiving) ||
                   phaseIs(sensor::PexamorCaptureProgress::Kind::processing);
        }));
        EXPECT_FALSE(review->canCancelCapture());
        // Called although cancelling is not on offer, to show that the call itself does nothing
        // and not just that the state disallows it.
        review->cancelCapture();
    });
    EXPECT_EQ(review->state().notice, "Кадр получен");
    EXPECT_EQ(workspace->images().size(), 1u);
}

TEST_F(PexamorCaptureTest, AnExposureWhoseSignalArrivesDamagedIsStillReadAndFiled)
{
    FakeSensorBehaviour behaviour;
    behaviour.signal = FakeSensorBehaviour::Signal::badChecksum;
    start(behaviour);
    // The card is opened before the capture so that the frame is filed with a patient on disk,
    // where a second workspace can find it.
    const auto card = test::storeCard(workspace->library(), "Иванов", {}, dir / "scratch");
    bool opened = false;
    workspace->openPatient(card, false, [&](std::optional<std::string>) { opened = true; });
    ASSERT_TRUE(waitUntil([&] { return opened; }));
    capture();
    EXPECT_EQ(review->state().notice, "Кадр получен") << review->state().failure.value_or("");
    ASSERT_EQ(workspace->images().size(), 1u);

    // The next run finds the frame in the card.
    XRayWorkspace next(xray::XRayLibrary(dir / "Library"));
    // The flag is used twice. Left true, it would end the next wait before the second workspace
    // had opened the card.
    opened = false;
    next.openPatient(card, false, [&](std::optional<std::string> failure) {
        EXPECT_FALSE(failure);
        opened = true;
    });
    ASSERT_TRUE(waitUntil([&] { return opened; }));
    // The streamed text is evaluated only when the expectation fails, which is when there is an
    // error to dereference.
    EXPECT_FALSE(next.libraryError()) << *next.libraryError();
    ASSERT_EQ(next.images().size(), 1u);
    EXPECT_EQ(next.images().front().sourceBytes(), workspace->images().front().sourceBytes());
}

TEST_F(PexamorCaptureTest, AStrayReplyWithNoFrameOnOfferCancelsTheExposureAndSaysSo)
{
    FakeSensorBehaviour behaviour;
    behaviour.signal = FakeSensorBehaviour::Signal::stray;
    behaviour.silentFromPacket = 1;
    start(behaviour);
    capture();
    EXPECT_EQ(review->state().failure, "Датчик вернул некорректный ответ при ожидании кадра.");
    EXPECT_TRUE(workspace->images().empty());
    // Held in one local so that the search and the end it is compared with refer to the same list.
    const auto commands = fake->commands();
    EXPECT_NE(std::ranges::find(commands, "F6 02 00"), commands.end()) << "the exposure is cancelled";
}

TEST_F(PexamorCaptureTest, ACardThatCannotTakeTheFrameLeavesItUnfiled)
{
    start({});
    const auto card = test::storeCard(workspace->library(), "Иванов", {}, dir / "scratch");
    bool opened = false;
    workspace->openPatient(card, false, [&](std::optional<std::string>) { opened = true; });
    ASSERT_TRUE(waitUntil([&] { return opened; }));
    // An ordinary file takes the place of the card's image folder, so no image can be written
    // beneath that path, whatever rights the test runs with.
    std::filesystem::remove_all(workspace->library().imagesFolder(card.id));
    std::ofstream(workspace->library().imagesFolder(card.id)) << "x";
    capture();
    ASSERT_TRUE(review->state().failure);
    EXPECT_EQ(review->state().failure->rfind("Кадр оставлен без пациента. ", 0), 0u) << *review->state().failure;
    // The frame stays among the session's images, so a failed filing does not lose it.
    EXPECT_EQ(workspace->sessionImages().size(), 1u);
}

TEST_F(PexamorCaptureTest, AFrameWithoutAConfirmedPowerOffIsKeptAndTheReplugIsAsked)
{
    FakeSensorBehaviour behaviour;
    // With two power-offs answered, the one after the exposure is the first to go unanswered.
    behaviour.answerPowerOffs = 2; // the identification's and the one before the exposure
    start(behaviour);
    capture();
    ASSERT_TRUE(review->state().notice) << review->state().failure.value_or("");
    // The missing confirmation is added to the success notice and is not a failure, because the
    // image itself is complete.
    EXPECT_EQ(*review->state().notice,
              "Кадр получен. " +
                  sensor::PexamorCaptureError::statusText(sensor::PexamorCaptureStatus::powerOffUnconfirmed));
    EXPECT_EQ(workspace->images().size(), 1u);
}

TEST_F(PexamorCaptureTest, AFrameThatCannotBeProcessedIsKeptRawAndTheSentenceSaysWhere)
{
    start({}, fakeCorrection([] { return true; }));
    capture();
    ASSERT_TRUE(review->state().failure);
    const std::string& failure = *review->state().failure;
    // Searched for anywhere in the text, since the cause of the failure comes first and the path
    // of the kept file after it.
    EXPECT_NE(failure.find("Необработанный кадр сохранён: "), std::string::npos) << failure;
    ASSERT_TRUE(std::filesystem::exists(dir / "Unprocessed"));
    const auto kept = std::filesystem::directory_iterator(dir / "Unprocessed")->path();
    // Two bytes for each 16-bit sample and nothing else, so the file holds the whole frame without
    // a header.
    EXPECT_EQ(std::filesystem::file_size(kept), sensor::kFrameSamples * 2);
    EXPECT_TRUE(workspace->images().empty());
}

/// The correction runtime or the model check throws as a plugin or an allocation may: the
/// capture ends with the sentence of the failure, the frame already in is kept raw, and the
/// program goes on to capture again.
TEST_F(PexamorCaptureTest, ACorrectionThatThrowsEndsTheCaptureWithItsSentenceAndTheFrameKeptRaw)
{
    const std::pair<const char*, std::function<void()>> throwing[] = {
        {"out of memory", [] { throw std::bad_alloc(); }},
        {"a runtime's exception", [] { throw std::runtime_error("runtime"); }},
    };
    for (const auto& [name, fail] : throwing) {
        SCOPED_TRACE(name);
        // Compared as a string_view so that the characters are compared and not the addresses of
        // two literals.
        const bool memory = std::string_view(name) == "out of memory";
        const std::string sentence = memory ? "Не хватило памяти этого компьютера, операция не выполнена."
                                            : "Операция прервалась из-за внутренней ошибки.";
        // Clears the frame kept in the previous round, so that the file found below can only come
        // from this one. Removing a folder that is not there is not an error.
        std::filesystem::remove_all(dir / "Unprocessed");
        auto service = fakeCorrection();
        // The throw comes from the inference and not from the making of the runner, so by then the
        // frame has been read and there is something to keep.
        service.runner = [fail](std::vector<std::uint8_t>) -> sensor::PexamorInference {
            return [fail](std::span<const float>, int, int) -> std::expected<std::vector<float>, std::string> {
                fail();
                return std::vector<float>();
            };
        };
        start({}, service);
        capture();
        ASSERT_TRUE(review->state().failure);
        const std::string& failure = *review->state().failure;
        // The general sentence comes first and the place of the kept frame follows it in the same
        // message.
        EXPECT_EQ(failure.rfind(sentence + " Необработанный кадр сохранён: ", 0), 0u) << failure;
        ASSERT_TRUE(std::filesystem::exists(dir / "Unprocessed"));
        EXPECT_EQ(std::filesystem::file_size(std::filesystem::directory_iterator(dir / "Unprocessed")->path()),
                  sensor::kFrameSamples * 2);
        EXPECT_TRUE(workspace->images().empty());

        // The model check throws before the sensor is touched.
        auto checking = fakeCorrection();
        checking.verifiedModel = [fail](const std::filesystem::path&) -> std::expected<std::vector<std::uint8_t>, std::string> {
            fail();
            return {};
        };
        start({}, checking);
        capture();
        // The whole message is compared: with no frame read, nothing may follow the sentence about
        // a kept file.
        EXPECT_EQ(review->state().failure, sentence);
        EXPECT_TRUE(workspace->images().empty());
    }
}

TEST_F(PexamorCaptureTest, QuittingWaitsUntilTheFrameIsKept)
{
    std::atomic<bool> release{false};
    // The hook blocks inside the inference until the test sets the flag from its own thread, so it
    // relies on the correction running on another thread. It then returns false and the correction
    // succeeds.
    start({}, fakeCorrection([&] {
              while (!release.load())
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              return false;
          }));
    capture([&] {
        ASSERT_TRUE(waitUntil([&] { return phaseIs(sensor::PexamorCaptureProgress::Kind::processing); }));
        // A condition that is never true turns the wait into a pause of 100 ms, with the frame
        // still held in processing.
        test::waitUntil([] { return false; }, 100);
        EXPECT_FALSE(queue.reserveTermination()); // the frame is not kept yet
        release = true;
    });
    EXPECT_EQ(workspace->images().size(), 1u);
    // The end of the capture may be seen before its operation has left the queue, so the
    // reservation is tried only once nothing is pending.
    EXPECT_TRUE(waitUntil([&] { return queue.pendingOperations() == 0; }));
    EXPECT_TRUE(queue.reserveTermination());
    queue.releaseTermination();
}

TEST_F(PexamorCaptureTest, AChangedModelFileIsRefusedBeforeTheSensorIsTouched)
{
    start({});
    // Replaces the accepted text after start(), so the path stays the same and only the contents
    // fail the model check.
    std::ofstream(dir / "CAI.mdl", std::ios::trunc) << "other";
    capture();
    EXPECT_EQ(review->state().failure, PexamorReviewText::unsupportedModel);
    EXPECT_TRUE(workspace->images().empty());
}

TEST_F(PexamorCaptureTest, LeavingTheModeCancelsAWaitButAFrameAlreadyInStillReachesTheWorkspace)
{
    FakeSensorBehaviour behaviour;
    behaviour.exposureDelayMs = 100;
    start(behaviour);
    // Requested directly and not through capture(), which would wait for a finish that a destroyed
    // review cannot signal.
    review->requestCapture();
    ASSERT_TRUE(waitUntil([&] { return phaseIs(sensor::PexamorCaptureProgress::Kind::receiving) ||
                                       phaseIs(sensor::PexamorCaptureProgress::Kind::processing); }));
    review.reset(); // the screen goes away with the mode
    // The workspace is watched instead of the review: delivery of the frame must not depend on the
    // review being alive.
    ASSERT_TRUE(waitUntil([&] { return workspace->images().size() == 1; }, 20'000));
    EXPECT_TRUE(waitUntil([&] { return queue.pendingOperations() == 0; }));

    FakeSensorBehaviour silent;
    silent.exposes = false;
    start(silent);
    review->requestCapture();
    ASSERT_TRUE(waitUntil([&] { return phaseIs(sensor::PexamorCaptureProgress::Kind::waiting); }));
    review.reset();
    // The exposure is cancelled: the sensor's queue comes free well before its allowance.
    EXPECT_TRUE(waitUntil([&] { return queue.pendingOperations() == 0; }, 3'000));
    EXPECT_EQ(workspace->images().size(), 0u); // the new workspace of the second start
}

// The same fixture under a second name, so that the tests of the set-up form a suite of their own.
class XRaySensorSetupTest : public PexamorCaptureTest {};

TEST_F(XRaySensorSetupTest, OneBridgeIsChosenTwoAreNot)
{
    start({});
    // Must live until the discoveries are over, since its path is listed in the registry.
    FakeSensor second({});
    registry->devices.push_back({second.path(), 0x10C4, 0xEA60, "BRIDGE02", 5});
    bool done = false;
    setup->discover([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(setup->bridges().size(), 2u);
    // With two candidates none is picked. Once the second is gone, the next discovery selects the
    // remaining one by itself.
    EXPECT_FALSE(setup->selectedBridge());
    registry->devices.pop_back();
    done = false;
    setup->discover([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(setup->selectedBridge());
}

TEST_F(XRaySensorSetupTest, UnsupportedFirmwareAndAnArchiveWithoutTheSerialAreSaid)
{
    FakeSensorBehaviour behaviour;
    behaviour.detector[2] = 3; // 8.1.3
    start(behaviour);
    // start() stored a matching archive. It is removed so that only the bundled one, made for
    // another serial, is left to try.
    std::filesystem::remove(dir / ("Calibration-" + kSerial + ".zip"));
    std::filesystem::create_directories(dir / "bundle");
    std::ofstream(dir / "bundle" / "Calibration.zip") << calibrationArchive("FFFFFFFFFFFFFFFFFFFFFFFF");
    // The outer optional tells whether the callback has run, the inner one whether it brought a
    // sensor pair. A refusal is therefore an engaged outer value holding an empty inner one.
    std::optional<std::optional<PexamorPreparedSensor>> prepared;
    setup->prepareCapture([&](std::optional<PexamorPreparedSensor> pair) { prepared = pair; });
    ASSERT_TRUE(waitUntil([&] { return prepared.has_value(); }));
    EXPECT_FALSE(*prepared);
    // The identity is kept even though the firmware is refused, so the version can still be shown.
    ASSERT_TRUE(setup->identity());
    EXPECT_EQ(setup->identity()->detectorFirmware, "8.1.3");
    EXPECT_FALSE(setup->captureBridge());
    EXPECT_EQ(setup->calibrationError(),
              "Не удалось загрузить калибровку. В архиве нет файлов калибровки с серийным номером этого датчика.");
    const XRaySetupView view = XRaySetupView::of(*setup);
    EXPECT_FALSE(view.firmwareSupported);
    EXPECT_FALSE(view.calibrationMatches);
}

TEST_F(XRaySensorSetupTest, PreparingFromScratchGivesTheBridgeAndTheCalibration)
{
    start({});
    std::optional<std::optional<PexamorPreparedSensor>> prepared;
    setup->prepareCapture([&](std::optional<PexamorPreparedSensor> pair) { prepared = pair; });
    ASSERT_TRUE(waitUntil([&] { return prepared.has_value(); }));
    ASSERT_TRUE(*prepared);
    EXPECT_EQ((*prepared)->bridge.port, fake->path());
    EXPECT_EQ((*prepared)->calibration.detectorSerial, kSerial);
    EXPECT_TRUE((*prepared)->calibration.supportsTestCapture);
}

TEST_F(XRaySensorSetupTest, AChosenArchiveIsCheckedBeforeItIsStoredAndABadOneChangesNothing)
{
    start({});
    // Prepared first so that a calibration is already loaded, which the refused import must then
    // leave in place.
    std::optional<std::optional<PexamorPreparedSensor>> prepared;
    setup->prepareCapture([&](std::optional<PexamorPreparedSensor> pair) { prepared = pair; });
    ASSERT_TRUE(waitUntil([&] { return prepared.has_value(); }));
    ASSERT_TRUE(setup->matchingCalibration());
    const auto stored = dir / ("Calibration-" + kSerial + ".zip");
    const auto before = std::filesystem::file_size(stored);

    // Takes a chosen path or an error. An error holding no text stands for a cancelled picker. The
    // loading state must be over by the time the callback is seen, for a refusal as well.
    const auto import = [&](std::expected<std::filesystem::path, std::optional<std::string>> chosen) {
        bool done = false;
        setup->importCalibration(std::move(chosen), [&] { done = true; });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        EXPECT_FALSE(setup->loadingCalibration());
    };
    // (4 << 20) + 1 is 4,194,305 bytes, one more than 4 MiB, and the contents are not a zip
    // archive either.
    std::ofstream(dir / "big.zip") << std::string((4 << 20) + 1, 'x');
    import(dir / "big.zip");
    EXPECT_EQ(setup->calibrationError(), "Выберите заводской файл Calibration.zip.");
    EXPECT_TRUE(setup->matchingCalibration()); // the loaded calibration stays
    EXPECT_EQ(std::filesystem::file_size(stored), before);

    import(std::unexpected(std::optional<std::string>())); // the picker was cancelled
    // Cancelling also clears the error left by the refused archive before it.
    EXPECT_FALSE(setup->calibrationError());

    std::ofstream(dir / "fresh.zip") << calibrationArchive(kSerial);
    import(dir / "fresh.zip");
    EXPECT_FALSE(setup->calibrationError());
    EXPECT_TRUE(setup->matchingCalibration());
}

} // namespace
} // namespace quor::xraymode
