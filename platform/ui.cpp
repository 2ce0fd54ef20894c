// Toolkit-independent parts of the user-interface helpers.
#include <cstdio>

#include "platform/ui.h"

namespace platform {
namespace {
UiObserver* g_observer = nullptr;
}

ScopedUiObserver::ScopedUiObserver(UiObserver& observer) : m_previous(g_observer) { g_observer = &observer; }
ScopedUiObserver::~ScopedUiObserver() { g_observer = m_previous; }
UiObserver* CurrentUiObserver() { return g_observer; }

std::string Format(const std::string& format, std::initializer_list<FormatArg> args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%' || i + 1 >= format.size()) {
      out += c;
      continue;
    }
    std::size_t j = i + 1;
    if (format[j] == '%') {
      out += '%';
      i = j;
      continue;
    }
    while (j < format.size() && format[j] == 'l') ++j;  // length modifiers
    if (j >= format.size()) {
      out.append(format, i, std::string::npos);
      break;
    }
    const char conversion = format[j];
    const FormatArg* arg = next != args.end() ? &*next++ : nullptr;
    char buffer[32];
    switch (conversion) {
      case 's':
        if (arg) out += arg->isText ? arg->text : std::to_string(arg->number);
        break;
      case 'i':
      case 'd':
        if (arg) out += std::to_string(arg->number);
        break;
      case 'u':
        if (arg) out += std::to_string(static_cast<unsigned long long>(static_cast<std::uint32_t>(arg->number)));
        break;
      case 'x':
        if (arg) {
          std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(arg->number));
          out += buffer;
        }
        break;
      default:
        out.append(format, i, j - i + 1);
        break;
    }
    i = j;
  }
  return out;
}

}  // namespace platform
