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
// The firmware package images (type "SREC_FILE"), linked into the executable.
std::span<const BinaryResource> PackageResources();
std::span<const std::uint8_t> IconPng();

// The whole module, as start-up installs it.
const platform::ResourceModule& Module();

}  // namespace res
