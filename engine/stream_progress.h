// How far a stream has got, told to the upgrade page while the bytes move.
//
// A worker's own progress message comes only when the tester answers during
// the stream, and a boot loader takes its records silently: the bar would
// stand still for minutes while the image goes out, and a technician who
// sees a frozen bar pulls the cable. So after every chunk the worker asks
// this object, which posts WM_UPG_PROGRESS with the bytes that have left the
// computer (taken minus what the port still holds in its output queue)
// whenever kStreamProgressInterval has passed since the last post and they
// have moved. The worker's progress on a reply stays as it is: it posts the
// bytes taken, which run ahead of those sent by what the port still holds;
// from there the bar goes on at the pace at which the bytes leave (keeping
// that lead, never beyond the bytes taken), so it never goes back and never
// stands still while the queue catches up.
//
// A pseudo-terminal reports no output queue (its buffering sits on the
// reading side, out of sight): there the bytes taken count as sent.
//
// It also tells the progress displays how long the stage is expected to
// last after its last byte (pages/progress_meter.h), so that their time
// left includes the install.
//
// Thread safety: made and used on the worker's thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

class CUpgradePg;
namespace serial {
class TesterLink;
}

// A post this often while bytes move: four a second are enough for a bar
// that a person watches, and each post costs the user-interface thread a
// redraw of the bar's text (with sixteen upgrades at once on one computer,
// that is most of what an upgrade costs beside the line). The worker looks
// after each chunk, so a post may come up to one chunk's time on the line
// later (45 ms for an S-record line, 120 ms for 450 bytes of a Hipot image
// at 38400 baud), which keeps the gaps within 400 ms.
inline constexpr platform::Milliseconds kStreamProgressInterval{250};

// The expected wait after a stage's last byte has left, as the simulated
// tester and the install wait's polls make it (real testers may take
// longer to program their flash; the display then counts down to 0 and
// shows no time left until the stage ends):
// - main image: the install wait's polls, 2000 ms apart from the end of the
//   stream: the one that hears the tester program its flash, the one that
//   hears it report the new version, and the silent one;
inline constexpr platform::Milliseconds kMainImageExpectedInstall{6000};
// - boot loader image: "Boot Update Patch" for about 3 s, then "Please
//   Reset", seen by the second poll;
inline constexpr platform::Milliseconds kBootLoaderExpectedInstall{4000};
// - Hipot image: the hand-over (3 x 250 ms), the copy to the Hipot CPU (its
//   dots over about 3 s, then a silent 2000 ms poll) and the flash (about
//   2 s of 400 ms polls).
inline constexpr platform::Milliseconds kHipotExpectedInstall{10000};

class StreamProgress {
 public:
  enum class Stage { BootLoader, MainImage, Hipot };

  StreamProgress(CUpgradePg& page, const serial::TesterLink& link, Stage stage);

  // After each chunk's write and the read that follows it: `taken` bytes of
  // the image taken so far, `reply` what the read returned. A reply that is
  // not empty gets the worker's own progress message (the bytes taken).
  void AfterChunk(std::uint32_t taken, const std::string& reply);

 private:
  CUpgradePg& m_page;
  const serial::TesterLink& m_link;
  std::uint32_t m_posted = 0;  // the highest position posted in this stream
  std::uint32_t m_lead = 0;    // bytes taken but still queued at the last reply
  platform::TimePoint m_lastPost;
};
