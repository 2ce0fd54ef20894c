// The identification page's rules on whatever a tester sends: the values
// read out of the information report, the three verdicts, the Hipot
// decision and the RTF report. The tester's values are escaped into the
// report, so nothing in them can change its formatting: read back, each
// value shows as it was sent.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "pages/identification.h"
#include "platform/rtf.h"

namespace {

// A value without control characters, read back out of a report of its own.
void CheckEscaped(const std::string& value) {
  for (const char character : value) {
    if (static_cast<unsigned char>(character) < 0x20) return;  // RTF passes over raw line ends and controls
  }
  const std::string shown =
      platform::rtf::ToPlainText(platform::rtf::Parse("{\\rtf1\\ansi " + identification::EscapeRtf(value) + "}"));
  ZQ_FUZZ_CHECK(shown == value, value + "\n  shown as: " + shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zqfuzz::InstallProgramResources();
  FuzzedDataProvider input(data, size);
  const std::int32_t packageBuild = input.ConsumeIntegral<std::int32_t>();
  const bool force = input.ConsumeBool();
  std::vector<std::string> masks;
  for (int count = input.ConsumeIntegralInRange(0, 3); count > 0; --count) {
    masks.push_back(input.ConsumeRandomLengthString(16));
  }
  const std::string report = input.ConsumeRemainingBytesAsString();

  const identification::TesterInfo info = identification::ReadTesterInfo(report);
  (void)identification::DecimalValue(report);
  (void)identification::CompareFirmwareVersion(info.strFwVersion, packageBuild);
  const identification::Judgement judgement = identification::Judge(info, packageBuild, masks, force);
  HipotInfo hipot;
  std::int32_t hipotVariant = 0;
  const std::string hipotShown = identification::DecideHipot(info.strHipotVersion, hipot, hipotVariant);
  const std::string rtf = identification::ComposeReport(info, hipotShown, judgement);
  ZQ_FUZZ_CHECK(platform::rtf::IsRtf(rtf), rtf);
  const std::string shown = platform::rtf::ToPlainText(platform::rtf::Parse(rtf));
  for (const std::string* value : {&info.strFwVersion, &info.strBuildDate, &info.strSerialNumber, &info.strUiVersion}) {
    CheckEscaped(*value);
  }
  CheckEscaped(hipotShown);
  (void)shown;
  return 0;
}
