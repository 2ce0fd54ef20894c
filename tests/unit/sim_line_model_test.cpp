// The simulator's line pace and its bounded transcript.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "sim/transcript.h"
#include "sim/uart_pace.h"

using namespace std::chrono_literals;

namespace {

TEST(UartPaceTest, CarriesExactly3840BytesASecondWhateverTheReadersLatenessAndRestartsAfterIdle) {
  const sim::TimePoint start{};
  sim::UartPace pace(start);
  // A reader that looks every 5 ms, and now and then only after 40 ms.
  std::size_t taken = 0;
  int look = 0;
  sim::TimePoint now = start;
  while (now < start + 100s) {
    now += ++look % 7 == 0 ? 40ms : 5ms;
    const std::size_t allowed = pace.Allowance(now);
    pace.Took(allowed);
    taken += allowed;
  }
  // Exactly what 38400 baud carries in that time, to the byte.
  EXPECT_EQ(taken, static_cast<std::size_t>(std::chrono::duration_cast<std::chrono::microseconds>(now - start).count() *
                                            3840 / 1'000'000));
  EXPECT_EQ(sim::LineTime(3840), 1s);
  // A line that stood still counts afresh from then.
  const sim::TimePoint later = start + 160s;
  pace.Idle(later);
  EXPECT_EQ(pace.Allowance(later), 0u);
  EXPECT_EQ(pace.When(1), later + sim::LineTime(1));
  EXPECT_EQ(pace.Allowance(later + 10s), 38400u);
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
