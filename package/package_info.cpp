/*
 * Prints a summary of the embedded firmware package to the given stream: version, serial masks and
 * boot loader build, then the size and SHA-256 of each image. The header values travel through the
 * application object, while the images are looked up and hashed directly.
 */
#include "package/package_info.h"

#include <array>

#include "app/zq_upgrade_app.h"
#include "package/package_header.h"
#include "package/sha256.h"
#include "platform/resource.h"
#include "platform/ui.h"
#include "res/resource_ids.h"

namespace {
constexpr std::array kPackageImages = {res::IDR_MAIN_IMAGE, res::IDR_BOOT_IMAGE, res::IDR_BOOT_BUILD,
                                       res::IDR_HIPOT_VARIANT1, res::IDR_HIPOT_OTHER};
}

void PrintPackageInfo(std::ostream& out) {
  using platform::Format;
  using platform::LoadString;

  // Has to run before the fields are printed. It appends to the mask list, so each mask is printed
  // once only if the list was empty before.
  ReadPackageHeader();
  const CZQUpgradeApp& app = App();
  out << Format(LoadString(res::IDS_INFO_VERSION), {app.m_nPkgMajor, app.m_nPkgMinor, app.m_nPkgBuild}) << '\n';
  if (app.m_saSerialMasks.empty()) out << LoadString(res::IDS_INFO_NO_MASKS) << '\n';
  for (const std::string& mask : app.m_saSerialMasks) out << Format(LoadString(res::IDS_INFO_MASK), {mask}) << '\n';
  out << Format(LoadString(res::IDS_INFO_BOOT_BUILD), {app.m_nPkgBootBuild}) << '\n';

  for (const int id : kPackageImages) {
    if (const auto image = platform::FindResource(id, res::kSrecFile)) {
      const std::string digest = package::ToHex(package::Sha256(*image));
      out << Format(LoadString(res::IDS_INFO_RESOURCE), {id, image->size(), digest}) << '\n';
    } else {
      // An absent image gets its own line and the loop goes on to the next.
      out << Format(LoadString(res::IDS_INFO_MISSING), {id}) << '\n';
    }
  }
}
