// What the fuzz targets share: the program's resources (the string table)
// installed once, and a check that stops the run with a message, so that
// libFuzzer keeps the input that broke a rule.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/resource.h"
#include "res/module.h"

namespace zqfuzz {

inline void InstallProgramResources() {
  static const bool installed = [] {
    platform::InstallResources(&res::Module());
    return true;
  }();
  (void)installed;
}

[[noreturn]] inline void Fail(const char* rule, std::string_view detail) {
  std::fprintf(stderr, "fuzz rule broken: %s\n  %.*s\n", rule, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

}  // namespace zqfuzz

#define ZQ_FUZZ_CHECK(condition, detail)                    \
  do {                                                      \
    if (!(condition)) ::zqfuzz::Fail(#condition, (detail)); \
  } while (false)
