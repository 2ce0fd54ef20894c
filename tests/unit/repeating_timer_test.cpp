// The platform's repeating timer: ticks on the user-interface thread from
// its message loop, none during a busy wait there, none after Stop() (also
// when the tick itself stops it).
#include <gtest/gtest.h>

#include <chrono>

#include "platform/clock.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "tests/support/pump.h"

namespace {

using namespace std::chrono_literals;

TEST(RepeatingTimerTest, TicksOnTheUserInterfaceThreadUntilItsTickStopsIt) {
  int ticks = 0;
  bool offThread = false;
  platform::RepeatingTimer* self = nullptr;
  platform::RepeatingTimer timer(10ms, [&] {
    offThread = offThread || !platform::IsUiThread();
    if (++ticks == 3) self->Stop();
  });
  self = &timer;
  EXPECT_TRUE(zqtest::PumpUntil([&] { return ticks >= 3; }, 5s));
  EXPECT_FALSE(zqtest::PumpUntil([&] { return ticks > 3; }, 100ms));  // ten intervals more: none
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(offThread);
}

TEST(RepeatingTimerTest, NoTickDuringABusyWait) {
  int ticks = 0;
  int ticksWhileBusy = 0;
  platform::RepeatingTimer timer(5ms, [&] {
    ++ticks;
    if (platform::IsBusyWaiting()) ++ticksWhileBusy;
  });
  platform::Sleep(100ms);  // a busy wait on the user-interface thread
  EXPECT_EQ(ticks, 0);
  EXPECT_TRUE(zqtest::PumpUntil([&] { return ticks >= 1; }, 5s));
  EXPECT_EQ(ticksWhileBusy, 0);
}

}  // namespace
