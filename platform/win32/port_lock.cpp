// Who else uses a port, on Windows.
//
// The system keeps a port to one program at a time: the wizard opens it with
// no sharing, so the open fails while another program has it and no other
// program gets it while the wizard has it. There is no lock-file convention
// to follow and no cheap way to learn which process holds a port, so the
// lock file is taken trivially, no holders are found, and a failed open is
// described by the port's name alone.

#include "platform/port_lock.h"
#include "platform/win32/comm_settings.h"

namespace platform {
namespace {

std::string& LockFolderOverride() {
  static std::string folder;
  return folder;
}

}  // namespace

// No lock folder: empty unless a test set one (nothing is written there).
const std::string& PortLockFolder() { return LockFolderOverride(); }
void SetPortLockFolderForTest(const std::string& folder) { LockFolderOverride() = folder; }

std::string PortLockFileName(const std::string& devicePath) { return "LCK.." + SerialPortName(devicePath); }

// The open's sharing mode is the lock: nothing to take here.
bool PortLockFile::Take(const std::string&, PortAccess&) {
  Release();
  return true;
}

void PortLockFile::Release() { m_path.clear(); }

std::string ProgramOfProcess(int pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<::DWORD>(pid));
  if (!process) return {};
  char path[MAX_PATH];
  ::DWORD size = sizeof path;
  std::string program;
  if (QueryFullProcessImageNameA(process, 0, path, &size)) {
    program.assign(path, size);
    program.erase(0, program.find_last_of("\\/") + 1);
  }
  (void)CloseHandle(process);
  return program;
}

std::vector<PortHolder> FindPortHolders(const std::string&) { return {}; }

void DescribeDevice(const std::string& devicePath, PortAccess& access) {
  access.device = SerialDevicePath(devicePath);
  access.kernelName = SerialPortName(access.device);
}

}  // namespace platform
