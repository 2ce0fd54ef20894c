// zq-resource-script: writes the Windows build's resource scripts (.rc) for
// the resource compiler, from the same data the Linux build links in: the
// string table and the icon of res/ (compiled into this tool), the firmware
// package images (files, checked by zq-package-tool before this runs), and
// the application manifest; and each program's version information.
//
//   zq-resource-script RC ICO MANIFEST [ID FILE]...
//   zq-resource-script --version-info RC MAIN-IMAGE FILE-NAME VERSION COMPANY PRODUCT DESCRIPTION
//
// The first form: RC is the script to write, ICO the icon file to write
// beside it (icon 128 at every size of res/icon_sizes.cpp, each image the
// PNG as it stands), MANIFEST the manifest to name in it, and each ID FILE a
// package image of type "SREC_FILE".
// The second form: RC holds the version information (VERSIONINFO 1) of the
// program FILE-NAME: file and product version VERSION (the program's, up to
// four numbers), the company, product name and file description as given,
// and in its comments the version of the firmware package that MAIN-IMAGE
// (resource 130) opens with.
// Exit status 0, 1 on a fault (with a line on standard error), 2 for a usage
// error.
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
#include <utility>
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

// An .ico file of the images, each the PNG as it stands (the form Windows
// Vista and later read at every size). Empty when one of them is not a PNG of
// the size it is listed with.
std::string IconFile(std::span<const res::IconImage> images) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  constexpr std::uint32_t kDirectoryBytes = 6, kEntryBytes = 16;
  std::string directory, data;
  PutLittleEndian(directory, 0, 2);  // reserved
  PutLittleEndian(directory, 1, 2);  // an icon
  PutLittleEndian(directory, static_cast<std::uint32_t>(images.size()), 2);
  std::uint32_t offset = kDirectoryBytes + kEntryBytes * static_cast<std::uint32_t>(images.size());
  for (const res::IconImage& image : images) {
    const std::span<const std::uint8_t> png = image.png;
    if (png.size() < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), png.begin())) return {};
    const auto bigEndian = [&](std::size_t at) {
      return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 | std::uint32_t{png[at + 2]} << 8 |
             std::uint32_t{png[at + 3]};
    };
    const std::uint32_t width = bigEndian(16), height = bigEndian(20);  // the IHDR chunk
    if (width != static_cast<std::uint32_t>(image.size) || height != width || width == 0 || width > 256) return {};
    PutLittleEndian(directory, width % 256, 1);  // 256 is written as 0
    PutLittleEndian(directory, height % 256, 1);
    PutLittleEndian(directory, 0, 1);   // no palette
    PutLittleEndian(directory, 0, 1);   // reserved
    PutLittleEndian(directory, 1, 2);   // planes
    PutLittleEndian(directory, 32, 2);  // bits per pixel
    PutLittleEndian(directory, static_cast<std::uint32_t>(png.size()), 4);
    PutLittleEndian(directory, offset, 4);
    offset += static_cast<std::uint32_t>(png.size());
    data.append(reinterpret_cast<const char*>(png.data()), png.size());
  }
  return directory + data;
}

// The version of the firmware package, "major.minor.build", from the header
// record that the main image opens with ("S0", byte count, address, then the
// major and minor version and the build in hexadecimal; package/README.md).
// Empty when the first line is no such record.
std::string PackageVersion(const std::string& mainImagePath) {
  std::ifstream in(mainImagePath, std::ios::binary);
  std::string line;
  if (!std::getline(in, line) || line.size() < 16 || line.compare(0, 2, "S0") != 0) return {};
  const auto field = [&](std::size_t at, std::size_t digits) -> long {
    const std::string text = line.substr(at, digits);
    if (text.find_first_not_of("0123456789ABCDEF") != std::string::npos) return -1;
    return std::strtol(text.c_str(), nullptr, 16);
  };
  const long major = field(8, 2), minor = field(10, 2), build = field(12, 4);
  if (major < 0 || minor < 0 || build < 0) return {};
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build);
}

