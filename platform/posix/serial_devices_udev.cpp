// The Linux device backend: serial ports from udev and sysfs, and the events
// of ports that come and go. The one file of the program that includes
// <libudev.h>; see serial_devices.h and posix/device_events.h for what it
// offers.
//
// The ports are always found by walking sysfs, which every Linux system has,
// containers included. udev adds what only its database knows (readable model
// names, the stable /dev/serial/by-id/ links) where it has the device.
//
// The system's names are UTF-8; the program's texts are single-byte strings
// of its code page (Latin-1 here), which the front ends convert for display.
// A name is converted once, here, as it enters the program.
#include <fcntl.h>
#include <libudev.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "platform/posix/device_events.h"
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

std::mutex g_mutex;
std::string g_testRoot;
std::vector<ExtraDevice> g_extraDevices;

std::string TestRoot() {
  std::lock_guard lock(g_mutex);
  return g_testRoot;
}

std::string Trimmed(std::string text) {
  const auto notBlank = [](unsigned char c) { return !std::isspace(c); };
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
  if (in.bad()) return std::nullopt;
  return Trimmed(line);
}

// The name a sysfs link points at (a device's driver or subsystem): the last
// part of the link's text, which needs no more of the tree than the link.
std::string LinkTargetName(const fs::path& link) {
  std::error_code error;
  const fs::path target = fs::read_symlink(link, error);
  return error ? std::string() : target.filename().string();
}

// Kernel names in the order a person counts them: ttyS2 before ttyS10.
bool NaturalLess(const std::string& a, const std::string& b) {
  const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      std::size_t endA = i;
      std::size_t endB = j;
      while (endA < a.size() && isDigit(a[endA])) ++endA;
      while (endB < b.size() && isDigit(b[endB])) ++endB;
      std::string numberA = a.substr(i, endA - i);
      std::string numberB = b.substr(j, endB - j);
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
  return a.size() - i < b.size() - j;
}

