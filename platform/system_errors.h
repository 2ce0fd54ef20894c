// The system error codes that callers above the layer look at.
//
// Discovery tells "the list has ended" and "the buffer was too small" apart
// from real failures, and prints any other code in its failure text. The
// values are those of the classic system error table, so that a message
// reads the same whichever backend produced it; a backend reports any other
// failure with its own error number (errno on Linux).
#pragma once

#include <string>

#include "platform/types.h"

namespace platform {

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;

// The system's own words for an error number that a platform function
// reported: strerror on Linux (errno values), the system's message table on
// Windows. Empty when the system has none.
std::string SystemErrorText(DWORD error);

}  // namespace platform
