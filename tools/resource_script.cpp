// zq-resource-script: writes the Windows build's resource script (.rc) for
// the resource compiler, from the same data the Linux build links in: the
// string table and the icon of res/ (compiled into this tool), the firmware
// package images (files, checked by zq-package-tool before this runs), and
// the application manifest.
//
//   zq-resource-script RC ICO MANIFEST [ID FILE]...
//
// RC is the script to write, ICO the icon file to write beside it (one image:
// the PNG of icon 128 as it stands), MANIFEST the manifest to name in it, and
// each ID FILE a package image of type "SREC_FILE". Exit status 0, 1 on a
// fault (with a line on standard error), 2 for a usage error.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "res/module.h"
#include "res/resource_ids.h"

namespace {

constexpr std::size_t kLineBytes = 72;  // text bytes per quoted piece of a long string

// A file name as the resource compiler reads it in double quotes.
std::string QuotedPath(const std::string& path) {
  std::string quoted = "\"";
  for (const char c : path) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

// One string of the table as quoted pieces that the resource compiler joins.
// The bytes are Windows-1252 (#pragma code_page): printable ASCII stands as
// it is, a quote is doubled, everything else is an octal escape of three
// digits (so that a digit after it is never taken into it). A piece ends after
// a line feed or at kLineBytes, so that the script stays readable.
std::string QuotedText(std::string_view text) {
  std::string out = "\"";
  std::size_t pieceBytes = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '"') {
      out += "\"\"";
    } else if (byte == '\\') {
      out += "\\\\";
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte >= 0x7F) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", byte);
      out += escape;
    } else {
      out += static_cast<char>(byte);
    }
    ++pieceBytes;
    if ((byte == '\n' || pieceBytes >= kLineBytes) && i + 1 < text.size()) {
      out += "\"\n           \"";
      pieceBytes = 0;
    }
  }
  return out + '"';
}

void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// An .ico file whose one image is the PNG as it stands (the form Windows
// Vista and later read). Empty when the bytes are not a PNG.
std::string IconFile(std::span<const std::uint8_t> png) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (png.size() < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), png.begin())) return {};
  const auto bigEndian = [&](std::size_t at) {
    return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 | std::uint32_t{png[at + 2]} << 8 |
           std::uint32_t{png[at + 3]};
  };
  const std::uint32_t width = bigEndian(16), height = bigEndian(20);  // the IHDR chunk
  if (width == 0 || height == 0 || width > 256 || height > 256) return {};
  std::string ico;
  PutLittleEndian(ico, 0, 2);            // reserved
  PutLittleEndian(ico, 1, 2);            // an icon
  PutLittleEndian(ico, 1, 2);            // one image
  PutLittleEndian(ico, width % 256, 1);  // 256 is written as 0
  PutLittleEndian(ico, height % 256, 1);
  PutLittleEndian(ico, 0, 1);   // no palette
  PutLittleEndian(ico, 0, 1);   // reserved
  PutLittleEndian(ico, 1, 2);   // planes
  PutLittleEndian(ico, 32, 2);  // bits per pixel
  PutLittleEndian(ico, static_cast<std::uint32_t>(png.size()), 4);
  PutLittleEndian(ico, 6 + 16, 4);  // the image follows the directory
  ico.append(reinterpret_cast<const char*>(png.data()), png.size());
  return ico;
}

bool WriteWhole(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  if (!out) {
    std::cerr << "zq-resource-script: cannot write " << path << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || (argc - 4) % 2 != 0) {
    std::cerr << "usage: zq-resource-script RC ICO MANIFEST [ID FILE]...\n";
    return 2;
  }
  const std::string rcPath = argv[1], icoPath = argv[2], manifestPath = argv[3];

  const std::string ico = IconFile(res::IconPng());
  if (ico.empty()) {
    std::cerr << "zq-resource-script: icon " << res::IDR_MAINFRAME << " is not a PNG of at most 256x256 pixels\n";
    return 1;
  }
  if (!WriteWhole(icoPath, ico)) return 1;

  std::ostringstream rc;
  rc << "// The program's resources. Written by zq-resource-script from res/strings.cpp,\n"
        "// res/icon.cpp and the firmware package; do not edit.\n"
        "#pragma code_page(1252)\n"
        "LANGUAGE 0, 0\n\n";
  rc << res::IDR_MAINFRAME << " ICON " << QuotedPath(icoPath) << "\n";
  // The application manifest (resource type 24, number 1 for a program).
  rc << "1 24 " << QuotedPath(manifestPath) << "\n\n";
  for (int i = 4; i + 1 < argc; i += 2) {
    char* end = nullptr;
    const long id = std::strtol(argv[i], &end, 10);
    if (*argv[i] == '\0' || *end != '\0' || id <= 0 || id > 0xFFFF) {
      std::cerr << "zq-resource-script: resource number \"" << argv[i] << "\" is not a number from 1 to 65535\n";
      return 2;
    }
    if (!std::ifstream(argv[i + 1], std::ios::binary)) {
      std::cerr << "zq-resource-script: cannot read resource " << id << " (" << argv[i + 1] << ")\n";
      return 1;
    }
    rc << id << ' ' << res::kSrecFile << ' ' << QuotedPath(argv[i + 1]) << "\n";
  }
  rc << "\nSTRINGTABLE\nBEGIN\n";
  for (const res::StringResource& entry : res::StringTable()) {
    if (entry.id < 0 || entry.id > 0xFFFF) {
      std::cerr << "zq-resource-script: string " << entry.id << " has no number a string table can hold\n";
      return 1;
    }
    rc << "  " << entry.id << ", " << QuotedText(entry.text) << "\n";
  }
  rc << "END\n";
  return WriteWhole(rcPath, rc.str()) ? 0 : 1;
}
