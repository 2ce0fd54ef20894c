// The Linux device backend: serial ports from udev and sysfs, and the events
// of ports that come and go. The one file of the program that includes
// <libudev.h>; see serial_devices.h and device_events_linux.h for what it
// offers.
//
// The ports are always found by walking sysfs, which every Linux system has,
// containers included. udev adds what only its database knows (readable model
// names, the stable /dev/serial/by-id/ links) where it has the device.
#include <fcntl.h>
#include <libudev.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "platform/device_events_linux.h"
#include "platform/serial_devices.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

constexpr const char* kStableLinkFolder = "/dev/serial/by-id/";
constexpr const char* kUsbLocationPrefix = "USB ";
// The serial core (kernel 6.5 and later) puts a port and a controller device
// of its own between the terminal and the hardware; the driver worth naming is
// the hardware's.
constexpr const char* kSerialCoreSubsystem = "serial-base";

struct ExtraDevice {
  std::string path;
  std::string model;
};

// Guards g_testRoot and g_extraDevices. It is not recursive, so TestRoot() must not be called with
// it held.
std::mutex g_mutex;
std::string g_testRoot;
std::vector<ExtraDevice> g_extraDevices;

// Returns a copy, so that callers can walk the file system without holding the lock.
std::string TestRoot() {
  std::lock_guard lock(g_mutex);
  return g_testRoot;
}

std::string Trimmed(std::string text) {
  // The parameter is unsigned because std::isspace is undefined for negative values, which bytes
  // above 0x7F would be as plain char.
  const auto notBlank = [](unsigned char c) { return !std::isspace(c); };
  // base() of the reverse iterator is the position just after the last non-blank. For a text of
  // blanks alone that is begin(), so everything goes.
  text.erase(std::find_if(text.rbegin(), text.rend(), notBlank).base(), text.end());
  text.erase(text.begin(), std::find_if(text.begin(), text.end(), notBlank));
  return text;
}

// A sysfs attribute: its first line, without surrounding blanks.
std::optional<std::string> ReadAttribute(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::string line;
  std::getline(in, line);
  // An empty attribute makes getline set failbit, not badbit, and so gives an empty string;
  // nullopt means that the file could not be opened or read.
  if (in.bad()) return std::nullopt;
  return Trimmed(line);
}

// The name a sysfs link points at (a device's driver or subsystem).
std::string LinkTargetName(const fs::path& link) {
  std::error_code error;
  // Resolves the whole link chain. A missing link sets the error and gives an empty name, which
  // callers take as unknown.
  const fs::path target = fs::canonical(link, error);
  return error ? std::string() : target.filename().string();
}

