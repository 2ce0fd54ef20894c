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
std::span<const std::uint8_t> IconPng();

// The whole module, as start-up installs it.
const platform::ResourceModule& Module();

}  // namespace res
