// The system's registry behind the layer's keys, on a tree the test makes
// under the current user's root; the type library's record; the version.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ole.h"
#include "platform/os_version.h"
#include "platform/registry_read.h"
#include "platform/win32/registry_key.h"

namespace {

// The system's codes in the layer's type (with <windows.h> in, their names
// are the system's macros).
constexpr platform::DWORD kSuccess = ERROR_SUCCESS;
constexpr platform::DWORD kFileNotFound = ERROR_FILE_NOT_FOUND;
constexpr platform::DWORD kMoreData = ERROR_MORE_DATA;
constexpr platform::DWORD kNoMoreItems = ERROR_NO_MORE_ITEMS;

constexpr const char* kTestRoot = "Software\\ZQUpgradeTest";

std::string TestRootFor(const char* test) { return std::string(kTestRoot) + "\\" + test; }

// A key with the given string value, created under the current user's root.
void SetValue(const std::string& subKey, const char* name, const std::string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

bool KeyExists(const std::string& subKey) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Each test has a tree of its own under the test root, which stays: the tests
// run at the same time in separate programs, and one's clean-up must not
// take another's keys, nor the root from under the keys another creates.
class RegistryWin32Test : public ::testing::Test {
 protected:
  void SetUp() override { RegDeleteTreeA(HKEY_CURRENT_USER, Root().c_str()); }
  void TearDown() override {
    RegDeleteTreeA(HKEY_CURRENT_USER, Root().c_str());
    EXPECT_FALSE(KeyExists(Root()));
  }
  static std::string Root() { return TestRootFor(testing::UnitTest::GetInstance()->current_test_info()->name()); }
};

TEST_F(RegistryWin32Test, SubkeysAndStringValuesWithTheBufferRules) {
  const std::string root = Root();
  SetValue(root + "\\Enum\\USBPORTS\\0001", "PORTNAME", "COM7");
  SetValue(root + "\\Enum\\USBPORTS\\0001", "FRIENDLYNAME", "USB Serial Port (COM7)");
  SetValue(root + "\\Enum\\ACPI", "Other", "x");

  std::unique_ptr<platform::RegistryKey> enumKey;
  ASSERT_EQ(platform::OpenSystemRegistryKey(HKEY_CURRENT_USER, root + "\\Enum", enumKey), kSuccess);
  std::string name;
  ASSERT_EQ(enumKey->EnumSubKey(0, 128, name), kSuccess);
  EXPECT_EQ(name, "ACPI");
  ASSERT_EQ(enumKey->EnumSubKey(1, 128, name), kSuccess);
  EXPECT_EQ(name, "USBPORTS");
  EXPECT_EQ(enumKey->EnumSubKey(1, 8, name), kMoreData);  // 8 letters need 9 with the zero
  EXPECT_EQ(enumKey->EnumSubKey(1, 9, name), kSuccess);
  EXPECT_EQ(enumKey->EnumSubKey(2, 128, name), kNoMoreItems);

  std::unique_ptr<platform::RegistryKey> missing;
  EXPECT_EQ(enumKey->OpenSubKey("NoSuchBus", KEY_READ, missing), kFileNotFound);
  EXPECT_EQ(missing, nullptr);

  std::unique_ptr<platform::RegistryKey> bus;
  ASSERT_EQ(enumKey->OpenSubKey("USBPORTS", KEY_READ, bus), kSuccess);
  std::unique_ptr<platform::RegistryKey> instance;
  ASSERT_EQ(bus->OpenSubKey("0001", KEY_READ, instance), kSuccess);
  std::string value = "unchanged";
  EXPECT_EQ(instance->QueryStringValue("PORTNAME", 128, value), kSuccess);
  EXPECT_EQ(value, "COM7");
  EXPECT_EQ(instance->QueryStringValue("PORTNAME", 5, value), kSuccess);
  value = "unchanged";
  EXPECT_EQ(instance->QueryStringValue("PORTNAME", 4, value), kMoreData);
  EXPECT_EQ(value, "unchanged");
  EXPECT_EQ(instance->QueryStringValue("NOSUCHVALUE", 128, value), kFileNotFound);
}

TEST_F(RegistryWin32Test, ValueStoredWithoutItsZeroStillCountsIt) {
  const std::string root = Root();
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, root.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "PORTNAME", 0, REG_SZ, reinterpret_cast<const BYTE*>("COM8"), 4), ERROR_SUCCESS);
  RegCloseKey(key);
  std::unique_ptr<platform::RegistryKey> opened;
  ASSERT_EQ(platform::OpenSystemRegistryKey(HKEY_CURRENT_USER, root, opened), kSuccess);
  std::string value;
  EXPECT_EQ(opened->QueryStringValue("PORTNAME", 4, value), kMoreData);
  EXPECT_EQ(opened->QueryStringValue("PORTNAME", 5, value), kSuccess);
  EXPECT_EQ(value, "COM8");
}