// Kernel names in the order a person counts them: ttyS2 before ttyS10.
bool NaturalLess(const std::string& a, const std::string& b) {
  const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    // A run of digits on both sides is compared as one number: for ttyS2 and ttyS10 the runs are
    // "2" and "10", and the shorter one is the smaller number.
    if (isDigit(a[i]) && isDigit(b[j])) {
      std::size_t endA = i;
      std::size_t endB = j;
      while (endA < a.size() && isDigit(a[endA])) ++endA;
      while (endB < b.size() && isDigit(b[endB])) ++endB;
      std::string numberA = a.substr(i, endA - i);
      std::string numberB = b.substr(j, endB - j);
      // Without leading zeros, length alone decides between numbers of different size, and no
      // conversion can overflow. For "0" the search gives npos, which min() cuts to the size,
      // leaving an empty string that sorts before any other number.
      numberA.erase(0, std::min(numberA.find_first_not_of('0'), numberA.size()));
      numberB.erase(0, std::min(numberB.find_first_not_of('0'), numberB.size()));
      if (numberA.size() != numberB.size()) return numberA.size() < numberB.size();
      if (numberA != numberB) return numberA < numberB;
      i = endA;
      j = endB;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  // One name has run out here. The one with less left comes first, so ttyS sorts before ttyS0;
  // equal remainders mean that neither is less, as std::sort requires for equal names.
  return a.size() - i < b.size() - j;
}

// udev escapes blanks and odd bytes in its *_ENC properties as \xNN.
std::string DecodeUdevText(const std::string& encoded) {
  std::string text;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    // The bound keeps both hex digits inside the text: a "\x20" that ends it has i + 3 on its last
    // character. An incomplete escape is copied as it stands.
    if (encoded[i] == '\\' && i + 3 < encoded.size() && encoded[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(encoded[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(encoded[i + 3]))) {
      text += static_cast<char>(std::stoi(encoded.substr(i + 2, 2), nullptr, 16));
      // Skips "xNN"; the loop's own increment steps over the fourth character.
      i += 3;
    } else {
      text += encoded[i];
    }
  }
  return text;
}

// ---- What sysfs tells -------------------------------------------------------

struct SysfsFacts {
  std::string driver;                 // the hardware's driver, e.g. ftdi_sio
  std::string subsystem;              // the hardware's bus or class, e.g. usb-serial
  std::optional<fs::path> usbDevice;  // the USB device the port sits on
};

// Both paths must be canonical, because the search for the USB device compares them as strings.
// Driver and subsystem are read from the hardware's folder, while that search starts at the port
// itself.
SysfsFacts ExamineDevice(const fs::path& device, const fs::path& devicesFolder) {
  SysfsFacts facts;
  fs::path hardware = device;
  // Climbs one folder for each serial-core layer, so a port below a controller takes two steps.
  // The parent checks end the climb at the root, whose parent is itself.
  while (LinkTargetName(hardware / "subsystem") == kSerialCoreSubsystem && hardware.has_parent_path() &&
         hardware.parent_path() != hardware) {
    hardware = hardware.parent_path();
  }
  facts.driver = LinkTargetName(hardware / "driver");
  facts.subsystem = LinkTargetName(hardware / "subsystem");
  // The USB device is the nearest ancestor with a vendor id; interfaces and
  // the serial converter's port below it have none.
  const std::string top = devicesFolder.string();
  // Each step shortens the path, and the walk ends at the devices folder. A device outside that
  // folder fails the prefix test at once and gets no USB device.
  for (fs::path folder = device; folder.string().size() > top.size() && folder.string().starts_with(top);
       folder = folder.parent_path()) {
    std::error_code error;
    if (fs::exists(folder / "idVendor", error)) {
      facts.usbDevice = folder;
      break;
    }
  }
  return facts;
}

// ---- What udev tells --------------------------------------------------------

struct UdevFacts {
  std::string model;
  std::string stableLink;
};

// One deleter serves all four handle types; the overload for the pointer's type drops the matching
// reference.
struct UdevDeleter {
  void operator()(udev* context) const { udev_unref(context); }
  void operator()(udev_device* device) const { udev_device_unref(device); }
  void operator()(udev_monitor* monitor) const { udev_monitor_unref(monitor); }
  void operator()(udev_queue* queue) const { udev_queue_unref(queue); }
};
using UdevContext = std::unique_ptr<udev, UdevDeleter>;
using UdevDevice = std::unique_ptr<udev_device, UdevDeleter>;
using UdevMonitor = std::unique_ptr<udev_monitor, UdevDeleter>;
using UdevQueue = std::unique_ptr<udev_queue, UdevDeleter>;

std::string Property(udev_device* device, const char* name) {
  // The returned string belongs to the device, so it is copied before the device can be released.
  // Null means that the property is not set.
  const char* value = udev_device_get_property_value(device, name);
  return value ? Trimmed(value) : std::string();
}

// Only for a device the udev database knows; without udevd the properties
// are the kernel's bare uevent ones.
std::optional<UdevFacts> AskUdev(udev* context, const std::string& kernelName) {
  // The context is null under a test root or when udev_new() failed; the port is then described
  // from sysfs alone.
  if (!context) return std::nullopt;
  UdevDevice device(udev_device_new_from_subsystem_sysname(context, "tty", kernelName.c_str()));
  // Zero means that udev has not finished with the device yet, and a negative value is an error;
  // both count as unknown.
  if (!device || udev_device_get_is_initialized(device.get()) <= 0) return std::nullopt;
  UdevFacts facts;
  // In order of preference: model names before vendor names, the serial property last. The encoded
  // model comes first because it keeps the original blanks, while ID_MODEL has underscores in
  // their place: "FT232R_USB_UART" is turned back into "FT232R USB UART". If all are empty, the
  // model stays empty and DescribePort() falls back on sysfs.
  const std::string candidates[] = {
      Trimmed(DecodeUdevText(Property(device.get(), "ID_MODEL_ENC"))),
      [&] {
        std::string model = Property(device.get(), "ID_MODEL");
        std::replace(model.begin(), model.end(), '_', ' ');
        return model;
      }(),
      Property(device.get(), "ID_MODEL_FROM_DATABASE"),
      Trimmed(DecodeUdevText(Property(device.get(), "ID_VENDOR_ENC"))),
      Property(device.get(), "ID_VENDOR"),
      Property(device.get(), "ID_VENDOR_FROM_DATABASE"),
      Property(device.get(), "ID_SERIAL"),
  };
  for (const std::string& candidate : candidates) {
    if (!candidate.empty()) {
      facts.model = candidate;
      break;
    }
  }
  // DEVLINKS is one string of links separated by blanks, which the stream splits.
  std::istringstream links(Property(device.get(), "DEVLINKS"));
  for (std::string link; links >> link;) {
    if (link.starts_with(kStableLinkFolder)) {
      facts.stableLink = link;
      break;
    }
  }
  return facts;
}

// ---- The list ---------------------------------------------------------------

// The by-id link that leads to /dev/<kernelName>, when udev has made one.
std::string FindStableLink(const fs::path& stableLinkFolder, const std::string& kernelName) {
  std::error_code error;
  std::vector<std::string> matches;
  // With the error argument a missing folder yields an end iterator, so the loop does not run and
  // the result is empty.
  for (const fs::directory_entry& entry : fs::directory_iterator(stableLinkFolder, error)) {
    std::error_code linkError;
    // Reads the link's own text, such as "../../ttyUSB0", and compares just its last part; the
    // target need not exist.
    const fs::path target = fs::read_symlink(entry.path(), linkError);
    if (!linkError && target.filename() == kernelName) matches.push_back(entry.path().string());
  }
  // Directory order is unspecified; sorting makes the choice among several links the same on each
  // listing.
  std::sort(matches.begin(), matches.end());
  return matches.empty() ? std::string() : matches.front();
}

std::optional<DeviceRecord> DescribePort(const fs::path& classEntry, const fs::path& devicesFolder,
                                         const fs::path& devFolder, udev* context) {
  const std::string kernelName = classEntry.filename().string();
  std::error_code error;
  if (!fs::exists(classEntry / "device", error)) return std::nullopt;
  // A port without this attribute gives nullopt, which differs from "0", so it stays in the list.
  if (ReadAttribute(classEntry / "type") == std::optional<std::string>("0")) return std::nullopt;
  // ExamineDevice() needs the resolved path. A device unplugged since the check above fails here
  // and is left out.
  const fs::path device = fs::canonical(classEntry / "device", error);
  if (error) return std::nullopt;

  const SysfsFacts sysfs = ExamineDevice(device, devicesFolder);
  const std::optional<UdevFacts> udevFacts = AskUdev(context, kernelName);

  // Each step runs only while the model is still empty. The kernel name at the end guarantees a
  // non-empty model for the friendly name.
  std::string model = udevFacts ? udevFacts->model : std::string();
  if (model.empty() && sysfs.usbDevice) model = ReadAttribute(*sysfs.usbDevice / "product").value_or("");
  if (model.empty() && sysfs.usbDevice) model = ReadAttribute(*sysfs.usbDevice / "manufacturer").value_or("");
  if (model.empty()) model = sysfs.driver;
  if (model.empty()) model = sysfs.subsystem;
  if (model.empty()) model = kernelName;

  DeviceRecord record;
  std::string stableLink = udevFacts ? udevFacts->stableLink : std::string();
  // Reached without a udev answer or when its database lists no such link; the folder itself may
  // still have one.
  if (stableLink.empty()) stableLink = FindStableLink(devFolder / "serial" / "by-id", kernelName);
  record.interfacePath = !stableLink.empty() ? stableLink : (devFolder / kernelName).string();
  record.friendlyName = model + " (" + kernelName + ")";
  record.deviceDescription = model;
  // The folder of a USB device is named after its bus and port, so a folder "1-1.4" gives "USB
  // 1-1.4".
  if (sysfs.usbDevice) record.locationInformation = kUsbLocationPrefix + sysfs.usbDevice->filename().string();
  return record;
}

}  // namespace

// Sets `error` only when it returns nullopt. A machine without serial ports gives an empty list,
// not a failure.
std::optional<std::vector<DeviceRecord>> ListSerialDevices(DWORD& error) {
  const std::string testRoot = TestRoot();
  const fs::path root = testRoot.empty() ? fs::path("/") : fs::path(testRoot);
  const fs::path classFolder = root / "sys" / "class" / "tty";
  std::error_code walkError;
  // Canonical, to match the resolved device paths in ExamineDevice(). The iterator below sets
  // walkError anew, so its outcome alone decides about failure.
  const fs::path devicesFolder = fs::weakly_canonical(root / "sys" / "devices", walkError);
  const fs::path devFolder = root / "dev";

  std::vector<std::string> names;
  fs::directory_iterator entries(classFolder, walkError);
  if (walkError) {
    error = static_cast<DWORD>(walkError.value());
    return std::nullopt;
  }
  for (const fs::directory_entry& entry : entries) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end(), NaturalLess);

  // A fake tree must not mix with the machine's udev database, so a test root leaves the context
  // null.
  UdevContext context(testRoot.empty() ? udev_new() : nullptr);
  std::vector<DeviceRecord> records;
  for (const std::string& name : names) {
    if (std::optional<DeviceRecord> record =
            DescribePort(classFolder / name, devicesFolder, devFolder, context.get())) {
      records.push_back(std::move(*record));
    }
  }

  // Taken after the walk, so slow file access does not hold up other users of the lock.
  std::lock_guard lock(g_mutex);
  for (const ExtraDevice& extra : g_extraDevices) {
    std::string kernelName = extra.path;
    // Drops the five characters of "/dev/": "/dev/pts/3" is shown as "pts/3". Other paths are
    // shown whole.
    if (kernelName.starts_with("/dev/")) kernelName.erase(0, 5);
    DeviceRecord record;
    record.interfacePath = extra.path;
    record.friendlyName = extra.model + " (" + kernelName + ")";
    record.deviceDescription = extra.model;
    records.push_back(std::move(record));
  }
  return records;
}

