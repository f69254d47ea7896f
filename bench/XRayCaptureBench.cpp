// SPDX-License-Identifier: LicenseRef-Quor
// A whole capture through the X-ray mode with the shipped correction network: a fake
// sensor on a pseudo-terminal answers the driver, the review screen's capture runs as in
// the program (set-up, exposure, packets, processing, both previews, storing) and the
// time is taken from the moment the fake sensor wrote the frame's last packet to the
// moment the image is stored in the open patient card. The bound is one second
// on 8 cores. Beside it, in the same run, the bare processing of the same raw frame with
// the same calibration and network, which is the bulk of that time.
#include "FakeSensor.h"
#include "SensorFixtures.h"
#include "ZipBuilder.h"
#include "sensor/PexamorCorrectionModel.h"
#include "sensor/PexamorFrameProcessing.h"
#include "xraymode/PexamorFrameReview.h"
#include "xraymode/XRaySensorSetup.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace quor;
using sensor::test::FakeSensor;
using sensor::test::FakeSensorBehaviour;
using sensor::test::kSerial;

struct ListedRegistry final : sensor::PexamorDeviceRegistry {
    std::vector<sensor::PexamorSerialDevice> devices;
    std::optional<std::vector<sensor::PexamorSerialDevice>> serialDevices() const override { return devices; }
};

/// A dental-looking exposure: a bright background, a darker tooth and fine noise.
std::vector<std::uint16_t> exposureSamples()
{
    std::vector<std::uint16_t> samples(sensor::kFrameSamples);
    std::uint32_t seed = 60;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        seed = seed * 1'664'525u + 1'013'904'223u;
        const auto r = static_cast<int>(i) / sensor::kFrameColumns;
        const auto c = static_cast<int>(i) % sensor::kFrameColumns;
        const bool tooth = c > 80 && c < 200 && r > 90 && r < 380;
        samples[i] = static_cast<std::uint16_t>(tooth ? 6'000 + 5 * c : 30'000 - 20 * r + static_cast<int>(seed >> 25));
    }
    return samples;
}

bool waitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

