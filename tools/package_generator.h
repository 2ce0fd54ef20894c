// The demonstration firmware package: five images that have the form of a
// real package (header records, S3 data records, the boot loader's trailing
// end-of-file byte, the boot loader build, two Hipot images) and deterministic
// contents, so that every build embeds the same bytes.
#pragma once

#include <string>
#include <vector>

namespace tools {

struct PackageFile {
  int id;                // the resource number
  std::string fileName;  // the file's name in a firmware folder
  std::string content;
};

// The five images in resource order.
std::vector<PackageFile> GenerateDemonstrationPackage();

}  // namespace tools