// Takes effect at the next listing or the next DeviceEventSource; an existing source keeps
// watching what it was built for.
void SetDeviceTreeRootForTest(const std::string& root) {
  std::lock_guard lock(g_mutex);
  g_testRoot = root;
}

// m_path is copied in the initialiser, before the body moves `path` into the list.
ScopedExtraSerialDevice::ScopedExtraSerialDevice(std::string path, std::string model) : m_path(path) {
  std::lock_guard lock(g_mutex);
  g_extraDevices.push_back({std::move(path), std::move(model)});
}

ScopedExtraSerialDevice::~ScopedExtraSerialDevice() {
  std::lock_guard lock(g_mutex);
  // Searched by path, since a stored position would shift when another guard removes its entry.
  const auto mine = std::find_if(g_extraDevices.begin(), g_extraDevices.end(),
                                 [this](const ExtraDevice& extra) { return extra.path == m_path; });
  if (mine != g_extraDevices.end()) g_extraDevices.erase(mine);
}

// ---- Arrivals and removals --------------------------------------------------

namespace {

// Terminal nodes that /dev gains and loses with serial hardware.
bool IsSerialNodeName(const std::string& name) {
  // The length test keeps out /dev/tty itself, which is no port; ttyUSB0 and rfcomm0 pass.
  return (name.starts_with("tty") && name.size() > 3) || name.starts_with("rfcomm");
}

}  // namespace

