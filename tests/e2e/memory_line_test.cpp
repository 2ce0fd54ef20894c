// The simulated tester in-process, behind the in-memory line and its port,
// in real time: an image arrives whole at the pace of a 38400-baud line
// with the tester's XOFF honoured, reads and writes end by their time-outs,
// the port is exclusive and fails once the line hangs up, and the built-in
// simulator leads the path "SIM" to the line and other paths elsewhere.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "console/memory_port.h"
#include "console/simulator.h"
#include "sim/memory_line.h"
#include "sim/srecord.h"
#include "sim/uart_pace.h"

namespace {

using namespace std::chrono_literals;
using Stopwatch = std::chrono::steady_clock;

sim::Options BootLoaderTester(bool lineRate) {
  sim::Options options;
  options.start = sim::StartConsole::BootLoader;
  options.lineRate = lineRate;
  return options;
}

// A main image of `records` 16-byte data records, as the program streams
// it: every line ends with a carriage return, the line feeds left out.
std::string MainImage(int records) {
  // The package header (version 2.21.369, mask "*********") and an empty S0.
  std::string image = "S0120000021501712A2A2A2A2A2A2A2A2A0009E1\rS0030000FC\r";
  for (int i = 0; i < records; ++i) {
    const std::vector<std::uint8_t> data(16, static_cast<std::uint8_t>(i));
    image += sim::srecord::Make('3', 0x08004000 + 16 * i, data) + "\r";
  }
  return image + sim::srecord::Make('7', 0x08004000, {}) + "\r";
}

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

template <class Condition>
bool WaitFor(Condition condition, Stopwatch::duration limit) {
  const auto deadline = Stopwatch::now() + limit;
  while (!condition()) {
    if (Stopwatch::now() >= deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

std::unique_ptr<platform::SerialPort> Open(sim::MemoryLine& line, platform::SerialTimeouts timeouts = {}) {
  platform::OpenResult opened = console::OpenMemoryPort(line, "SIM");
  EXPECT_TRUE(opened.port) << opened.message;
  if (opened.port) opened.port->SetTimeouts(timeouts);
  return std::move(opened.port);
}

// The one real-time measurement: a flash at line rate. While the tester
// erases its flash after "flash" it holds the line with XOFF and nothing
// leaves the port's queue; then the image streams at 3840 bytes a second
// (measured at the tester, over more than 2 s) and arrives whole.
TEST(MemoryLineTest, LineRateFlashIsHeldByXoffWhileErasingThenArrivesWholeAt3840BytesASecond) {
  sim::Options options = BootLoaderTester(true);
  options.timing.erase = 2s;
  sim::MemoryLine line(options);
  line.Start();
  auto port = Open(line, {0ms, 10s, 0ms});
  ASSERT_TRUE(port);
  const std::string image = MainImage(220);  // about 10 KB: 2.7 s at line rate

  std::thread writer([&] {
    ASSERT_TRUE(port->Write(Bytes("flash\r")).ok);
    for (std::size_t start = 0; start < image.size();) {
      const std::size_t end = image.find('\r', start) + 1;
      ASSERT_TRUE(port->Write(Bytes(std::string_view(image).substr(start, end - start))).ok);
      start = end;
    }
  });

  ASSERT_TRUE(WaitFor([&] { return line.XoffsSent() >= 1; }, 2s));
  const std::uint64_t carriedAtXoff = line.BytesCarried();
  std::this_thread::sleep_for(300ms);  // watch the held line, well within the erase
  EXPECT_EQ(line.BytesCarried(), carriedAtXoff);
  EXPECT_GT(port->QueuedOutput().value_or(0), 0u);
  line.Inspect([](const sim::Tester& tester) { EXPECT_TRUE(tester.BusyUntil(sim::MemoryLine::Now())); });

  writer.join();
  EXPECT_TRUE(WaitFor([&] { return line.LastFlashBytes().size() >= image.size(); }, 10s));
  EXPECT_EQ(line.LastFlashBytes(), image);

  // The pace at the tester, from its first delivery after the erase to its
  // last. The line may have split "flash\r" over deliveries: the erase
  // starts after the one that holds its carriage return.
  const std::vector<sim::ReceivedChunk> chunks = line.Transcript();
  const std::size_t flashEnd = line.ReceivedBytes().find("flash\r") + 6;
  std::size_t first = 0;
  for (std::size_t received = 0; first < chunks.size(); ++first) {
    received += chunks[first].bytes.size();
    if (received >= flashEnd) break;
  }
  ++first;
  ASSERT_LT(first + 1, chunks.size());
  std::size_t bytes = 0;
  for (std::size_t i = first + 1; i < chunks.size(); ++i) bytes += chunks[i].bytes.size();
  const double seconds = std::chrono::duration<double>(chunks.back().at - chunks[first].at).count();
  ASSERT_GE(seconds, 2.0);
  const double rate = static_cast<double>(bytes) / seconds;
  std::cout << "in-memory line: " << bytes << " bytes in " << seconds << " s at the tester: " << rate << " bytes/s\n";
  EXPECT_NEAR(rate, static_cast<double>(sim::kLineBytesPerSecond), 0.03 * sim::kLineBytesPerSecond);
}

TEST(MemoryLineTest, ReadReturnsWhatCameOrWaitsForItsFirstByteAsLongAsTheTimeoutSays) {
  sim::Options silent;
  silent.faults.silent = true;
  sim::MemoryLine quiet(silent);
  quiet.Start();
  auto port = Open(quiet);
  ASSERT_TRUE(port);
  std::uint8_t buffer[500];
  for (const auto wait : {0ms, 200ms}) {
    port->SetTimeouts({wait, 2s, 0ms});
    const auto start = Stopwatch::now();
    EXPECT_EQ(port->Read(buffer), std::optional<std::size_t>(0));
    EXPECT_GE(Stopwatch::now() - start, wait);
    EXPECT_LT(Stopwatch::now() - start, wait + 500ms);
  }

  sim::MemoryLine line(BootLoaderTester(false));
  line.Start();
  port.reset();
  port = Open(line, {2s, 2s, 0ms});
  ASSERT_TRUE(port);
  ASSERT_TRUE(port->Write(Bytes("\r")).ok);
  const auto start = Stopwatch::now();
  const std::optional<std::size_t> count = port->Read(buffer);
  EXPECT_LT(Stopwatch::now() - start, 1s);  // the first byte ends the wait
  ASSERT_TRUE(count && *count > 0);
  std::string reply(reinterpret_cast<const char*>(buffer), *count);
  while (reply.find("boot>") == std::string::npos) {
    const auto more = port->Read(buffer);
    ASSERT_TRUE(more && *more > 0) << reply;
    reply.append(reinterpret_cast<const char*>(buffer), *more);
  }
}

// A write that the tester holds back with XOFF ends by its bound, having
// filled the port's queue; discarding the queue empties it.
TEST(MemoryLineTest, WriteEndsByItsBoundWhileXoffHoldsTheQueue) {
  sim::Options options = BootLoaderTester(true);
  options.timing.erase = 5s;
  sim::MemoryLine line(options);
  line.Start();
  auto port = Open(line, {0ms, 300ms, 0ms});
  ASSERT_TRUE(port);
  ASSERT_TRUE(port->Write(Bytes("flash\r")).ok);
  const std::string block(2 * sim::MemoryLine::kTransmitQueueSize, 'S');
  const auto start = Stopwatch::now();
  const platform::WriteResult result = port->Write(Bytes(block));
  const auto took = Stopwatch::now() - start;
  EXPECT_FALSE(result.ok);
  EXPECT_GE(result.written, sim::MemoryLine::kTransmitQueueSize);
  EXPECT_LT(result.written, block.size());
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 1500ms);
  EXPECT_GT(port->QueuedOutput().value_or(0), 0u);
  port->DiscardOutput();
  EXPECT_EQ(port->QueuedOutput(), std::optional<std::size_t>(0));
}

TEST(MemoryLineTest, PortIsExclusiveAndFailsForGoodOnceTheCableComesOff) {
  sim::Options options = BootLoaderTester(false);
  options.faults.disconnectAfterBytes = 4;
  sim::MemoryLine line(options);
  line.Start();
  auto port = Open(line, {2s, 2s, 0ms});
  ASSERT_TRUE(port);
  const platform::OpenResult second = console::OpenMemoryPort(line, "SIM");
  EXPECT_FALSE(second.port);
  EXPECT_EQ(second.error, EBUSY);

  ASSERT_TRUE(port->Write(Bytes("\r\r\r\r\r")).ok);
  std::uint8_t buffer[64];
  std::optional<std::size_t> read;
  EXPECT_TRUE(WaitFor(
      [&] {
        read = port->Read(buffer);
        return !read.has_value();
      },
      5s));
  EXPECT_FALSE(port->Write(Bytes("\r")).ok);
  EXPECT_FALSE(port->QueuedOutput());
  port.reset();
  EXPECT_FALSE(console::OpenMemoryPort(line, "SIM").port);
}

// --sim-in-process: the simulated tester is listed as "SIM" and opens
// through the serial-port opener; other paths reach the system's opener.
TEST(BuiltInSimulatorTest, InProcessTesterIsListedAsSimAndOtherPathsGoToTheSystemsOpener) {
  console::BuiltInSimulator simulator;
  std::string error;
  ASSERT_TRUE(simulator.Start("", false, true, error)) << error;
  EXPECT_EQ(simulator.Port().strOpenPath, "SIM");
  EXPECT_EQ(simulator.Port().strDisplayName, "ZQ Tester Simulator (SIM)");

  platform::OpenResult opened = platform::OpenSerialPort("SIM");
  ASSERT_TRUE(opened.port) << opened.message;
  opened.port->SetTimeouts({1s, 2s, 0ms});
  ASSERT_TRUE(opened.port->Write(Bytes("\n\x03\n")).ok);
  std::string reply;
  std::uint8_t buffer[500];
  while (reply.find("Mon>") == std::string::npos) {
    const auto count = opened.port->Read(buffer);
    ASSERT_TRUE(count && *count > 0) << reply;
    reply.append(reinterpret_cast<const char*>(buffer), *count);
  }
  EXPECT_EQ(platform::OpenSerialPort("SIM").error, EBUSY);

  // Not the line's answer (it is open: "in use"), but the system's: no such device.
  const platform::OpenResult other = platform::OpenSerialPort("/nonexistent/ttyZQ0");
  EXPECT_FALSE(other.port);
  EXPECT_NE(other.error, 0);
  EXPECT_NE(other.error, EBUSY) << other.message;
}

}  // namespace
