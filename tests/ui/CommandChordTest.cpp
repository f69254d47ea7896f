// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/CommandChord.h"

#include "SyntheticInput.h"

#include <gtest/gtest.h>

#include <vector>

namespace quor::ui {
namespace {

using Detector = CommandChordDetector;
using test::pressCtrl;
using test::releaseCtrl;
using test::sendKey;

Detector::Input mods(bool left, bool right, bool other = false)
{
    return Detector::Modifiers{left, right, other};
}

struct DetectorCase {
    const char* name;
    std::vector<Detector::Input> inputs;
    std::vector<bool> fires; // one per input
};

TEST(CommandChordDetector, FiresOncePerPressOfBothKeys)
{
    const Detector::Input other = Detector::OtherInput{};
    const Detector::Input reset = Detector::Reset{};
    const std::vector<DetectorCase> cases = {
        {"left then right", {mods(true, false), mods(true, true)}, {false, true}},
        {"right then left", {mods(false, true), mods(true, true)}, {false, true}},
        {"one key up and down again does not refire",
         {mods(true, false), mods(true, true), mods(true, false), mods(true, true)},
         {false, true, false, false}},
        {"both up, both down fires again",
         {mods(true, false), mods(true, true), mods(false, false), mods(true, false), mods(true, true)},
         {false, true, false, false, true}},
        {"another modifier spoils until both keys are up",
         {mods(true, false, true), mods(true, true, true), mods(true, true), mods(false, false), mods(true, false),
          mods(true, true)},
         {false, false, false, false, false, true}},
        {"a key press in between spoils", {mods(true, false), other, mods(true, true)}, {false, false, false}},
        {"other input with no Ctrl down changes nothing",
         {other, mods(true, false), mods(true, true)},
         {false, false, true}},
        {"reset forgets a spoiled half press",
         {mods(true, false), other, reset, mods(false, true), mods(true, true)},
         {false, false, false, false, true}},
    };
    for (const DetectorCase& c : cases) {
        Detector detector;
        ASSERT_EQ(c.inputs.size(), c.fires.size()) << c.name;
        for (std::size_t i = 0; i < c.inputs.size(); ++i)
            EXPECT_EQ(detector.step(c.inputs[i]), c.fires[i]) << c.name << ", input " << i;
    }
}

class CommandChordEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        CommandChord::install();
        CommandChord::reset();
        EventMonitors::instance().resetModifiers();
        window.resize(200, 200);
        ASSERT_TRUE(test::showActive(window));
        QObject::connect(&CommandChord::instance(), &CommandChord::commandChord, &window, [this] { ++chords; });
    }

    QWidget window;
    int chords = 0;
};

TEST_F(CommandChordEvents, BothCtrlKeysToldApartByScanCode)
{
    // X11 reports the state before each event: the first press comes without Ctrl.
    pressCtrl(window, ScanCode::leftCtrl);
    EXPECT_EQ(chords, 0);
    pressCtrl(window, ScanCode::rightCtrl, Qt::ControlModifier);
    EXPECT_EQ(chords, 1);
    // Auto-repeat of a held key, and its release/press pairs, fire nothing more.
    sendKey(window, QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier, ScanCode::rightCtrl, true);
    sendKey(window, QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, ScanCode::rightCtrl, true);
    releaseCtrl(window, ScanCode::leftCtrl);
    pressCtrl(window, ScanCode::leftCtrl, Qt::ControlModifier);
    EXPECT_EQ(chords, 1);
    releaseCtrl(window, ScanCode::leftCtrl);
    releaseCtrl(window, ScanCode::rightCtrl);
    // Right first this time.
    pressCtrl(window, ScanCode::rightCtrl);
    pressCtrl(window, ScanCode::leftCtrl, Qt::ControlModifier);
    EXPECT_EQ(chords, 2);
}

TEST_F(CommandChordEvents, SameCtrlKeyTwiceIsNoChord)
{
    pressCtrl(window, ScanCode::leftCtrl);
    sendKey(window, QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, ScanCode::leftCtrl, true);
    EXPECT_EQ(chords, 0);
}

TEST_F(CommandChordEvents, KeysAndModifiersInBetweenSpoilThePress)
{
    pressCtrl(window, ScanCode::leftCtrl);
    sendKey(window, QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, 54);
    pressCtrl(window, ScanCode::rightCtrl, Qt::ControlModifier);
    EXPECT_EQ(chords, 0);
    releaseCtrl(window, ScanCode::rightCtrl);
    releaseCtrl(window, ScanCode::leftCtrl);

    sendKey(window, QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, 50);
    pressCtrl(window, ScanCode::leftCtrl, Qt::ShiftModifier);
    pressCtrl(window, ScanCode::rightCtrl, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(chords, 0);
    sendKey(window, QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier | Qt::ControlModifier, 50);
    releaseCtrl(window, ScanCode::rightCtrl);
    releaseCtrl(window, ScanCode::leftCtrl);

    // A scroll while one Ctrl key is down spoils too; with none down it changes nothing.
    test::sendWheel(window, {}, {0, 120}, Qt::NoModifier);
    pressCtrl(window, ScanCode::leftCtrl);
    test::sendWheel(window, {}, {0, 120}, Qt::ControlModifier);
    pressCtrl(window, ScanCode::rightCtrl, Qt::ControlModifier);
    EXPECT_EQ(chords, 0);
    releaseCtrl(window, ScanCode::rightCtrl);
    releaseCtrl(window, ScanCode::leftCtrl);

    test::sendWheel(window, {}, {0, 120}, Qt::NoModifier);
    pressCtrl(window, ScanCode::leftCtrl);
    pressCtrl(window, ScanCode::rightCtrl, Qt::ControlModifier);
    EXPECT_EQ(chords, 1);
}

TEST_F(CommandChordEvents, MissedReleaseIsForgottenOnTheNextPress)
{
    // The right key's release went to another application; the next left press comes
    // without Ctrl in its state, so right is not down any more.
    pressCtrl(window, ScanCode::rightCtrl);
    CommandChord::reset();
    pressCtrl(window, ScanCode::leftCtrl);
    EXPECT_EQ(chords, 0);
    EXPECT_FALSE(CommandChord::instance().detector().rightDown);
}

TEST_F(CommandChordEvents, ChordPassesEveryEventOn)
{
    const test::KeyCounter* counter = test::focusedKeyCounter(window);
    ASSERT_NE(counter, nullptr);
    pressCtrl(window, ScanCode::leftCtrl);
    pressCtrl(window, ScanCode::rightCtrl, Qt::ControlModifier);
    releaseCtrl(window, ScanCode::rightCtrl);
    EXPECT_EQ(chords, 1);
    EXPECT_EQ(counter->keys, 3);
}

TEST_F(CommandChordEvents, ActionRunsOnlyForTheModeOnScreenInTheActiveWindow)
{
    auto* onScreen = new QWidget(&window);
    auto* keptAlive = new QWidget(&window);
    keptAlive->setProperty(rendererActiveProperty, false);
    onScreen->show();
    keptAlive->show();
    int onScreenRuns = 0;
    int keptAliveRuns = 0;
    onCommandChord(onScreen, [&] { ++onScreenRuns; });
    onCommandChord(keptAlive, [&] { ++keptAliveRuns; });

    emit CommandChord::instance().commandChord();
    EXPECT_EQ(onScreenRuns, 1);
    EXPECT_EQ(keptAliveRuns, 0);

    QWidget other;
    ASSERT_TRUE(test::showActive(other));
    emit CommandChord::instance().commandChord();
    EXPECT_EQ(onScreenRuns, 1);
}

} // namespace
} // namespace quor::ui
