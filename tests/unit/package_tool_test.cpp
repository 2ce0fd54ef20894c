// zq-package-tool, as the build runs it: the checker that stops the build on
// a malformed image, and the generator of the demonstration package.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/resource.h"
#include "res/module.h"
#include "res/resource_ids.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/package_process.h"

namespace {

using zqtest::RunProgram;

// Runs zq-package-tool as a child process and judges it by its exit status and the text it leaves
// on standard error. One table of image texts, built from the record lines below and from S3(),
// feeds two tests: the first expects the checker's verdict on each image, the second compares that
// verdict with srec_cat's where srecord is installed. The generator is run into temporary folders,
// and its files are compared between two runs, measured, passed back to the checker and, for a
// demonstration build, compared with the embedded resources.
constexpr const char* kTool = "zq-package-tool";
constexpr const char* kHeaderLine = "S0120000021501712A2A2A2A2A2A2A2A2A0009E1\r\n";
constexpr const char* kEmptyHeaderLine = "S0030000FC\r\n";
constexpr const char* kDataLine = "S30D000100000102030405060708CD\r\n";
constexpr const char* kEndLine = "S70500010000F9\r\n";

// Without ZQ_TEST_DATA the path is relative, so the samples are then found only when the test runs
// from the folder that holds tests/data.
std::string TestData(const std::string& name) {
  const char* folder = std::getenv("ZQ_TEST_DATA");
  return std::string(folder ? folder : "tests/data") + "/package/" + name;
}

// This test compares the whole of standard error, line end included, so extra output or another
// wording fails it. The table test further down looks only for a part of the message.
TEST(PackageCheckerTest, CorruptChecksumFailsNamingResourceLineAndFault) {
  const std::string sample = TestData("corrupt_checksum_130.srec");
  const zqtest::ProgramResult result = RunProgram(zqtest::BuildProgram(kTool), {"check", "130", sample});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "zq-package-tool: resource 130 (" + sample +
                            "), line 4: checksum 0C is wrong, the record's bytes give 0D\n");
}

struct CheckerCase {
  int id;
  std::string content;
  std::string fault;  // empty: well formed
};

// One S3 record with its line end.
std::string S3(std::uint32_t address, std::vector<std::uint8_t> data) {
  // The digits are upper case because the checker refuses lower-case ones in a record.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // The count covers the four address bytes, the data and the checksum, hence the 5: eight data
  // bytes give 0D. It is a single byte, so the data may be at most 250 bytes long.
  std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(data.size() + 5),
                                     static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
                                     static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
  bytes.insert(bytes.end(), data.begin(), data.end());
  // The checksum is the complement of the low byte of the sum over count, address and data. For
  // the bytes of kDataLine the sum is 0D + 01 + 24 = 32 in hexadecimal, and its complement is CD.
  unsigned sum = 0;
  for (const std::uint8_t byte : bytes) sum += byte;
  bytes.push_back(static_cast<std::uint8_t>(~sum));
  std::string record = "S3";
  for (const std::uint8_t byte : bytes) record += {kDigits[byte >> 4], kDigits[byte & 0x0F]};
  return record + "\r\n";
}

