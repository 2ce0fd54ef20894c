// A write that waits for room on the line goes on soon after room appears,
// also on a pseudo-terminal, which tells a waiting writer only after its
// reader has taken about 8 KB.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/serial_port.h"

namespace {

using namespace std::chrono_literals;
using Stopwatch = std::chrono::steady_clock;

// A pseudo-terminal whose reading side the test reads a few bytes at a
// time, as the line-rate simulator does.
struct Terminal {
  Terminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0 && ptsname_r(master, name, sizeof name) == 0) {
      slavePath = name;
    }
  }
  ~Terminal() {
    if (master >= 0) close(master);
  }
  int master = -1;
  std::string slavePath;
};

TEST(SerialWriteRoomTest, AWriteWaitingForRoomGoesOnSoonAfterTheReaderTakesAFewBytes) {
  Terminal tester;
  ASSERT_FALSE(tester.slavePath.empty());
  platform::OpenResult opened = platform::OpenPosixSerialPort(tester.slavePath);
  ASSERT_TRUE(opened.port) << opened.message;
  platform::SerialPort& port = *opened.port;

  // Fill the terminal until a write cannot finish.
  platform::SerialTimeouts quick;
  quick.writeConstant = 50ms;
  port.SetTimeouts(quick);
  const std::vector<std::uint8_t> kilobyte(1024, 'x');
  std::size_t written = 0;
  for (int i = 0; i < 200; ++i) {
    const platform::WriteResult result = port.Write(kilobyte);
    written += result.written;
    if (!result.ok) break;
  }
  ASSERT_LT(written, 200u * 1024) << "the terminal never filled";
  EXPECT_EQ(port.QueuedOutput(), std::optional<std::size_t>(0)) << "a pseudo-terminal queues nothing on this side";

  // The reader takes 200 bytes a little later (too few for the terminal to
  // tell a waiting writer); the waiting write of 100 bytes must go on right
  // after, long before its 2 s bound.
  platform::SerialTimeouts normal;
  port.SetTimeouts(normal);
  std::atomic<Stopwatch::rep> tookAt{0};
  std::thread reader([&] {
    std::this_thread::sleep_for(300ms);  // the reader's own pace, not a wait for a condition
    char taken[200];
    EXPECT_EQ(read(tester.master, taken, sizeof taken), static_cast<ssize_t>(sizeof taken));
    tookAt = Stopwatch::now().time_since_epoch().count();
  });
  const std::vector<std::uint8_t> small(100, 'y');
  const platform::WriteResult result = port.Write(small);
  const auto doneAt = Stopwatch::now();
  reader.join();
  EXPECT_TRUE(result.ok);
  const auto late = doneAt - Stopwatch::time_point(Stopwatch::duration(tookAt.load()));
  EXPECT_LT(late, 250ms) << "the write went on " << std::chrono::duration_cast<std::chrono::milliseconds>(late).count()
                         << " ms after the reader made room";
}

}  // namespace
