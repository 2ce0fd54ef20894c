/*
 * Forwards version queries to one replaceable function, which starts out as the system's own.
 */
#include "platform/os_version.h"

#include <utility>

namespace platform {
namespace {

OsVersionQuery& CurrentQuery() {
  static OsVersionQuery query = GetNativeVersion;
  return query;
}

}  // namespace

bool GetVersionEx(OSVERSIONINFO& info, DWORD& error) { return CurrentQuery()(info, error); }

// Nested guards must end in reverse order, as each restores the query it displaced.
ScopedOsVersionQuery::ScopedOsVersionQuery(OsVersionQuery query)
    : m_previous(std::exchange(CurrentQuery(), std::move(query))) {}

ScopedOsVersionQuery::~ScopedOsVersionQuery() { CurrentQuery() = std::move(m_previous); }

}  // namespace platform