// Images of every resource kind, well formed and with each fault the checker
// names.
std::vector<CheckerCase> CheckerCases() {
  const std::string mainImage = std::string(kHeaderLine) + kEmptyHeaderLine + kDataLine + kEndLine;
  const std::string bootImage = std::string(kEmptyHeaderLine) + kDataLine + kEndLine + '\x1A';
  // Line numbers in the faults count from 1 and include the header lines. In the overlap cases
  // kDataLine fills 00010000-00010007, so six bytes at 00010004 clash in 00010004-00010007, and
  // five bytes at FFFC reach just 00010000. Records that merely touch, at 00010008 and at
  // FFF8-FFFF, are well formed even out of address order. Five bytes at FFFFFFFC would need one
  // address more than 32 bits can hold.
  return {
      {130, mainImage, ""},
      {131, bootImage, ""},
      {132, "14", ""},
      {134, "0123456789ABCDEF", ""},
      {130, std::string(kHeaderLine) + "S0030000FC\n" + kDataLine + kEndLine,
       "line 2: the line ends in a bare line feed"},
      {130, std::string(kHeaderLine) + "S30D000100000102030405060708cd\r\n" + kEndLine,
       "line 2: column 29: 'c' is not an upper-case hexadecimal digit"},
      {130, std::string(kHeaderLine) + "S30E000100000102030405060708CD\r\n" + kEndLine,
       "line 2: byte count 0E says 14 bytes follow, the line holds 13"},
      {130, std::string(kEmptyHeaderLine) + kDataLine + kEndLine,
       "line 1: the first line is not the package header record"},
      {130, std::string(kHeaderLine) + "S0120000021501712A2A2A2A2A2A2A2A2A0009\r\n" + kDataLine + kEndLine,
       "line 2: byte count 12 says 18 bytes follow, the line holds 17"},
      {130, std::string(kHeaderLine) + kDataLine, "line 2: no S7 end record"},
      {130, std::string(kHeaderLine) + kDataLine + "S70500010000F9", "line 3: the last line has no CR LF line end"},
      {130, mainImage + '\x1A', "line 5: end-of-file byte 0x1A after the last line"},
      {130, std::string(kHeaderLine) + kDataLine + kEmptyHeaderLine + kEndLine,
       "line 3: S0 record after the data records"},
      {131, std::string(kEmptyHeaderLine) + kDataLine + kEndLine, "line 3: the end-of-file byte 0x1A is missing"},
      {131, std::string(kEmptyHeaderLine) + "S1070001000102F4\r\n" + kEndLine + '\x1A',
       "line 2: record type S1 does not belong in a package image"},
      {132, "14\r\n", "line 1: column 3: a line end"},
      {132, "1x", "line 1: column 2: 'x' is not a decimal digit"},
      {132, "", "line 1: the boot loader build is empty"},
      {134, "ABC", "line 1: odd number of hexadecimal digits (3)"},
      {134, "ABcd", "line 1: column 3: 'c' is a lower-case digit"},
      {136, "ABCD\r\n", "line 1: column 5: a line end"},
      {136, "AB CD", "line 1: column 3: ' ' is not a hexadecimal digit"},
      // Two records for the same addresses: with other bytes, with the same
      // bytes, in part, from below, and data beyond the 32-bit address space.
      {130, std::string(kHeaderLine) + kDataLine + S3(0x10000, {1, 2, 3, 4, 5, 6, 7, 9}) + kEndLine,
       "line 3: addresses 00010000-00010007 are given again (line 2 gave them)"},
      {130, std::string(kHeaderLine) + kDataLine + kDataLine + kEndLine,
       "line 3: addresses 00010000-00010007 are given again"},
      {130, std::string(kHeaderLine) + kDataLine + S3(0x10004, {9, 9, 9, 9, 9, 9}) + kEndLine,
       "line 3: addresses 00010004-00010007 are given again"},
      {131, std::string(kEmptyHeaderLine) + kDataLine + S3(0xFFFC, {9, 9, 9, 9, 9}) + kEndLine + '\x1A',
       "line 3: addresses 00010000-00010000 are given again"},
      {131,
       std::string(kEmptyHeaderLine) + kDataLine + S3(0x10008, {9}) + S3(0xFFF8, {9, 9, 9, 9, 9, 9, 9, 9}) + kEndLine +
           '\x1A',
       ""},
      {130, std::string(kHeaderLine) + kDataLine + S3(0xFFFFFFFC, {1, 2, 3, 4, 5}) + kEndLine,
       "line 3: the data runs past address FFFFFFFF"},
  };
}

// The other resources are plain digit texts without records, so they are kept out of the
// comparison with srec_cat.
bool IsRecordImage(int id) { return id == 130 || id == 131; }

