// The history's times as text: UTC in ISO 8601 with milliseconds for the
// records ("2026-12-18T10:11:12.345Z": fixed width, so that text order is
// time order), local time for people ("2026-12-18 11:11"), and the dates a
// user gives to --since.
//
// Thread safety: any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace history {

using WallClock = std::chrono::system_clock;

std::string UtcText(WallClock::time_point time);
// The seconds since 1970 of a text UtcText wrote (or one without
// milliseconds); nullopt for anything else.
std::optional<std::int64_t> SecondsOfUtcText(const std::string& text);
// "YYYY-MM-DD HH:MM" in local time; the text itself when it is no time.
std::string LocalText(const std::string& utcText);
// A duration for people: "42 s", "7:02", "1:02:03".
std::string DurationText(std::int64_t milliseconds);
// A --since date: "YYYY-MM-DD" (local midnight), "YYYY-MM-DDTHH:MM" or
// "YYYY-MM-DDTHH:MM:SS" (local), each with "Z" at the end for UTC. The UTC
// text of that moment, or nullopt when the text is none of these.
std::optional<std::string> SinceBound(const std::string& text);

}  // namespace history
