// SPDX-License-Identifier: LicenseRef-Quor
// The X-ray mode over a sensor in another process (tests/sensor/peer/sensor_peer.py),
// found the way the program finds one on a clinic PC: by the USB entry of its tty in
// sysfs, here a stand-in tree the peer keeps and QUOR_SENSOR_SYSFS_ROOT names; it answers
// a few packets late and every reply in bursts. A capture
// is corrected and filed in the open card; the sensor, unplugged and plugged into another
// port, is found there after a refresh and captures again; a new screen over the library
// on disk shows both films with the pixels the peer's frame gives after its correction.
#include "app/AppScreens.h"
#include "ZipBuilder.h"
#include "sensor/PexamorCalibration.h"
#include "sensor/PexamorCorrectionModel.h"
#include "sensor/PexamorFrameProcessing.h"
#include "shell/DetailArea.h"
#include "shell/ShellTestSupport.h"
#include "support/TempDir.h"
#include "xraymode/XRayModeView.h"

#include <QtCore/QProcess>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>

#include <gtest/gtest.h>

namespace {

using namespace quor;
namespace fs = std::filesystem;

const std::string kPeerSerial = "0123456789ABCDEF01234567";

// The peer's frame: sample (row, column) is (row × 131 + column × 7 + 1000) mod 65,536.
sensor::PexamorRawFrame peerFrame()
{
    sensor::PexamorRawFrame frame;
    frame.pixels.resize(sensor::kFrameSamples);
    for (int r = 0; r < sensor::kFrameRows; ++r)
        for (int c = 0; c < sensor::kFrameColumns; ++c)
            frame.pixels[static_cast<std::size_t>(r * sensor::kFrameColumns + c)] =
                static_cast<std::uint16_t>((r * 131 + c * 7 + 1000) % 65536);
    return frame;
}

// A factory archive for the peer's serial: unit gains, no defects, capture allowed.
std::string peerCalibrationArchive()
{
    std::string tables;
    const auto put = [&tables](std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            tables.push_back(static_cast<char>((value >> shift) & 0xFFu));
    };
    put(0xFFFF'FFFEu);
    put(static_cast<std::uint32_t>(sensor::kFrameSamples));
    for (std::size_t i = 0; i < sensor::kFrameSamples; ++i)
        put(std::bit_cast<std::uint32_t>(1.0f));
    for (int list = 0; list < 3; ++list)
        put(0);
    return test::ZipBuilder()
        .add("Calibration.dat", tables)
        .add("DeviceAEC_" + kPeerSerial + ".dat", "0")
        .add("DeviceParams_" + kPeerSerial + ".dat", "")
        .build();
}

// What the program must file for the peer's frame: the frame corrected with that
// archive and the shipped correction model.
std::vector<std::uint16_t> expectedFilm(const std::string& archive)
{
    const std::vector<std::uint8_t> bytes(archive.begin(), archive.end());
    auto calibration = sensor::PexamorCalibration::load(bytes, kPeerSerial);
    EXPECT_TRUE(calibration.has_value());
    auto model = sensor::PexamorCorrectionModel::loadVerifiedModel(sensor::PexamorCorrectionModel::shippedModelFolder() /
                                                                   "CAI.mdl");
    EXPECT_TRUE(model.has_value());
    if (!calibration || !model)
        return {};
    auto runner = xraymode::PexamorFrameReviewService::standard().runner(std::move(*model));
    auto corrected = sensor::PexamorFrameProcessing::process(peerFrame(), *calibration, runner);
    EXPECT_TRUE(corrected.has_value());
    return corrected ? corrected->pixels : std::vector<std::uint16_t>{};
}

std::vector<std::uint16_t> filmPixels(const xraymode::XRayImage& image)
{
    const auto* origin = std::get_if<xraymode::XRaySensorOrigin>(&image.origin);
    return origin && origin->frame ? origin->frame->pixels : std::vector<std::uint16_t>{};
}

bool waitFor(const std::function<bool()>& condition, int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 20) {
        if (condition())
            return true;
        shell::test::spin(20);
    }
    return condition();
}

// The sensor process, with the stand-in sysfs tree it keeps while plugged in.
class PeerSensor {
public:
    explicit PeerSensor(const fs::path& folder, const QStringList& behaviour = {}) : m_sysfs(folder / "sys")
    {
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        QStringList{QStringLiteral(QUOR_SENSOR_PEER), QStringLiteral("--sysfs"),
                                    QString::fromStdString(m_sysfs), QStringLiteral("--link"),
                                    QString::fromStdString(folder / "tty"), QStringLiteral("--exposure-ms"),
                                    QStringLiteral("300"), QStringLiteral("--replug-ms"), QStringLiteral("200"),
                                    // Now and then a packet later than its allowance, and every reply in
                                    // bursts, as a USB bridge hands them over.
                                    QStringLiteral("--late-every"), QStringLiteral("100:800"),
                                    QStringLiteral("--pieces"), QStringLiteral("4")} +
                            behaviour);
        waitFor([this] { return !ttyEntries().empty(); }, 10'000);
    }
    ~PeerSensor()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    PeerSensor(const PeerSensor&) = delete;
    PeerSensor& operator=(const PeerSensor&) = delete;