TEST(PackageCheckerTest, ImagesOfEachResourceKind) {
  zqtest::TempDir folder;
  // The cases share one path, which is also the path the checker must quote in its message.
  const std::string path = folder.File("image");
  for (const auto& c : CheckerCases()) {
    SCOPED_TRACE(std::to_string(c.id) + ": " + (c.fault.empty() ? "well formed" : c.fault));
    zqtest::WriteFile(path, c.content);
    // A tool that cannot be started or is killed by a signal gives exit code -1, which fails both
    // branches below.
    const zqtest::ProgramResult result = RunProgram(zqtest::BuildProgram(kTool), {"check", std::to_string(c.id), path});
    if (c.fault.empty()) {
      EXPECT_EQ(result.exitCode, 0);
      // A pass must also be silent: a warning on standard error fails the case.
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_EQ(result.exitCode, 1);
      // The fault may be just the beginning of the checker's text, since it is searched for and
      // not compared whole. The resource number and path in front of it tie the message to this
      // case.
      EXPECT_NE(result.err.find("resource " + std::to_string(c.id) + " (" + path + "), " + c.fault), std::string::npos)
          << result.err;
    }
  }
}

TEST(PackageGeneratorTest, SameBytesOnEveryRunWithTheFormOfARealPackage) {
  zqtest::TempDir first;
  zqtest::TempDir second;
  // The generator must have succeeded before its files are read, so a failure here ends the test.
  ASSERT_EQ(RunProgram(zqtest::BuildProgram(kTool), {"generate", first.path().string()}).exitCode, 0);
  ASSERT_EQ(RunProgram(zqtest::BuildProgram(kTool), {"generate", second.path().string()}).exitCode, 0);
  for (const char* name : {"130.srec", "131.srec", "132.txt", "134.hex", "136.hex"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(zqtest::ReadFile(first.File(name)), zqtest::ReadFile(second.File(name)));
  }

  const std::string mainImage = zqtest::ReadFile(first.File("130.srec"));
  // S351 opens a data record with count 0x51, which is 81: four address bytes, 76 data bytes and
  // the checksum.
  EXPECT_TRUE(mainImage.starts_with(std::string(kHeaderLine) + kEmptyHeaderLine + "S351"));
  EXPECT_GT(mainImage.size(), 1'400'000u);
  EXPECT_LT(mainImage.size(), 1'600'000u);
  const std::string bootImage = zqtest::ReadFile(first.File("131.srec"));
  EXPECT_TRUE(bootImage.starts_with(std::string(kEmptyHeaderLine) + "S351"));
  EXPECT_TRUE(bootImage.ends_with("\r\n\x1A"));
  EXPECT_GT(bootImage.size(), 40'000u);
  EXPECT_LT(bootImage.size(), 60'000u);
  EXPECT_EQ(zqtest::ReadFile(first.File("132.txt")), "14");
  // Sizes are in characters, two to a byte: 63664 digits stand for 31832 bytes, and the 96896
  // below for 48448.
  EXPECT_EQ(zqtest::ReadFile(first.File("134.hex")).size(), 63664u);
  EXPECT_EQ(zqtest::ReadFile(first.File("136.hex")).size(), 96896u);

  // The data bytes of the first record differ from one another.
  const std::string firstRecord = mainImage.substr(mainImage.find("S351") + 12, 2 * 76);
  std::set<std::string> distinctBytes;
  // Skipping 12 characters passes the type, the count and the eight address digits. The 152 digits
  // that remain are read in steps of two, so the set holds byte values and cannot exceed 76
  // entries.
  for (std::size_t i = 0; i < firstRecord.size(); i += 2) distinctBytes.insert(firstRecord.substr(i, 2));
  EXPECT_GT(distinctBytes.size(), 40u);

  // Every image passes the checker, and the build embedded exactly these.
  for (const auto& [id, name] :
       {std::pair{130, "130.srec"}, {131, "131.srec"}, {132, "132.txt"}, {134, "134.hex"}, {136, "136.hex"}}) {
    SCOPED_TRACE(name);
    const zqtest::ProgramResult check =
        RunProgram(zqtest::BuildProgram(kTool), {"check", std::to_string(id), first.File(name)});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    // In a build with another package the embedded images differ from the generated ones, so only
    // the checker's verdict counts there.
    if (!res::PackageIsDemonstration()) continue;
    const auto embedded = platform::FindResource(id, res::kSrecFile);
    // The resource is dereferenced next, so a missing one must end the test here.
    ASSERT_TRUE(embedded);
    EXPECT_EQ(std::string(embedded->begin(), embedded->end()), zqtest::ReadFile(first.File(name)));
  }
}

// Debian's srecord reads the same images: whatever it refuses, the checker
// refuses too, and the generated package passes both.
TEST(PackageCheckerTest, AtLeastAsStrictAsSrecord) {
  // Full paths are needed because RunProgram starts the program with posix_spawn, which does not
  // search PATH.
  const std::string srecCat = "/usr/bin/srec_cat";
  const std::string srecInfo = "/usr/bin/srec_info";
  if (access(srecCat.c_str(), X_OK) != 0 || access(srecInfo.c_str(), X_OK) != 0) {
    // Both programs are needed, srec_info for the generated package at the end, so the test is
    // skipped if either is absent.
    GTEST_SKIP() << "srecord is not installed (scripts/bootstrap.sh installs it)";
  }
  zqtest::TempDir folder;
  const std::string path = folder.File("image.srec");
  int refusedBySrecord = 0;
  for (const auto& c : CheckerCases()) {
    if (!IsRecordImage(c.id)) continue;
    SCOPED_TRACE(std::to_string(c.id) + ": " + (c.fault.empty() ? "well formed" : c.fault));
    zqtest::WriteFile(path, c.content);
    // Only the reading matters, so the converted output is thrown away.
    const zqtest::ProgramResult srecord = RunProgram(srecCat, {path, "-o", "/dev/null"});
    // An exit code of -1 means that srec_cat did not start or did not end normally. That must not
    // be counted as a refusal.
    ASSERT_GE(srecord.exitCode, 0);
    // The comparison runs one way: the checker may refuse images that srecord accepts, but not the
    // reverse.
    if (srecord.exitCode == 0) continue;
    ++refusedBySrecord;
    EXPECT_FALSE(c.fault.empty()) << "srec_cat refuses a case the checker passes: " << srecord.err;
    // The checker's own exit code must be exactly 1, so a crash, reported as -1, does not pass for
    // a refusal.
    EXPECT_EQ(RunProgram(zqtest::BuildProgram(kTool), {"check", std::to_string(c.id), path}).exitCode, 1);
  }
  // srecord itself refuses some of them (different bytes for one address, a
  // bad checksum, a wrong byte count), so the comparison means something.
  EXPECT_GE(refusedBySrecord, 3);

  zqtest::TempDir package;
  ASSERT_EQ(RunProgram(zqtest::BuildProgram(kTool), {"generate", package.path().string()}).exitCode, 0);
  for (const auto& [id, name] : {std::pair{130, "130.srec"}, {131, "131.srec"}}) {
    SCOPED_TRACE(name);
    const std::string image = package.File(name);
    EXPECT_EQ(RunProgram(zqtest::BuildProgram(kTool), {"check", std::to_string(id), image}).exitCode, 0);
    const zqtest::ProgramResult copy = RunProgram(srecCat, {image, "-o", "/dev/null"});
    EXPECT_EQ(copy.exitCode, 0) << copy.err;
    const zqtest::ProgramResult info = RunProgram(srecInfo, {image});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    // A zero exit code alone does not show how the file was read, so the format srec_info reports
    // is checked too.
    EXPECT_NE(info.out.find("Format: Motorola S-Record"), std::string::npos) << info.out;
  }
}

}  // namespace