// The serial ports' device map holds one string value per port.
TEST_F(RegistryWin32Test, StringValuesListWithTheBufferRules) {
  const std::string root = Root();
  SetValue(root, "\\Device\\Serial0", "COM1");
  SetValue(root, "\\Device\\VCP0", "COM12");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, root.c_str(), 0, KEY_WRITE, &key), ERROR_SUCCESS);
  const DWORD number = 7;
  ASSERT_EQ(RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number),
            ERROR_SUCCESS);
  RegCloseKey(key);

  std::unique_ptr<platform::RegistryKey> map;
  ASSERT_EQ(platform::OpenSystemRegistryKey(HKEY_CURRENT_USER, root, map), kSuccess);
  std::string name, value;
  ASSERT_EQ(map->EnumStringValue(0, 256, 128, name, value), kSuccess);
  EXPECT_EQ(name, "\\Device\\Serial0");
  EXPECT_EQ(value, "COM1");
  ASSERT_EQ(map->EnumStringValue(1, 256, 128, name, value), kSuccess);
  EXPECT_EQ(name, "\\Device\\VCP0");
  EXPECT_EQ(value, "COM12");
  EXPECT_EQ(map->EnumStringValue(1, 256, 6, name, value), kSuccess);    // "COM12" and its zero
  EXPECT_EQ(map->EnumStringValue(1, 256, 5, name, value), kMoreData);   // the value does not fit
  EXPECT_EQ(map->EnumStringValue(1, 12, 128, name, value), kMoreData);  // nor the name
  EXPECT_EQ(map->EnumStringValue(2, 256, 128, name, value), static_cast<platform::DWORD>(ERROR_INVALID_DATA));
  EXPECT_EQ(map->EnumStringValue(3, 256, 128, name, value), kNoMoreItems);
}

TEST_F(RegistryWin32Test, LocalMachineRootIsTheSystemsOwn) {
  // Every Windows (and Wine) has this key.
  std::unique_ptr<platform::RegistryKey> software;
  EXPECT_EQ(platform::RegOpenLocalMachineKey("SOFTWARE", KEY_READ, software), kSuccess);
  std::unique_ptr<platform::RegistryKey> missing;
  EXPECT_EQ(platform::RegOpenLocalMachineKey("NoSuchKeyOfZQ", KEY_READ, missing), kFileNotFound);
}

TEST_F(RegistryWin32Test, TypeLibraryRecordInTheUsersOwnClasses) {
  const platform::TypeLibId id{"{0D9E2F6A-51C4-4B3E-8E0A-7A5B1C2D3E4F}", 1, 0};
  const platform::TypeLibId otherVersion{id.libraryId, 2, 0};
  const std::string library = std::string("Software\\Classes\\TypeLib\\") + id.libraryId;
  RegDeleteTreeA(HKEY_CURRENT_USER, library.c_str());

  EXPECT_EQ(platform::QueryTypeLibRegistration(id), "");
  ASSERT_TRUE(platform::RegisterTypeLib(id, "C:\\Program Files\\ZQ\\zq-upgrade.exe"));
  ASSERT_TRUE(platform::RegisterTypeLib(otherVersion, "C:\\old\\zq-upgrade.exe"));
  EXPECT_EQ(platform::QueryTypeLibRegistration(id), "C:\\Program Files\\ZQ\\zq-upgrade.exe");
  EXPECT_TRUE(KeyExists(library + "\\1.0\\0\\win64"));

  // Unregistering takes this version's keys and leaves the other's.
  EXPECT_TRUE(platform::UnRegisterTypeLib(id));
  EXPECT_EQ(platform::QueryTypeLibRegistration(id), "");
  EXPECT_FALSE(KeyExists(library + "\\1.0"));
  EXPECT_EQ(platform::QueryTypeLibRegistration(otherVersion), "C:\\old\\zq-upgrade.exe");
  EXPECT_TRUE(platform::UnRegisterTypeLib(otherVersion));
  EXPECT_FALSE(KeyExists(library));
  EXPECT_TRUE(platform::UnRegisterTypeLib(id));  // nothing left: still fine
}

TEST(OsVersionWin32Test, TheSystemsRealVersionTakesTheInterfaceSearch) {
  platform::OSVERSIONINFO info;
  platform::DWORD error = 1;
  ASSERT_TRUE(platform::GetNativeVersion(info, error));
  EXPECT_EQ(error, 0u);
  EXPECT_GE(info.dwMajorVersion, 5u);
  EXPECT_EQ(info.dwPlatformId, static_cast<platform::DWORD>(VER_PLATFORM_WIN32_NT));
  EXPECT_GT(info.dwBuildNumber, 0u);
  // The same as the query in force when no test installed another.
  platform::OSVERSIONINFO inForce;
  ASSERT_TRUE(platform::GetVersionEx(inForce, error));
  EXPECT_EQ(inForce.dwMajorVersion, info.dwMajorVersion);
  EXPECT_EQ(inForce.dwBuildNumber, info.dwBuildNumber);
}

TEST(OleWin32Test, InitialisationSucceedsUnlessATestSaysOtherwise) {
  EXPECT_TRUE(platform::AfxOleInit());
  EXPECT_TRUE(platform::AfxOleInit());  // again on the same thread
  platform::SetOleInitFailureForTest(true);
  EXPECT_FALSE(platform::AfxOleInit());
  platform::SetOleInitFailureForTest(false);
}

}  // namespace