// At most one of monitor and inotifyDescriptor is in use. With neither, the source exists but
// reports nothing. The context is declared first so that it is released after the monitor.
struct DeviceEventSource::State {
  UdevContext context;
  UdevMonitor monitor;
  int inotifyDescriptor = -1;
};

// Prefers udev's events and falls back on watching the dev folder when any udev step fails or a
// test root is set. Failure of both is not reported, except that Descriptor() gives -1.
DeviceEventSource::DeviceEventSource() : m_state(std::make_unique<State>()) {
  const std::string testRoot = TestRoot();
  if (testRoot.empty()) {
    m_state->context.reset(udev_new());
    UdevQueue queue(m_state->context ? udev_queue_new(m_state->context.get()) : nullptr);
    // A monitor can be created without a running udevd, but it would then stay silent, so the
    // daemon is checked first.
    if (queue && udev_queue_get_udev_is_active(queue.get()) > 0) {
      // The "udev" source delivers events after the rules have run, when the database entry and
      // the links are ready for a new listing.
      UdevMonitor monitor(udev_monitor_new_from_netlink(m_state->context.get(), "udev"));
      // The filter comes before receiving is enabled, so that events of other subsystems do not
      // get queued.
      if (monitor && udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "tty", nullptr) >= 0 &&
          udev_monitor_enable_receiving(monitor.get()) >= 0) {
        const int descriptor = udev_monitor_get_fd(monitor.get());
        // TakeEvents() reads until nothing is left, which would block on a blocking socket. The
        // other flags are kept.
        fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK);
        m_state->monitor = std::move(monitor);
        return;
      }
    }
  }
  const fs::path devFolder = (testRoot.empty() ? fs::path("/") : fs::path(testRoot)) / "dev";
  const int descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (descriptor < 0) return;
  // The watch covers direct entries of the folder, not those of its subfolders.
  if (inotify_add_watch(descriptor, devFolder.c_str(), IN_CREATE | IN_DELETE) < 0) {
    close(descriptor);
    return;
  }
  m_state->inotifyDescriptor = descriptor;
}

