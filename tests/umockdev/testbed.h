// A mocked device tree for one test: umockdev's testbed, which gives this
// process and the programs it starts a sysfs, udev properties, /dev nodes
// (terminals are pseudo-terminals whose other end the test holds) and
// uevents of its own, in place of the machine's.
//
// The tests run with umockdev's preload library (their CTest environment sets
// LD_PRELOAD), which turns /sys and /dev into the testbed's while a testbed
// lives. Adapters are described in tests/data/umockdev/ (README there).
//
// Thread safety: the test's thread only.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace zqtest {

// The FTDI adapter of tests/data/umockdev/ftdi-ft232r.umockdev and the
// /dev/serial/by-id/ link udev makes for it.
inline constexpr const char* kFtdi = "ftdi-ft232r.umockdev";
inline constexpr const char* kFtdiById = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0";

class Testbed {
 public:
  Testbed();  // fails the test (and the rest of it) when the preload is missing
  ~Testbed();
  Testbed(const Testbed&) = delete;
  Testbed& operator=(const Testbed&) = delete;

  // Whether the process runs with umockdev's preload library.
  static bool Mocked();

  // Plugs in the devices of tests/data/umockdev/<description>, with a uevent
  // for each, as the kernel announces them. `links` (paths under /dev, e.g.
  // the /dev/serial/by-id/ links udev makes) are made first, each leading to
  // the description's terminal node. `renames` replace texts of the
  // description first: the same adapter plugged in again gets the next free
  // kernel name (umockdev makes a terminal node only once per name).
  using Renames = std::vector<std::pair<std::string, std::string>>;
  void Plug(const std::string& description, const std::vector<std::string>& links = {}, const Renames& renames = {});
  // Takes the description's devices out again: sysfs no longer lists the
  // terminal when the "remove" uevent goes out (as udev tells it), then the
  // devices go, innermost first, and with them the node and the links.
  void Unplug(const std::string& description);
  // A uevent for the description's terminal alone (`action` "add", "remove",
  // "change"), the device tree left as it is.
  void Announce(const std::string& description, const char* action);
  // Hangs up the description's terminal as a removed adapter's driver does:
  // the program's reads and writes on it fail from now on. The test's own end
  // of it is closed; programs that hold a copy (the simulator) must let go
  // of theirs too.
  void HangUp(const std::string& description);

  // The test's end of the terminal of a plugged description (its
  // pseudo-terminal's master side); -1 when there is none. The testbed owns it.
  int OtherEnd(const std::string& description) const;
  // /dev/<kernel name> of the description's terminal, as plugged.
  std::string TerminalNode(const std::string& description) const;

 private:
  struct Description {
    std::vector<std::string> devices;  // sysfs paths, in the description's order
    std::string terminal;              // sysfs path of the tty device
    std::string node;                  // its /dev path
  };
  // The description as plugged (or as written, when it is not).
  Description Read(const std::string& description) const;
  std::string InTree(const std::string& path) const;  // a /sys or /dev path inside the testbed's folder

  UMockdevTestbed* m_testbed = nullptr;
  std::string m_root;
  std::vector<std::string> m_links;
  std::map<std::string, std::string> m_plugged;  // description name -> its text as plugged
};

}  // namespace zqtest
