// The simulator's line pace and its bounded transcript.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "sim/transcript.h"
#include "sim/uart_pace.h"

using namespace std::chrono_literals;

namespace {

TEST(UartPaceTest, CarriesExactly3840BytesASecondAndSavesNoMoreThanItsCatchUp) {
  const sim::TimePoint start{};
  sim::UartPace pace(start, 32);
  // Taking whatever is allowed as often as a busy reader would, for 100 s.
  const auto takeUntil = [&pace](sim::TimePoint from, sim::TimePoint to) {
    std::size_t taken = 0;
    for (sim::TimePoint now = from; now <= to; now += 5ms) {
      const std::size_t allowed = pace.Allowance(now);
      pace.Took(allowed);
      taken += allowed;
    }
    return taken;
  };
  EXPECT_EQ(takeUntil(start, start + 100s), 384000u);
  EXPECT_EQ(sim::LineTime(3840), 1s);
  // A reader that looked away for a minute gets its catch-up at once, then
  // the line's pace again.
  const sim::TimePoint later = start + 160s;
  EXPECT_EQ(pace.Allowance(later), 32u);
  pace.Took(32);
  EXPECT_NEAR(static_cast<double>((pace.When(1) - later).count()), static_cast<double>(sim::LineTime(1).count()), 1.0);
  EXPECT_EQ(takeUntil(later + 5ms, later + 10s), 38400u);
}

TEST(TranscriptTest, KeepsEveryDeliveryOrOnlyTheLastBytesWithinItsLimit) {
  const sim::TimePoint start{};
  sim::Transcript all;
  all.Add(start, "flash\r");
  all.Add(start + 30ms, "S0");
  all.Add(start + 40ms, "");
  ASSERT_EQ(all.Chunks().size(), 2u);
  EXPECT_EQ(all.Chunks()[1].at, start + 30ms);
  EXPECT_EQ(all.Chunks()[1].bytes, "S0");
  EXPECT_EQ(all.Bytes(), "flash\rS0");

  sim::Transcript bounded(1000);
  std::string sent;
  for (int i = 0; i < 400; ++i) {
    const std::string line = "S3" + std::to_string(i) + "\r";
    bounded.Add(start + i * 1ms, line);
    sent += line;
  }
  EXPECT_GE(bounded.Bytes().size(), 1000u);
  EXPECT_LE(bounded.Bytes().size(), 1500u);
  EXPECT_EQ(bounded.Bytes(), sent.substr(sent.size() - bounded.Bytes().size()));
  std::string joined;
  for (const sim::ReceivedChunk& chunk : bounded.Chunks()) joined += chunk.bytes;
  EXPECT_EQ(joined, bounded.Bytes());
  EXPECT_EQ(bounded.Chunks().back().at, start + 399ms);
}

}  // namespace