// "1.0" as the four numbers of a version resource: "1,0,0,0". Empty unless
// the text is one to four numbers of at most 65535 separated by dots.
std::string VersionNumbers(const std::string& version) {
  std::vector<std::string> parts;
  std::istringstream in(version);
  for (std::string part; std::getline(in, part, '.');) parts.push_back(part);
  if (parts.empty() || parts.size() > 4) return {};
  std::string numbers;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string part = i < parts.size() ? parts[i] : "0";
    if (part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos ||
        std::stol(part) > 0xFFFF) {
      return {};
    }
    numbers += (i ? "," : "") + std::to_string(std::stol(part));
  }
  return numbers;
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

// The second form of the command line (see the top of this file).
int WriteVersionInfo(int argc, char** argv) {
  if (argc != 9) {
    std::cerr << "usage: zq-resource-script --version-info RC MAIN-IMAGE FILE-NAME VERSION COMPANY PRODUCT "
                 "DESCRIPTION\n";
    return 2;
  }
  const std::string rcPath = argv[2], mainImage = argv[3], fileName = argv[4], version = argv[5];
  const std::string company = argv[6], product = argv[7], description = argv[8];
  const std::string numbers = VersionNumbers(version);
  if (numbers.empty()) {
    std::cerr << "zq-resource-script: version \"" << version << "\" is not one to four numbers up to 65535\n";
    return 2;
  }
  const std::string packageVersion = PackageVersion(mainImage);
  if (packageVersion.empty()) {
    std::cerr << "zq-resource-script: " << mainImage << " does not open with the package header record\n";
    return 1;
  }
  std::string dotted = numbers;
  std::replace(dotted.begin(), dotted.end(), ',', '.');
  const std::string internalName = fileName.substr(0, fileName.rfind('.'));
  std::ostringstream rc;
  rc << "// The version information of " << fileName
     << ". Written by zq-resource-script; do not edit.\n"
        "#pragma code_page(1252)\n"
        "LANGUAGE 0, 0\n\n"
        "1 VERSIONINFO\n"
        "FILEVERSION "
     << numbers << "\nPRODUCTVERSION " << numbers
     << "\n"
        "FILEFLAGSMASK 0x3F\n"
        "FILEFLAGS 0\n"
        "FILEOS 0x40004\n"  // VOS_NT_WINDOWS32
        "FILETYPE 1\n"      // VFT_APP
        "FILESUBTYPE 0\n"
        "BEGIN\n"
        "  BLOCK \"StringFileInfo\"\n"
        "  BEGIN\n"
        "    BLOCK \"040904B0\"\n"  // U.S. English, UTF-16
        "    BEGIN\n";
  const std::pair<const char*, std::string> fields[] = {
      {"CompanyName", company},       {"FileDescription", description},
      {"FileVersion", dotted},        {"InternalName", internalName},
      {"OriginalFilename", fileName}, {"ProductName", product},
      {"ProductVersion", dotted},     {"Comments", "Firmware package " + packageVersion},
  };
  for (const auto& [name, value] : fields) rc << "      VALUE \"" << name << "\", " << QuotedText(value) << "\n";
  rc << "    END\n"
        "  END\n"
        "  BLOCK \"VarFileInfo\"\n"
        "  BEGIN\n"
        "    VALUE \"Translation\", 0x409, 1200\n"
        "  END\n"
        "END\n";
  return WriteWhole(rcPath, rc.str()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--version-info") return WriteVersionInfo(argc, argv);
  if (argc < 4 || (argc - 4) % 2 != 0) {
    std::cerr << "usage: zq-resource-script RC ICO MANIFEST [ID FILE]...\n"
                 "       zq-resource-script --version-info RC MAIN-IMAGE FILE-NAME VERSION COMPANY PRODUCT "
                 "DESCRIPTION\n";
    return 2;
  }
  const std::string rcPath = argv[1], icoPath = argv[2], manifestPath = argv[3];

  const std::string ico = IconFile(res::IconImages());
  if (ico.empty()) {
    std::cerr << "zq-resource-script: icon " << res::IDR_MAINFRAME
              << " has an image that is not a square PNG of its listed size (at most 256 pixels)\n";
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