    const fs::path& sysfs() const { return m_sysfs; }
    std::vector<std::string> ttyEntries() const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(m_sysfs / "class" / "tty", error))
            names.push_back(entry.path().filename().string());
        return names;
    }
    /// Pulls the plug; the device comes back on another port under a new device number.
    void replug() const { ::kill(static_cast<pid_t>(m_process.processId()), SIGUSR1); }

private:
    fs::path m_sysfs;
    QProcess m_process;
};

shell::ModeSwitches xrayOn()
{
    shell::ModeSwitches on = shell::test::allSwitchesOn();
    on.showXRayMode = true;
    return on;
}

// The X-ray mode of a fresh detail area, as the program builds it, shown.
struct XRayScreen {
    XRayScreen(library::LibraryStore& store, const shell::ModeScreens& screens) : area(store, screens, xrayOn())
    {
        area.resize(1200, 800);
        area.show();
        area.selectMode(library::ViewerMode::xray);
        shell::test::spin(50);
        view = area.findChild<xraymode::XRayModeView*>();
    }
    xraymode::PexamorFrameReview& review() const { return view->review(); }
    xraymode::XRayWorkspace& workspace() const { return view->review().workspace(); }
    bool idle() const { return !view->setup().operation() && !review().isBusy(); }
    /// Presses "Сделать снимок" and waits for the run to end.
    void capture() const
    {
        ASSERT_TRUE(waitFor([this] { return idle(); }, 20'000));
        review().requestCapture();
        ASSERT_TRUE(waitFor([this] { return !review().state().captureRequest && !review().state().captureTaskActive; },
                            60'000));
    }
    void openCard(const xray::XRayPatient& card) const
    {
        bool opened = false;
        workspace().openPatient(card, true, [&](std::optional<std::string> failure) {
            EXPECT_FALSE(failure) << *failure;
            opened = true;
        });
        ASSERT_TRUE(waitFor([&] { return opened; }, 20'000));
    }

    shell::DetailArea area;
    xraymode::XRayModeView* view = nullptr;
};

TEST(SensorThroughScreens, AFilmFromTheSensorIsFiledAndAReplugNeedsOnlyARefresh)
{
    test::TempDir dir;
    PeerSensor peer(dir.path());
    ASSERT_EQ(peer.ttyEntries().size(), 1u) << "the sensor's stand-in sysfs entry";
    ::setenv("QUOR_SENSOR_SYSFS_ROOT", peer.sysfs().c_str(), 1);
    const std::string archive = peerCalibrationArchive();
    fs::create_directories(sensor::PexamorCalibration::xrayDataFolder());
    std::ofstream(sensor::PexamorCalibration::xrayDataFolder() / ("Calibration-" + kPeerSerial + ".zip"), std::ios::binary)
        << archive;
    const std::vector<std::uint16_t> expected = expectedFilm(archive);
    ASSERT_EQ(expected.size(), 576u * 846u);

    shell::ModeScreens screens;
    app::registerScreens(screens);
    auto store = shell::test::makeStore();
    const xray::XRayPatient card{core::Uuid::random(), "Иванова Мария", "К-17", std::nullopt, std::nullopt};
    {
        XRayScreen screen(*store, screens);
        ASSERT_NE(screen.view, nullptr);
        ASSERT_TRUE(waitFor([&] { return screen.view->setup().selectedBridge().has_value(); }, 20'000))
            << "the sensor is found when the mode is shown";
        ASSERT_FALSE(screen.workspace().savePatient(card));
        screen.openCard(card);

        screen.capture();
        EXPECT_EQ(screen.review().state().notice.value_or(""), "Кадр получен")
            << screen.review().state().failure.value_or("");
        ASSERT_EQ(screen.workspace().images().size(), 1u);
        EXPECT_TRUE(filmPixels(screen.workspace().images().front()) == expected);

        // Plugged into another port: the chosen one is gone, and the sentence says what to do.
        const auto before = peer.ttyEntries();
        peer.replug();
        ASSERT_TRUE(waitFor([&] { return !peer.ttyEntries().empty() && peer.ttyEntries() != before; }, 10'000));
        screen.capture();
        EXPECT_EQ(screen.review().state().failure.value_or(""), "Выбранный USB-порт изменился. Обновите список устройств.");
        EXPECT_EQ(screen.workspace().images().size(), 1u);

        // "Обновить" finds it at its new port; the next capture identifies it and is filed.
        screen.view->setup().discover();
        ASSERT_TRUE(waitFor([&] { return screen.idle(); }, 20'000));
        ASSERT_TRUE(screen.view->setup().selectedBridge());
        EXPECT_EQ(fs::path(screen.view->setup().selectedBridge()->port).parent_path(), "/dev/pts");
        screen.capture();
        EXPECT_EQ(screen.review().state().notice.value_or(""), "Кадр получен")
            << screen.review().state().failure.value_or("");
        EXPECT_EQ(screen.workspace().images().size(), 2u);
    }

    // The program started again: a new screen over the library on disk.
    auto again = shell::test::makeStore();
    shell::ModeScreens next;
    app::registerScreens(next);
    XRayScreen reopened(*again, next);
    ASSERT_NE(reopened.view, nullptr);
    ASSERT_TRUE(waitFor([&] { return reopened.idle(); }, 20'000));
    reopened.openCard(card);
    ASSERT_EQ(reopened.workspace().images().size(), 2u);
    for (const xraymode::XRayImage& film : reopened.workspace().images()) {
        SCOPED_TRACE(film.title);
        EXPECT_TRUE(filmPixels(film) == expected);
    }
    ::unsetenv("QUOR_SENSOR_SYSFS_ROOT");
}

TEST(SensorThroughScreens, UnpluggedMidFrameFilesNothingAndTwoQuickPressesFileOneFilm)
{
    test::TempDir dir;
    // Half of packet 120 is sent, then the cable goes; the sensor comes back on another port.
    PeerSensor peer(dir.path(), {QStringLiteral("--unplug-packet"), QStringLiteral("120")});
    ASSERT_EQ(peer.ttyEntries().size(), 1u);
    ::setenv("QUOR_SENSOR_SYSFS_ROOT", peer.sysfs().c_str(), 1);
    const std::string archive = peerCalibrationArchive();
    fs::create_directories(sensor::PexamorCalibration::xrayDataFolder());
    std::ofstream(sensor::PexamorCalibration::xrayDataFolder() / ("Calibration-" + kPeerSerial + ".zip"),
                  std::ios::binary)
        << archive;

    shell::ModeScreens screens;
    app::registerScreens(screens);
    auto store = shell::test::makeStore();
    const xray::XRayPatient card{core::Uuid::random(), "Петров Пётр", "К-18", std::nullopt, std::nullopt};
    XRayScreen screen(*store, screens);
    ASSERT_NE(screen.view, nullptr);
    ASSERT_TRUE(waitFor([&] { return screen.view->setup().selectedBridge().has_value(); }, 20'000));
    ASSERT_FALSE(screen.workspace().savePatient(card));
    screen.openCard(card);

    const auto before = peer.ttyEntries();
    screen.capture();
    const std::string failure = screen.review().state().failure.value_or("");
    EXPECT_FALSE(failure.empty()) << "a frame cut off by the cable is reported";
    const QString text = QString::fromStdString(failure);
    EXPECT_TRUE(
        std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x0410 && c.unicode() <= 0x044F; }))
        << "in Russian: " << failure;
    EXPECT_TRUE(screen.workspace().images().empty());
    EXPECT_TRUE(screen.idle());

    ASSERT_TRUE(waitFor([&] { return !peer.ttyEntries().empty() && peer.ttyEntries() != before; }, 10'000));
    screen.view->setup().discover();
    ASSERT_TRUE(waitFor([&] { return screen.idle(); }, 20'000));
    ASSERT_TRUE(screen.view->setup().selectedBridge());
    // A second press while the first still starts runs no second capture.
    screen.review().requestCapture();
    screen.review().requestCapture();
    ASSERT_TRUE(waitFor([&] { return screen.idle(); }, 60'000));
    EXPECT_EQ(screen.review().state().notice.value_or(""), "Кадр получен")
        << screen.review().state().failure.value_or("");
    EXPECT_EQ(screen.workspace().images().size(), 1u);
    ::unsetenv("QUOR_SENSOR_SYSFS_ROOT");
}

} // namespace
