// The executable's own resources on Windows: custom resources and the string
// table, through FindResource / LoadResource / LockResource / SizeofResource
// on the running program's module. The resource compiler stores strings in
// blocks of sixteen (block n holds ids 16(n-1) to 16n-1), each a 16-bit count
// followed by that many UTF-16 code units; the program's texts are
// Windows-1252 bytes, converted back with that code page whatever the
// system's own (ANSI) code page is.
#include <windows.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "platform/resource.h"

namespace platform {
namespace {

constexpr UINT kProgramCodePage = 1252;
constexpr int kStringsPerBlock = 16;

std::optional<std::span<const std::uint8_t>> LockedResource(HRSRC found) {
  if (!found) return std::nullopt;
  const HGLOBAL loaded = ::LoadResource(nullptr, found);
  const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
  if (!bytes) return std::nullopt;
  return std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(bytes), ::SizeofResource(nullptr, found));
}

std::string ToProgramCodePage(const WCHAR* text, int length) {
  if (length <= 0) return {};
  const int bytes = ::WideCharToMultiByte(kProgramCodePage, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string converted(bytes > 0 ? bytes : 0, '\0');
  if (bytes > 0) ::WideCharToMultiByte(kProgramCodePage, 0, text, length, converted.data(), bytes, nullptr, nullptr);
  return converted;
}

BOOL CALLBACK CollectStringBlock(HMODULE, LPCSTR, LPSTR name, LONG_PTR blocks) {
  if (IS_INTRESOURCE(name)) reinterpret_cast<std::vector<WORD>*>(blocks)->push_back(LOWORD(name));
  return TRUE;
}

struct StringTableCopy {
  std::deque<std::string> texts;  // a deque: the entries point into its strings
  std::vector<StringResource> entries;
};

StringTableCopy ReadStringTable() {
  StringTableCopy table;
  std::vector<WORD> blocks;
  ::EnumResourceNamesA(nullptr, RT_STRING, CollectStringBlock, reinterpret_cast<LONG_PTR>(&blocks));
  std::sort(blocks.begin(), blocks.end());
  for (const WORD block : blocks) {
    const auto bytes = LockedResource(::FindResourceA(nullptr, MAKEINTRESOURCEA(block), RT_STRING));
    if (!bytes) continue;
    const auto* unit = reinterpret_cast<const WCHAR*>(bytes->data());
    const WCHAR* const end = unit + bytes->size() / sizeof(WCHAR);
    for (int index = 0; index < kStringsPerBlock && unit < end; ++index) {
      const int count = *unit++;
      const int length = std::min<int>(count, static_cast<int>(end - unit));
      if (length > 0) {
        table.texts.push_back(ToProgramCodePage(unit, length));
        table.entries.push_back({(block - 1) * kStringsPerBlock + index, table.texts.back().c_str()});
      }
      unit += length;
    }
  }
  return table;
}

}  // namespace

std::optional<std::span<const std::uint8_t>> FindExecutableResource(int id, std::string_view type) {
  if (id <= 0 || id > 0xFFFF) return std::nullopt;
  const std::string typeName(type);
  return LockedResource(::FindResourceA(nullptr, MAKEINTRESOURCEA(id), typeName.c_str()));
}

std::span<const StringResource> ExecutableStringTable() {
  static const StringTableCopy table = ReadStringTable();
  return table.entries;
}

}  // namespace platform
