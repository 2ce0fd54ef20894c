// The progress meter behind the GUI's bar text and the console's progress.
#include <gtest/gtest.h>

#include <chrono>

#include "pages/progress_meter.h"

using namespace platform;
using namespace progress;
using namespace std::chrono_literals;

namespace {

class ProgressMeterTest : public testing::Test {
 protected:
  void SetUp() override { SetExpectedWaitAfterBytes(3s); }
  void TearDown() override { SetExpectedWaitAfterBytes(Duration::zero()); }
  TimePoint At(Duration since) const { return TimePoint() + since; }
};

TEST_F(ProgressMeterTest, RateAndTimeLeftFollowTheLineNotThePortsFirstFill) {
  ProgressMeter meter;
  meter.Start(0, 100000, At(0s));
  EXPECT_EQ(meter.Update(0, At(0s)).bytesPerSecond, 0);
  // The port takes 20 KB at once when the bytes begin to move, then the
  // line carries 1000 bytes a second, told every 250 ms.
  meter.Update(16000, At(500ms));
  meter.Update(20000, At(700ms));
  ProgressReading reading;
  int position = 20000;
  for (Duration t = 750ms; t <= 20s; t += 250ms) {
    position += 250;
    reading = meter.Update(position, At(t));
    if (t < 2500ms) {
      EXPECT_EQ(reading.bytesPerSecond, 0) << "shown too early";
    }
  }
  EXPECT_NEAR(reading.bytesPerSecond, 1000, 10);
  EXPECT_NEAR(reading.secondsLeft, (100000 - position) / 1000.0 + 3, 1);
  EXPECT_FALSE(reading.estimate);
  reading.secondsLeft = 63.2;
  EXPECT_EQ(ProgressText(reading), "39%  38.6 KB of 97.7 KB  1000 B/s  1:03 left");
}

TEST_F(ProgressMeterTest, TheInstallWaitCountsDownTheExpectedWaitAndANewRangeIsANewStage) {
  ProgressMeter meter;
  meter.Start(0, 1000, At(0s));
  meter.Update(1000, At(1s));
  // The install wait starts the bar again: an estimate, no rate.
  ProgressReading reading = meter.Update(0, At(2s));
  EXPECT_TRUE(reading.estimate);
  EXPECT_EQ(reading.bytesPerSecond, 0);
  EXPECT_DOUBLE_EQ(reading.secondsLeft, 3);
  EXPECT_DOUBLE_EQ(meter.Update(50, At(4s)).secondsLeft, 1);
  EXPECT_LT(meter.Update(100, At(6s)).secondsLeft, 0);  // longer than expected: unknown
  EXPECT_EQ(ProgressText(meter.Update(100, At(6s))), "10%");
  // An install that ends sooner than expected fills the bar: no time is left.
  ProgressMeter early;
  early.Start(0, 1000, At(0s));
  early.Update(1000, At(1s));
  early.Update(0, At(2s));
  EXPECT_EQ(ProgressText(early.Update(1000, At(3s))), "100%");
  // The next stage's range: counting bytes again from its own start.
  meter.Start(0, 5000, At(7s));
  reading = meter.Update(0, At(7s));
  EXPECT_FALSE(reading.estimate);
  EXPECT_EQ(reading.upper, 5000);
}

}  // namespace
