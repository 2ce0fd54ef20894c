/*
 * Gives a test a folder of its own and reads or writes whole files in binary mode, so line ends
 * stay as they are. The constructor throws when no folder can be made, while the destructor
 * ignores errors. ReadFile returns an empty string for a file it cannot open.
 */
#include "tests/support/temp_dir.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace zqtest {

TempDir::TempDir() {
  // A new folder of a random name, made by this call alone: create_directory
  // reports a folder that is there already, and then the next name is tried.
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device seed;
  std::mt19937_64 random(seed());
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "zqtest-";
    // `sizeof` counts the closing null, so 37 - 1 gives indices 0 to 35.
    for (int i = 0; i < 10; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    std::error_code error;
    if (std::filesystem::create_directory(base / name, error)) {
      m_path = (base / name).string();
      std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                   error);
      return;
    }
    // No error means the name was taken; a real error would likely meet the next name too.
    if (error) break;
  }
  throw std::runtime_error("cannot create a temporary folder in " + base.string());
}

TempDir::~TempDir() {
  std::error_code error;
  // A test may have removed the owner's rights to the folder, without which its entries could not
  // be deleted.
  std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
  std::filesystem::remove_all(m_path, error);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

}  // namespace zqtest