DeviceEventSource::~DeviceEventSource() {
  // The monitor closes its own socket when it is released; the inotify descriptor has no such
  // owner.
  if (m_state->inotifyDescriptor >= 0) close(m_state->inotifyDescriptor);
}

// For waiting until events are there. The source keeps ownership, so the caller must not close it.
int DeviceEventSource::Descriptor() const {
  if (m_state->monitor) return udev_monitor_get_fd(m_state->monitor.get());
  return m_state->inotifyDescriptor;
}

// Drains everything pending without blocking and returns it in order of arrival; the list is empty
// when nothing relevant happened.
std::vector<WPARAM> DeviceEventSource::TakeEvents() {
  std::vector<WPARAM> events;
  if (m_state->monitor) {
    while (UdevDevice device{udev_monitor_receive_device(m_state->monitor.get())}) {
      const char* action = udev_device_get_action(device.get());
      // Other actions, such as "change", match neither test and are dropped.
      const std::string what = action ? action : "";
      if (what == "add") events.push_back(DBT_DEVICEARRIVAL);
      if (what == "remove") events.push_back(DBT_DEVICEREMOVECOMPLETE);
    }
    return events;
  }
  if (m_state->inotifyDescriptor < 0) return events;
  // Aligned because records are read in place through a cast. The size must hold at least one
  // event with the longest name, 16 + 255 + 1 bytes, or read() fails.
  alignas(inotify_event) std::array<char, 4096> buffer;
  for (;;) {
    const ssize_t count = read(m_state->inotifyDescriptor, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    // An empty queue ends the loop here, as read() then fails with EAGAIN.
    if (count <= 0) break;
    for (ssize_t offset = 0; offset < count;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
      // Advanced before the checks, since their `continue` would otherwise repeat the same record
      // forever. The name is padded: "ttyUSB0" has a len of 16, so the step is 32 bytes.
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      // Must precede the name check: an overflow record has no name and would be dropped there.
      if (event->mask & IN_Q_OVERFLOW) {
        // Events were lost: a rebuild of the list catches up with whatever changed.
        events.push_back(DBT_DEVICEARRIVAL);
        continue;
      }
      if ((event->mask & IN_ISDIR) || event->len == 0 || !IsSerialNodeName(event->name)) continue;
      if (event->mask & IN_CREATE) events.push_back(DBT_DEVICEARRIVAL);
      if (event->mask & IN_DELETE) events.push_back(DBT_DEVICEREMOVECOMPLETE);
    }
  }
  return events;
}

}  // namespace platform
