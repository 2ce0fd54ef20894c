// The package header reader on any main image (resource 130) and boot
// loader build (resource 132): it ends, and what it reads stays within what
// a header can say (at most one nine-character mask per record).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/zq_upgrade_app.h"
#include "fuzz/fuzz_support.h"
#include "package/package_header.h"
#include "res/module.h"
#include "res/resource_ids.h"

namespace {
// ReadPackageHeader writes into the application object.
CZQUpgradeApp theApp;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::vector<std::uint8_t> bootBuild = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 24));
  const std::vector<std::uint8_t> mainImage = input.ConsumeRemainingBytes<std::uint8_t>();
  const platform::BinaryResource images[] = {
      {res::IDR_MAIN_IMAGE, res::kSrecFile, mainImage},
      {res::IDR_BOOT_BUILD, res::kSrecFile, bootBuild},
  };
  const platform::ResourceModule module{res::StringTable(), res::DialogTemplates(), images, res::IconPng()};
  const platform::ResourceModule* previous = platform::InstallResources(&module);

  theApp.m_saSerialMasks.clear();
  ReadPackageHeader();
  ZQ_FUZZ_CHECK(theApp.m_saSerialMasks.size() <= mainImage.size() / 40 + 1, "more masks than header records");
  for (const std::string& mask : theApp.m_saSerialMasks) ZQ_FUZZ_CHECK(mask.size() <= 9, mask);

  platform::InstallResources(previous);
  return 0;
}
