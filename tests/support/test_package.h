// Small firmware packages for tests: S-record images that the simulated
// boot loader accepts (checksums right, lines ended by CR LF), Hipot images,
// and a guard that installs them as the program's SREC_FILE resources.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/resource.h"

namespace zqtest {

// The package's header record: version 2.21.369, serial-number mask "*********".
inline const std::string kPackageHeaderLine = "S0120000021501712A2A2A2A2A2A2A2A2A0009E1\r\n";

// A main image: the header record, the empty S0 line, `dataRecords` full S3
// lines of 76 bytes, and the S7 end record.
std::string MainImage(int dataRecords);
// A boot loader image: the empty S0 line, S3 lines whose data hold
// `versionText`, the end record and the end-of-file byte 0x1A.
std::string BootLoaderImage(int dataRecords, const std::string& versionText = "Version 1.0.14");
// `digits` upper-case hexadecimal digits.
std::string HipotImage(std::size_t digits);
// What the tester's boot loader receives of an image: it without its line feeds.
std::string WithoutLineFeeds(std::string image);

// Equal byte strings; else says where they part, without printing images.
testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected);

// Installs the program's resources with these SREC_FILE images (by resource
// id) in place of the package's, until it goes out of scope.
class ScopedImages {
 public:
  explicit ScopedImages(std::map<int, std::string> images);
  ~ScopedImages();
  ScopedImages(const ScopedImages&) = delete;
  ScopedImages& operator=(const ScopedImages&) = delete;

 private:
  std::map<int, std::string> m_images;
  std::vector<platform::BinaryResource> m_binaries;
  platform::ResourceModule m_module;
  const platform::ResourceModule* m_previous;
};

}  // namespace zqtest
