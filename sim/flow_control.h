// The tester's receive buffer under line-rate emulation, and the XON/XOFF it
// sends to hold the computer back, the same behind a pseudo-terminal
// (line_simulator.cpp) and behind the in-memory line (memory_line.cpp).
//
// Bytes arrive at the line's pace (uart_pace.h) and the tester takes them at
// once unless it is busy (erasing, programming flash). XOFF goes out when
// the buffer holds kXoffLevel bytes the tester has not taken, XON when it is
// down to kXonLevel and the tester is free again. The buffer holds
// kInputBufferSize bytes; beyond that nothing more is read (the computer's
// side keeps it, as a real computer's UART would stop after XOFF).
//
// Thread safety: none; it belongs to the line's thread.
#pragma once

#include <algorithm>
#include <cstddef>

namespace sim {

inline constexpr char kXon = '\x11';
inline constexpr char kXoff = '\x13';

inline constexpr std::size_t kXoffLevel = 64;
inline constexpr std::size_t kXonLevel = 16;
inline constexpr std::size_t kInputBufferSize = 256;

// Room left in the receive buffer when it holds `unread` bytes.
inline std::size_t ReceiveRoom(std::size_t unread) { return kInputBufferSize - std::min(unread, kInputBufferSize); }

class ReceiveFlowControl {
 public:
  // The control byte to send now for a buffer of `unread` bytes, the tester
  // `busy` or not: kXoff, kXon, or 0 for none.
  char Next(std::size_t unread, bool busy) {
    if (!m_holding && unread >= kXoffLevel) {
      m_holding = true;
      return kXoff;
    }
    if (m_holding && unread <= kXonLevel && !busy) {
      m_holding = false;
      return kXon;
    }
    return 0;
  }
  // An XOFF is in force (sent, and no XON after it).
  bool Holding() const { return m_holding; }
  void Release() { m_holding = false; }

 private:
  bool m_holding = false;
};

}  // namespace sim
