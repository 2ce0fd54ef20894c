/*
 * Converts between moments and their text forms: fixed-width UTC for records, local time and
 * durations for people. One strict parser serves both the reading of stored texts and the dates a
 * user types. It yields calendar fields, which become seconds either by plain calendar arithmetic
 * (UTC) or through the system's time zone rules (local). All UTC text leaves through one
 * formatter, so a bound and a stored time can be compared as strings. The functions share no
 * state.
 */
#include "history/time_text.h"

#include <cstdio>
#include <ctime>

#include "history/system.h"

namespace history {
namespace {

using namespace std::chrono;

// `milliseconds` must be 0 to 999, or the text loses its fixed width. Flooring to the day keeps
// the time of day non-negative before 1970 too: -1 gives 1969-12-31 and 23:59:59.
std::string Utc(std::int64_t seconds, int milliseconds) {
  const sys_days midnight{floor<days>(sys_seconds{std::chrono::seconds{seconds}})};
  const year_month_day date{midnight};
  const hh_mm_ss<std::chrono::seconds> time{sys_seconds{std::chrono::seconds{seconds}} - midnight};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), milliseconds);
  return text;
}

// Reads "YYYY-MM-DD", then optionally "THH:MM", ":SS", ".mmm" and "Z".
struct Parsed {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool utc = false;
};

bool Digits(const std::string& text, std::size_t at, std::size_t count, int& value) {
  // The length is tested first, so callers may pass a position at or past the end of the text.
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

std::optional<Parsed> Parse(const std::string& text, bool allowMilliseconds) {
  Parsed parsed;
  // Four digits prove only four characters, so the size test has to come before text[4] and
  // text[7] are read.
  if (!Digits(text, 0, 4, parsed.year) || text.size() < 10 || text[4] != '-' || !Digits(text, 5, 2, parsed.month) ||
      text[7] != '-' || !Digits(text, 8, 2, parsed.day)) {
    return std::nullopt;
  }
  std::size_t at = 10;
  if (at < text.size() && text[at] == 'T') {
    if (!Digits(text, at + 1, 2, parsed.hour) || at + 3 >= text.size() || text[at + 3] != ':' ||
        !Digits(text, at + 4, 2, parsed.minute)) {
      return std::nullopt;
    }
    at += 6;
    if (at < text.size() && text[at] == ':') {
      if (!Digits(text, at + 1, 2, parsed.second)) return std::nullopt;
      at += 3;
      int milliseconds = 0;
      // A fraction is accepted only after seconds and needs exactly three digits. Its value is
      // dropped: "10:11:12.999" and "10:11:12.000" give the same second.
      if (allowMilliseconds && at < text.size() && text[at] == '.') {
        if (!Digits(text, at + 1, 3, milliseconds)) return std::nullopt;
        at += 4;
      }
    }
  }
  if (at < text.size() && text[at] == 'Z') {
    parsed.utc = true;
    ++at;
  }
  if (at != text.size()) return std::nullopt;
  const year_month_day date{year{parsed.year}, month{static_cast<unsigned>(parsed.month)},
                            day{static_cast<unsigned>(parsed.day)}};
  // The digits alone would let 2026-02-30 or 24:00 through; a leap second (":60") is refused as
  // well.
  if (!date.ok() || parsed.hour > 23 || parsed.minute > 59 || parsed.second > 59) return std::nullopt;
  return parsed;
}

std::int64_t UtcSeconds(const Parsed& parsed) {
  const sys_days midnight{year_month_day{year{parsed.year}, month{static_cast<unsigned>(parsed.month)},
                                         day{static_cast<unsigned>(parsed.day)}}};
  return duration_cast<std::chrono::seconds>(midnight.time_since_epoch()).count() + parsed.hour * 3600 +
         parsed.minute * 60 + parsed.second;
}

}  // namespace

std::string UtcText(WallClock::time_point time) {
  const std::int64_t milliseconds = duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  // Integer division rounds towards zero, so negative values are shifted to round down. For -1 ms
  // this gives second -1 and a remainder of 999, never a negative remainder.
  const std::int64_t seconds = milliseconds >= 0 ? milliseconds / 1000 : (milliseconds - 999) / 1000;
  return Utc(seconds, static_cast<int>(milliseconds - seconds * 1000));
}

std::optional<std::int64_t> SecondsOfUtcText(const std::string& text) {
  const std::optional<Parsed> parsed = Parse(text, true);
  // A text without "Z" would be local time, so it does not count as a stored time.
  if (!parsed || !parsed->utc) return std::nullopt;
  return UtcSeconds(*parsed);
}

std::string LocalText(const std::string& utcText) {
  const std::optional<std::int64_t> seconds = SecondsOfUtcText(utcText);
  std::tm calendar{};
  if (!seconds || !LocalCalendar(*seconds, calendar)) return utcText;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", calendar.tm_year + 1900, calendar.tm_mon + 1,
                calendar.tm_mday, calendar.tm_hour, calendar.tm_min);
  return text;
}

std::string DurationText(std::int64_t milliseconds) {
  // Rounding comes before the form is chosen: 59,500 ms becomes 60 seconds and reads "1:00", not
  // "60 s".
  const std::int64_t seconds = (milliseconds + 500) / 1000;
  char text[32];
  if (seconds < 60) {
    std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(seconds));
  } else if (seconds < 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  }
  return text;
}

std::optional<std::string> SinceBound(const std::string& text) {
  const std::optional<Parsed> parsed = Parse(text, false);
  if (!parsed) return std::nullopt;
  // Zero milliseconds are written out to match the records' width: "2026-12-18Z" becomes
  // "2026-12-18T00:00:00.000Z".
  if (parsed->utc) return Utc(UtcSeconds(*parsed), 0);
  std::tm calendar{};
  // std::tm counts years from 1900 and months from 0, so December 2026 is stored as 126 and 11.
  calendar.tm_year = parsed->year - 1900;
  calendar.tm_mon = parsed->month - 1;
  calendar.tm_mday = parsed->day;
  calendar.tm_hour = parsed->hour;
  calendar.tm_min = parsed->minute;
  calendar.tm_sec = parsed->second;
  const std::optional<std::int64_t> seconds = SecondsOfLocalCalendar(calendar);
  if (!seconds) return std::nullopt;
  return Utc(*seconds, 0);
}

}  // namespace history
