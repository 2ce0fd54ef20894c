// The one serial connection between the wizard and the tester.
//
// Opens the port the user picked with the tester's line settings and offers
// the primitives every exchange is made of: send a text, write a block, read
// one reply. Two time-out profiles: interactive (a read waits up to one
// second for the first byte) and streaming (a read never waits). At exit it
// signs off from whichever console the tester is in, then closes the port.
//
// The link carries no protocol of its own: what is sent, how long the caller
// waits before reading and what it looks for are the caller's.
//
// Thread safety: none, by design. One thread uses the link at a time: the
// user-interface thread, or a transfer worker from its start until it posts
// its final message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/serial_port.h"

namespace serial {

enum class TimeoutProfile { Interactive, Streaming };

// The open port, or null when the link is closed.
using PortHandle = std::unique_ptr<platform::SerialPort>;

// Read and write bounds of the two profiles.
inline constexpr platform::Milliseconds kInteractiveReadWait{1000};
inline constexpr platform::Milliseconds kWriteConstant{2000};
// 38400 baud moves 3840 bytes a second (0.26 ms a byte); a whole millisecond
// a byte leaves room for a tester that holds XOFF while it writes flash.
inline constexpr platform::Milliseconds kWritePerByte{1};
inline constexpr platform::Milliseconds kSignOffWait{50};
inline constexpr std::size_t kMaxReply = 500;

// A reply as callers search it: as text, which ends at the first NUL byte.
inline std::string_view ReplyText(const std::string& reply) { return std::string_view(reply.c_str()); }
inline bool ReplyContains(const std::string& reply, std::string_view text) {
  return ReplyText(reply).find(text) != std::string_view::npos;
}

class TesterLink {
 public:
  explicit TesterLink(PortHandle& port) : m_hPort(port) {}

  // Opens `strPortPath`; on failure shows message 103 naming `strPortName`,
  // followed by who holds the port or what the user can do about it
  // (port_open_hint.h), and leaves the link closed.
  bool OpenPort(const std::string& strPortPath, const std::string& strPortName);
  void SetTimeoutProfile(TimeoutProfile profile);
  // Writes the text up to its terminating NUL in one write.
  bool SendText(const char* pszText);
  void WriteBytes(const std::uint8_t* pBytes, std::uint32_t nCount);
  // Replaces `strReply` with one read of at most 500 bytes, exactly as
  // received. False when the read failed at the port (or the link is closed).
  bool ReadReply(std::string& strReply);
  // One read as ReadReply, that waits at most `firstByteWait` for its first
  // byte whatever the profile in force says; the profile stays in force for
  // the reads after it (serial/reply_reader.h reads the rest of a reply so).
  bool ReadReplyWithin(std::string& strReply, platform::Duration firstByteWait);
  // Drops what was written but has not yet left the computer (nothing when
  // the link is closed).
  void DiscardOutput();
  // Both drop what the port still holds first (the rest of a cancelled or
  // failed transfer); the sign-off's own words then still go out.
  void ClosePort();
  void SignOffAndClose();

  bool IsOpen() const { return m_hPort != nullptr; }
  // Bytes written but still queued in the port's output, not yet on the
  // line; 0 when the port does not say (a pseudo-terminal always says 0) or
  // the link is closed. Same thread rules as the writes.
  std::uint32_t QueuedOutput() const;
  // False once a write failed or did not finish in time since the last
  // ResetWriteFailure(); lets a transfer tell a dead line from a quiet one.
  bool WritesSucceeded() const { return !m_writeFailed; }
  void ResetWriteFailure() { m_writeFailed = false; }
  // True when the last read failed at the port.
  bool LastReadFailed() const { return m_readFailed; }

 private:
  // The port's time-outs with reads that wait `firstByteWait` for their first byte.
  static platform::SerialTimeouts TimeoutsOf(platform::Duration firstByteWait);

  PortHandle& m_hPort;
  TimeoutProfile m_profile = TimeoutProfile::Interactive;
  bool m_writeFailed = false;
  bool m_readFailed = false;
};

}  // namespace serial
