// The user's folders, the device sets of the system, the port lock's
// Windows answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/device_set.h"
#include "platform/port_lock.h"
#include "platform/system_errors.h"
#include "platform/user_folders.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs the platform layer's folder, device and port-lock functions against the real Windows
// system, so the expectations have to hold for whatever user, folders and ports the machine has.
// The folder tests build what they need in a temporary directory and take the rest from the user's
// own environment. The device test walks each set with the two calls a caller needs: one to learn
// a record's size, one to fetch its path. The tests share no state and can run in any order.
TEST(UserFoldersWin32Test, ConfigurationFolderIsTheUsersApplicationData) {
  const std::string folder = platform::UserConfigFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
  EXPECT_TRUE(platform::IsFolderWritable(folder)) << folder;
}

TEST(UserFoldersWin32Test, WritableFoldersAndNewOnes) {
  zqtest::TempDir dir;
  EXPECT_TRUE(platform::IsFolderWritable(dir.path().string()));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // the probe is gone
  zqtest::WriteFile(dir.File("file"), "");
  // Existing is not enough: the path must be a folder, so a plain file answers false just as a
  // missing or empty path does.
  EXPECT_FALSE(platform::IsFolderWritable(dir.File("file")));
  EXPECT_FALSE(platform::IsFolderWritable(dir.File("missing")));
  EXPECT_FALSE(platform::IsFolderWritable(""));

  // All three levels are missing and the separators are mixed, so one call has to create the
  // parents too and accept `/` as well as `\`.
  const std::string nested = dir.File("a\\b/c");
  EXPECT_TRUE(platform::CreateUserFolder(nested));
  EXPECT_TRUE(std::filesystem::is_directory(nested));
  EXPECT_TRUE(platform::CreateUserFolder(nested));  // already there
  // A plain file stands where the parent folder would have to be, so nothing can be created below
  // it.
  EXPECT_FALSE(platform::CreateUserFolder(dir.File("file\\below")));
  EXPECT_FALSE(platform::CreateUserFolder(""));
}

TEST(UserFoldersWin32Test, InstalledProgramsFolderIsProgramFilesAndWhatIsBelowIt) {
  const char* programFiles = std::getenv("ProgramFiles");  // the system's, as a program sees it
  ASSERT_NE(programFiles, nullptr);
  const std::string folder = programFiles;
  EXPECT_TRUE(platform::IsInstalledProgramsFolder(folder));
  EXPECT_TRUE(platform::IsInstalledProgramsFolder(folder + "\\ZQ Upgrade Wizard"));
  EXPECT_TRUE(platform::IsInstalledProgramsFolder(folder + "/ZQ Upgrade Wizard/"));
  // A shared text prefix does not count as being below the folder; the match has to end at a
  // separator or at the end of the path.
  EXPECT_FALSE(platform::IsInstalledProgramsFolder(folder + " Extra\\ZQ Upgrade Wizard"));
  zqtest::TempDir dir;
  EXPECT_FALSE(platform::IsInstalledProgramsFolder(dir.path().string()));
  EXPECT_FALSE(platform::IsInstalledProgramsFolder(""));
}

TEST(DeviceSetWin32Test, SerialPortClassesListWhatThereIs) {
  for (const platform::GUID& interfaceClass : {platform::GUID_DEVINTERFACE_COMPORT, platform::GUID_DEVCLASS_PORTS}) {
    platform::DWORD error = 1;
    const auto set =
        platform::NativeDeviceSet(interfaceClass, platform::DIGCF_PRESENT | platform::DIGCF_DEVICEINTERFACE, error);
    // A machine without ports still yields a set: the loop then runs zero times and the end check
    // applies at index 0.
    ASSERT_NE(set, nullptr) << error;
    // Every listed interface has a path that needs a record of its own size.
    platform::DWORD index = 0;
    platform::DeviceInterfaceData data;
    for (; set->EnumDeviceInterfaces(index, data) == platform::ERROR_SUCCESS; ++index) {
      std::string path;
      std::size_t required = 0;
      platform::DeviceInfoData device;
      // Room for the header alone is too little, so this call must fail, but it leaves the needed
      // size in `required` for the next one.
      EXPECT_EQ(set->GetDeviceInterfaceDetail(data, platform::kDeviceInterfaceDetailHeaderSize, path, required, device),
                platform::ERROR_INSUFFICIENT_BUFFER);
      ASSERT_EQ(set->GetDeviceInterfaceDetail(data, required, path, required, device), platform::ERROR_SUCCESS);
      EXPECT_EQ(required, platform::DeviceInterfaceDetailSize(path.size()));
    }
    // Tells the regular end of the list from a loop that stopped on some other error.
    EXPECT_EQ(set->EnumDeviceInterfaces(index, data), platform::ERROR_NO_MORE_ITEMS);
  }
}

// Windows opens a COM port without sharing, so `Take` succeeds without a lock file and its path
// stays empty.
TEST(PortLockWin32Test, TheOpensSharingIsTheLock) {
  platform::PortAccess access;
  platform::PortLockFile lock;
  EXPECT_TRUE(lock.Take("COM5", access));
  EXPECT_TRUE(lock.Path().empty());
  EXPECT_TRUE(platform::FindPortHolders("COM5").empty());
  EXPECT_EQ(platform::PortLockFileName("\\\\.\\COM5"), "LCK..COM5");
  platform::DescribeDevice("COM5", access);
  EXPECT_EQ(access.device, "\\\\.\\COM5");
  EXPECT_EQ(access.kernelName, "COM5");
  EXPECT_TRUE(access.group.empty());
  EXPECT_TRUE(access.usbId.empty());
  EXPECT_TRUE(access.lockFolderNotWritable.empty());
}

}  // namespace
