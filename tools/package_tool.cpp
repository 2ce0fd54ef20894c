// zq-package-tool: the build's package generator and image checker.
//
//   zq-package-tool generate FOLDER
//       writes the demonstration package into FOLDER: 130.srec, 131.srec,
//       132.txt, 134.hex, 136.hex (the same bytes on every run).
//   zq-package-tool check ID FILE [ID FILE ...]
//       checks each FILE as the image of resource ID; prints one message per
//       malformed image, naming the resource, the file, the line and the
//       fault, and exits 1 if there was any.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/package_check.h"
#include "tools/package_generator.h"

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr const char* kToolName = "zq-package-tool";

int Usage() {
  std::cerr << "usage: " << kToolName << " generate FOLDER\n"
            << "       " << kToolName << " check ID FILE [ID FILE ...]\n";
  return kUsage;
}

std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream content;
  content << file.rdbuf();
  if (file.bad()) return std::nullopt;
  return std::move(content).str();
}

int Generate(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::cerr << kToolName << ": cannot create " << folder.string() << ": " << error.message() << '\n';
    return kFailed;
  }
  for (const tools::PackageFile& image : tools::GenerateDemonstrationPackage()) {
    const std::filesystem::path path = folder / image.fileName;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(image.content.data(), static_cast<std::streamsize>(image.content.size()));
    file.close();
    if (!file) {
      std::cerr << kToolName << ": cannot write " << path.string() << ": " << std::strerror(errno) << '\n';
      return kFailed;
    }
  }
  return 0;
}

std::optional<int> ParseId(const std::string& text) {
  try {
    std::size_t used = 0;
    const int id = std::stoi(text, &used);
    if (used == text.size()) return id;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

int Check(const std::vector<std::string>& pairs) {
  if (pairs.empty() || pairs.size() % 2 != 0) return Usage();
  int result = 0;
  for (std::size_t i = 0; i < pairs.size(); i += 2) {
    const std::optional<int> id = ParseId(pairs[i]);
    const std::string& path = pairs[i + 1];
    if (!id) {
      std::cerr << kToolName << ": '" << pairs[i] << "' is not a resource number\n";
      return kUsage;
    }
    const std::string where = "resource " + std::to_string(*id) + " (" + path + ")";
    const std::optional<std::string> content = ReadWhole(path);
    if (!content) {
      std::cerr << kToolName << ": " << where << ": cannot read the file: " << std::strerror(errno) << '\n';
      result = kFailed;
      continue;
    }
    if (const std::optional<tools::Fault> fault = tools::CheckImage(*id, *content)) {
      std::cerr << kToolName << ": " << where;
      if (fault->line > 0) std::cerr << ", line " << fault->line;
      std::cerr << ": " << fault->what << '\n';
      result = kFailed;
    }
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (arguments.size() == 2 && arguments[0] == "generate") return Generate(arguments[1]);
  if (!arguments.empty() && arguments[0] == "check") return Check({arguments.begin() + 1, arguments.end()});
  return Usage();
}
