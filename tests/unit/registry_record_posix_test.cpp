// Where the type library's registration record lives: in the user's own data
// folder, never in a shared one.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/ole.h"

namespace {

// Sets (or, with nullopt, removes) an environment variable for the test's
// lifetime.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : m_name(name) {
    // The old value is copied before the change, because setenv and unsetenv may invalidate the
    // pointer from getenv.
    if (const char* old = std::getenv(name)) m_old = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  // A variable that was unset is removed again rather than set to empty.
  ~ScopedVariable() {
    if (m_old) {
      setenv(m_name, m_old->c_str(), 1);
    } else {
      unsetenv(m_name);
    }
  }

 private:
  // Not copied, so the name must outlive the object; the callers here pass literals.
  const char* m_name;
  std::optional<std::string> m_old;
};

// Unset, empty and relative values all have to fall through to the home folder in the user
// database. An absolute data folder is used directly, without the .local/share part.
TEST(RegistryRecordTest, WithoutHomeOrDataFolderTheUserDatabaseGivesTheHome) {
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  const std::string expected = std::string(user->pw_dir) + "/.local/share/zq-upgrade/registry.ini";
  const std::string shared = std::filesystem::temp_directory_path().string();
  const struct {
    std::optional<std::string> home;
    std::optional<std::string> dataHome;
    std::string path;
  } cases[] = {
      {std::nullopt, std::nullopt, expected},
      {"", "", expected},
      {"relative/home", "relative/data", expected},  // only absolute paths count
      {"/home/someone", std::nullopt, "/home/someone/.local/share/zq-upgrade/registry.ini"},
      {std::nullopt, "/data", "/data/zq-upgrade/registry.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.home.value_or("(unset)") + " " + c.dataHome.value_or("(unset)"));
    // Both variables stay in force until the end of this pass, then are restored in reverse order,
    // so no case sees another's values.
    ScopedVariable home("HOME", c.home);
    ScopedVariable dataHome("XDG_DATA_HOME", c.dataHome);
    const std::string path = platform::RegistryFilePath();
    EXPECT_EQ(path, c.path);
    EXPECT_FALSE(path.starts_with(shared + "/")) << path;
  }
}

}  // namespace