// udev escapes blanks and odd bytes in its *_ENC properties as \xNN; the
// bytes it gives are UTF-8, like the rest of its text.
std::string DecodeUdevText(const std::string& encoded) {
  std::string text;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '\\' && i + 3 < encoded.size() && encoded[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(encoded[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(encoded[i + 3]))) {
      text += static_cast<char>(std::stoi(encoded.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      text += encoded[i];
    }
  }
  return text;
}

// UTF-8 text of the system as a text of the program's code page. A character
// the code page lacks becomes '?', as the system's own conversion to a code
// page does; a byte that starts no valid UTF-8 sequence is taken as it stands
// (a name written in the code page itself).
std::string CodePageText(const std::string& utf8) {
  constexpr char kUnmappable = '?';
  constexpr char32_t kLastCodePageCharacter = 0xFF;
  std::string text;
  const auto byteAt = [&utf8](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
  const auto isContinuation = [&](std::size_t i) { return i < utf8.size() && (byteAt(i) & 0xC0) == 0x80; };
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char lead = byteAt(i);
    std::size_t length = 1;
    char32_t character = lead;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      character = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      character = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      character = lead & 0x07;
    }
    bool valid = true;
    for (std::size_t k = 1; k < length; ++k) {
      if (!isContinuation(i + k)) {
        valid = false;
        break;
      }
      character = (character << 6) | (byteAt(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past the last code point are no
    // characters.
    constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (valid && length > 1 &&
        (character < kShortest[length] || (character >= 0xD800 && character <= 0xDFFF) || character > 0x10FFFF)) {
      valid = false;
    }
    if (!valid) {
      text += static_cast<char>(lead);
      ++i;
      continue;
    }
    text += character <= kLastCodePageCharacter ? static_cast<char>(character) : kUnmappable;
    i += length;
  }
  return text;
}

// A path the program can carry: its texts are code-page strings, and a path
// has to reach the system byte for byte to open.
bool IsPlainAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ---- What sysfs tells -------------------------------------------------------

struct SysfsFacts {
  std::string driver;                 // the hardware's driver, e.g. ftdi_sio
  std::string subsystem;              // the hardware's bus or class, e.g. usb-serial
  std::optional<fs::path> usbDevice;  // the USB device the port sits on
};

SysfsFacts ExamineDevice(const fs::path& device, const fs::path& devicesFolder) {
  SysfsFacts facts;
  fs::path hardware = device;
  while (LinkTargetName(hardware / "subsystem") == kSerialCoreSubsystem && hardware.has_parent_path() &&
         hardware.parent_path() != hardware) {
    hardware = hardware.parent_path();
  }
  facts.driver = LinkTargetName(hardware / "driver");
  facts.subsystem = LinkTargetName(hardware / "subsystem");
  // The USB device is the nearest ancestor with a vendor id; interfaces and
  // the serial converter's port below it have none.
  const std::string top = devicesFolder.string();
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
  const char* value = udev_device_get_property_value(device, name);
  return value ? Trimmed(value) : std::string();
}

// What udev added to the kernel's properties of the terminal: nothing for a
// device that udevd has not (or not yet) handled, or where no udevd runs; the
// sysfs attributes stand in then.
std::optional<UdevFacts> AskUdev(udev* context, const std::string& kernelName) {
  if (!context) return std::nullopt;
  UdevDevice device(udev_device_new_from_subsystem_sysname(context, "tty", kernelName.c_str()));
  if (!device) return std::nullopt;
  // Where the device names no model (or vendor), udev puts the product (or
  // vendor) number in its place; the hardware database's name reads better.
  const std::string modelNumber = Property(device.get(), "ID_MODEL_ID");
  const std::string vendorNumber = Property(device.get(), "ID_VENDOR_ID");
  const auto unlessNumber = [](std::string text, const std::string& number) {
    return !number.empty() && text == number ? std::string() : text;
  };
  const auto withBlanks = [](std::string text) {
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
  };
  UdevFacts facts;
  const std::string candidates[] = {
      unlessNumber(Trimmed(DecodeUdevText(Property(device.get(), "ID_MODEL_ENC"))), modelNumber),
      unlessNumber(withBlanks(Property(device.get(), "ID_MODEL")), modelNumber),
      Property(device.get(), "ID_MODEL_FROM_DATABASE"),
      unlessNumber(Trimmed(DecodeUdevText(Property(device.get(), "ID_VENDOR_ENC"))), vendorNumber),
      unlessNumber(withBlanks(Property(device.get(), "ID_VENDOR")), vendorNumber),
      Property(device.get(), "ID_VENDOR_FROM_DATABASE"),
      Property(device.get(), "ID_SERIAL"),
  };
  for (const std::string& candidate : candidates) {
    if (!candidate.empty()) {
      facts.model = candidate;
      break;
    }
  }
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
  for (const fs::directory_entry& entry : fs::directory_iterator(stableLinkFolder, error)) {
    std::error_code linkError;
    const fs::path target = fs::read_symlink(entry.path(), linkError);
    if (!linkError && target.filename() == kernelName && IsPlainAscii(entry.path().string())) {
      matches.push_back(entry.path().string());
    }
  }
  std::sort(matches.begin(), matches.end());
  return matches.empty() ? std::string() : matches.front();
}

std::optional<DeviceRecord> DescribePort(const fs::path& classEntry, const fs::path& devicesFolder,
                                         const fs::path& devFolder, udev* context) {
  const std::string kernelName = classEntry.filename().string();
  std::error_code error;
  if (!fs::exists(classEntry / "device", error)) return std::nullopt;
  if (ReadAttribute(classEntry / "type") == std::optional<std::string>("0")) return std::nullopt;
  const fs::path device = fs::canonical(classEntry / "device", error);
  if (error) return std::nullopt;

  const SysfsFacts sysfs = ExamineDevice(device, devicesFolder);
  const std::optional<UdevFacts> udevFacts = AskUdev(context, kernelName);

  std::string model = udevFacts ? udevFacts->model : std::string();
  if (model.empty() && sysfs.usbDevice) model = ReadAttribute(*sysfs.usbDevice / "product").value_or("");
  if (model.empty() && sysfs.usbDevice) model = ReadAttribute(*sysfs.usbDevice / "manufacturer").value_or("");
  if (model.empty()) model = sysfs.driver;
  if (model.empty()) model = sysfs.subsystem;
  if (model.empty()) model = kernelName;
  model = CodePageText(model);

  DeviceRecord record;
  // udev names the link it made; it is used only once it is there.
  std::string stableLink = udevFacts ? udevFacts->stableLink : std::string();
  if (!stableLink.empty() && (!IsPlainAscii(stableLink) || !fs::exists(stableLink, error))) stableLink.clear();
  if (stableLink.empty()) stableLink = FindStableLink(devFolder / "serial" / "by-id", kernelName);
  record.interfacePath = !stableLink.empty() ? stableLink : (devFolder / kernelName).string();
  record.friendlyName = model + " (" + kernelName + ")";
  record.deviceDescription = model;
  if (sysfs.usbDevice) record.locationInformation = kUsbLocationPrefix + sysfs.usbDevice->filename().string();
  return record;
}

}  // namespace

std::optional<std::vector<DeviceRecord>> ListSerialDevices(DWORD& error) {
  const std::string testRoot = TestRoot();
  const fs::path root = testRoot.empty() ? fs::path("/") : fs::path(testRoot);
  const fs::path classFolder = root / "sys" / "class" / "tty";
  std::error_code walkError;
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

  UdevContext context(testRoot.empty() ? udev_new() : nullptr);
  std::vector<DeviceRecord> records;
  for (const std::string& name : names) {
    if (std::optional<DeviceRecord> record =
            DescribePort(classFolder / name, devicesFolder, devFolder, context.get())) {
      records.push_back(std::move(*record));
    }
  }

  std::lock_guard lock(g_mutex);
  for (const ExtraDevice& extra : g_extraDevices) {
    std::string kernelName = extra.path;
    if (kernelName.starts_with("/dev/")) kernelName.erase(0, 5);
    DeviceRecord record;
    record.interfacePath = extra.path;
    record.friendlyName = extra.model + " (" + kernelName + ")";
    record.deviceDescription = extra.model;
    records.push_back(std::move(record));
  }
  return records;
}

void SetDeviceTreeRootForTest(const std::string& root) {
  std::lock_guard lock(g_mutex);
  g_testRoot = root;
}

ScopedExtraSerialDevice::ScopedExtraSerialDevice(std::string path, std::string model) : m_path(path) {
  std::lock_guard lock(g_mutex);
  g_extraDevices.push_back({std::move(path), std::move(model)});
}

ScopedExtraSerialDevice::~ScopedExtraSerialDevice() {
  std::lock_guard lock(g_mutex);
  const auto mine = std::find_if(g_extraDevices.begin(), g_extraDevices.end(),
                                 [this](const ExtraDevice& extra) { return extra.path == m_path; });
  if (mine != g_extraDevices.end()) g_extraDevices.erase(mine);
}

// ---- Arrivals and removals --------------------------------------------------

namespace {

// Terminal nodes that /dev gains and loses with serial hardware.
bool IsSerialNodeName(const std::string& name) {
  return (name.starts_with("tty") && name.size() > 3) || name.starts_with("rfcomm");
}

// udevd answers on its control socket while it runs. A device tree mocked
// for tests (umockdev, which names its tree in UMOCKDEV_DIR) delivers its
// events to udev monitors just as udevd does.
bool UdevSendsEvents(udev* context) {
  if (std::getenv("UMOCKDEV_DIR") != nullptr) return true;
  UdevQueue queue(udev_queue_new(context));
  return queue && udev_queue_get_udev_is_active(queue.get()) > 0;
}

}  // namespace

struct DeviceEventSource::State {
  UdevContext context;
  UdevMonitor monitor;
  int inotifyDescriptor = -1;
};

DeviceEventSource::DeviceEventSource() : m_state(std::make_unique<State>()) {
  const std::string testRoot = TestRoot();
  if (testRoot.empty()) {
    m_state->context.reset(udev_new());
    if (m_state->context && UdevSendsEvents(m_state->context.get())) {
      UdevMonitor monitor(udev_monitor_new_from_netlink(m_state->context.get(), "udev"));
      if (monitor && udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "tty", nullptr) >= 0 &&
          udev_monitor_enable_receiving(monitor.get()) >= 0) {
        const int descriptor = udev_monitor_get_fd(monitor.get());
        fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK);
        m_state->monitor = std::move(monitor);
        return;
      }
    }
  }
  const fs::path devFolder = (testRoot.empty() ? fs::path("/") : fs::path(testRoot)) / "dev";
  const int descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (descriptor < 0) return;
  if (inotify_add_watch(descriptor, devFolder.c_str(), IN_CREATE | IN_DELETE) < 0) {
    close(descriptor);
    return;
  }
  m_state->inotifyDescriptor = descriptor;
}

DeviceEventSource::~DeviceEventSource() {
  if (m_state->inotifyDescriptor >= 0) close(m_state->inotifyDescriptor);
}

int DeviceEventSource::Descriptor() const {
  if (m_state->monitor) return udev_monitor_get_fd(m_state->monitor.get());
  return m_state->inotifyDescriptor;
}

std::vector<WPARAM> DeviceEventSource::TakeEvents() {
  std::vector<WPARAM> events;
  if (m_state->monitor) {
    while (UdevDevice device{udev_monitor_receive_device(m_state->monitor.get())}) {
      const char* action = udev_device_get_action(device.get());
      const std::string what = action ? action : "";
      if (what == "add") events.push_back(DBT_DEVICEARRIVAL);
      if (what == "remove") events.push_back(DBT_DEVICEREMOVECOMPLETE);
    }
    return events;
  }
  if (m_state->inotifyDescriptor < 0) return events;
  alignas(inotify_event) std::array<char, 4096> buffer;
  for (;;) {
    const ssize_t count = read(m_state->inotifyDescriptor, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    for (ssize_t offset = 0; offset < count;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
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
