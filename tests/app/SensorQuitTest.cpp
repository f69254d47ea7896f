// SPDX-License-Identifier: LicenseRef-Quor
// The program's quit questions consult the sensor's work queue.
#include "app/AppScreens.h"
#include "sensor/PexamorSensor.h"
#include "shell/ModeScreens.h"
#include "shell/QuitGuard.h"

#include <gtest/gtest.h>

#include <future>

namespace {

// Holds one job in the shared sensor queue behind a gate, so the quit guard has to ask about it,
// then lets the job end and checks that a reservation refuses new work until released. The gate
// may open only after the guard has answered.
TEST(SensorQuit, QuittingWaitsForPendingSensorWork)
{
    quor::shell::ModeScreens screens;
    quor::app::registerScreens(screens);
    ASSERT_TRUE(screens.quit.reserveIdleSensor && screens.quit.releaseSensor);
    auto& queue = quor::sensor::PexamorUsbQueue::shared();

    std::promise<void> gate;
    // A shared future can be copied, which keeps the job's lambda copyable.
    auto open = gate.get_future().share();
    auto busy = queue.submit([open] { open.wait(); });
    ASSERT_TRUE(busy.has_value());
    std::vector<quor::shell::QuitQuestion> asked;
    quor::shell::QuitGuard guard(screens.quit, [&](quor::shell::QuitQuestion question, const QString&) {
        asked.push_back(question);
        return 0;
    });
    EXPECT_FALSE(guard.mayQuit());
    EXPECT_EQ(asked, std::vector{quor::shell::QuitQuestion::sensorBusy});
    gate.set_value();
    busy->get();
    // Reserving needs an idle queue, so wait for its own count, not just the job's result.
    while (queue.pendingOperations() != 0)
        std::this_thread::yield();

    // An accepted quit keeps the reservation: no sensor work starts any more.
    EXPECT_TRUE(screens.quit.reserveIdleSensor());
    EXPECT_FALSE(queue.submit([] {}).has_value());
    screens.quit.releaseSensor();
    EXPECT_TRUE(queue.submit([] {}).has_value());
}

} // namespace