std::int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// The X-ray mode's capture chain over the fake sensor, with a patient card open.
class CaptureRig {
public:
    CaptureRig()
    {
        std::filesystem::create_directories(m_root);
        FakeSensorBehaviour behaviour;
        behaviour.samples = exposureSamples();
        m_fake = std::make_unique<FakeSensor>(behaviour);
        m_registry->devices = {{m_fake->path(), 0x10C4, 0xEA60, "BRIDGE01", 4}};
        m_sensor = std::make_shared<sensor::PexamorSensor>(m_registry, std::vector<std::string>{"/dev/pts/"});
        std::ofstream(m_root / ("Calibration-" + kSerial + ".zip"))
            << quor::test::ZipBuilder()
                   .add("Calibration.dat", sensor::test::calibrationTables(1.0f))
                   .add("DeviceAEC_" + kSerial + ".dat", "0")
                   .add("DeviceParams_" + kSerial + ".dat", "")
                   .build();
        std::filesystem::copy_file(sensor::PexamorCorrectionModel::shippedModelFolder() / "CAI.mdl", modelFile(),
                                   std::filesystem::copy_options::overwrite_existing);
        m_workspace = std::make_unique<xraymode::XRayWorkspace>(xray::XRayLibrary(m_root / "Library"));
        m_setup = std::make_unique<xraymode::XRaySensorSetup>(m_sensor, m_queue);
        m_setup->setFolders(m_root, m_root / "bundle");
        m_review = std::make_unique<xraymode::PexamorFrameReview>(*m_workspace, xraymode::PexamorFrameReviewService::standard());
        m_review->setSensor(m_sensor, &m_queue);
        m_review->setRawFrameFolder(m_root / "Unprocessed");
        m_review->setExposureAllowanceMs(4'000);
        m_review->setPrepareCapture([this](std::function<void(std::optional<xraymode::PexamorPreparedSensor>)> done) {
            m_setup->prepareCapture([this, done](std::optional<xraymode::PexamorPreparedSensor> prepared) {
                if (prepared)
                    m_calibration = prepared->calibration;
                done(std::move(prepared));
            });
        });
        m_review->edit([this](xraymode::PexamorReviewState& s) { s.modelURL = modelFile(); });
        QObject::connect(m_review.get(), &xraymode::PexamorFrameReview::captureFinished, [this] {
            m_finishedAtNs = steadyNowNs();
            ++m_finished;
        });
    }
    ~CaptureRig()
    {
        m_review.reset();
        waitUntil([this] { return m_queue.pendingOperations() == 0; }, 10'000);
        m_setup.reset();
        m_workspace.reset();
        m_fake.reset();
        std::filesystem::remove_all(m_root);
    }

    /// Opens a fresh card of `name`; its error, if any.
    std::optional<std::string> openCard(const std::string& name)
    {
        m_card.id = core::Uuid::random();
        m_card.name = name;
        if (!m_workspace->library().savePatient(m_card))
            return "the card could not be saved";
        std::optional<std::optional<std::string>> opened;
        m_workspace->openPatient(m_card, false, [&](std::optional<std::string> error) { opened = error; });
        if (!waitUntil([&] { return opened.has_value(); }, 20'000))
            return "the card did not open";
        return *opened;
    }

    /// One capture; the seconds from the last packet to the stored image, or the failure.
    std::expected<double, std::string> capture()
    {
        const int before = m_finished;
        const std::size_t imagesBefore = m_workspace->images().size();
        m_review->requestCapture();
        if (!waitUntil([&] { return m_finished > before; }, 30'000))
            return std::unexpected(std::string("the capture did not end"));
        const auto& state = m_review->state();
        if (state.failure || state.notice != std::optional<std::string>("Кадр получен"))
            return std::unexpected(state.failure.value_or("no notice"));
        if (m_workspace->images().size() != imagesBefore + 1)
            return std::unexpected(std::string("the image is not in the card"));
        const xraymode::XRayImage* image = m_workspace->selectedImage();
        if (!image || image->preview.isNull() || !image->originalPreview || image->originalPreview->isNull())
            return std::unexpected(std::string("the image lacks a preview"));
        return static_cast<double>(m_finishedAtNs - m_fake->lastPacketSentNs()) * 1e-9;
    }

    std::size_t storedInCard() const
    {
        const auto folder = m_workspace->library().imagesFolder(m_card.id);
        std::error_code error;
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            count += entry.is_directory() && std::filesystem::exists(entry.path() / "image.json") ? 1u : 0u;
        return count;
    }
    const std::optional<sensor::PexamorCalibration>& calibration() const { return m_calibration; }
    std::filesystem::path modelFile() const { return m_root / "CAI.mdl"; }

private:
    std::filesystem::path m_root =
        std::filesystem::temp_directory_path() / ("quor-xray-capture-bench-" + std::to_string(::getpid()));
    sensor::PexamorUsbQueue m_queue;
    std::unique_ptr<FakeSensor> m_fake;
    std::shared_ptr<ListedRegistry> m_registry = std::make_shared<ListedRegistry>();
    std::shared_ptr<sensor::PexamorSensor> m_sensor;
    std::unique_ptr<xraymode::XRayWorkspace> m_workspace;
    std::unique_ptr<xraymode::XRaySensorSetup> m_setup;
    std::unique_ptr<xraymode::PexamorFrameReview> m_review;
    xray::XRayPatient m_card;
    std::optional<sensor::PexamorCalibration> m_calibration;
    std::int64_t m_finishedAtNs = 0;
    int m_finished = 0;
};

// Manual time: only the span from the last packet to the stored image counts; the
// set-up, the exposure and the packets before it are left out.
void BM_CaptureLastPacketToStoredImage(benchmark::State& state)
{
    CaptureRig rig;
    if (const auto error = rig.openCard("Иванов")) {
        state.SkipWithError(error->c_str());
        return;
    }
    std::size_t captured = 0;
    for (auto _ : state) {
        const auto seconds = rig.capture();
        if (!seconds) {
            state.SkipWithError(seconds.error().c_str());
            return;
        }
        state.SetIterationTime(*seconds);
        ++captured;
    }
    if (const std::size_t stored = rig.storedInCard(); stored != captured)
        state.SkipWithError(("the card holds " + std::to_string(stored) + " of " + std::to_string(captured) +
                             " captured images").c_str());
    state.counters["bound_s"] = 1.0;
}
BENCHMARK(BM_CaptureLastPacketToStoredImage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

// The peer: the same raw frame, the calibration the capture loaded and the runner the
// capture builds from the verified model bytes, as the capture does after the last packet.
void BM_BareProcessWithTrainedModel(benchmark::State& state)
{
    CaptureRig rig;
    if (const auto first = rig.capture(); !first || !rig.calibration()) {
        state.SkipWithError(first ? "no calibration was loaded" : first.error().c_str());
        return;
    }
    const auto service = xraymode::PexamorFrameReviewService::standard();
    const auto model = service.verifiedModel(rig.modelFile());
    if (!model) {
        state.SkipWithError(model.error().c_str());
        return;
    }
    const sensor::PexamorRawFrame raw{exposureSamples()};
    for (auto _ : state) {
        auto frame = sensor::PexamorFrameProcessing::process(raw, *rig.calibration(), service.runner(*model));
        if (!frame) {
            state.SkipWithError(frame.error().text.c_str());
            return;
        }
        benchmark::DoNotOptimize(frame->pixels.data());
    }
}
BENCHMARK(BM_BareProcessWithTrainedModel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
