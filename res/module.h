// The program's resource module: everything res/ compiles or links in.
#pragma once

#include <span>

#include "platform/resource.h"

namespace res {

using platform::BinaryResource;
using platform::ControlTemplate;
using platform::DialogTemplate;
using platform::StringResource;

std::span<const StringResource> StringTable();
std::span<const DialogTemplate> DialogTemplates();
// The firmware package images (type "SREC_FILE"), linked into the executable
// (res/CMakeLists.txt).
std::span<const BinaryResource> PackageResources();
// True when the images are the generated demonstration package, false when
// the build took them from a firmware folder (ZQ_FIRMWARE_DIR).
bool PackageIsDemonstration();
// Icon 128: the 32x32 PNG the windows and the desktop show (icon.cpp).
std::span<const std::uint8_t> IconPng();
// Icon 128 at every size the Windows program's icon holds (16, 24, 32, 48
// and 256 pixels, smallest first), each a PNG; the 32 is IconPng()
// (icon_sizes.cpp, written by packaging/icons/make-icons.sh).
struct IconImage {
  int size;  // width and height in pixels
  std::span<const std::uint8_t> png;
};
std::span<const IconImage> IconImages();

// The whole module, as start-up installs it.
const platform::ResourceModule& Module();

}  // namespace res
