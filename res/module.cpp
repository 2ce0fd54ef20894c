/*
 * Bundles the program's resources into one object, built on first use.
 */
#include "res/module.h"

namespace res {

const platform::ResourceModule& Module() {
  static const platform::ResourceModule module{StringTable(), DialogTemplates(), PackageResources(), IconPng()};
  return module;
}

}  // namespace res
