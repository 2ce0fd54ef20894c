/*
 * Builds the saved log's text and its suggested name from string table templates. FileText fills
 * the header, adds the reason and the log, and converts the whole through Utf8 last. Its inputs
 * must therefore still be Latin-1: text already in UTF-8 would be encoded twice.
 */
#include "pages/upgrade_log.h"

#include <cctype>

#include "platform/resource.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "res/resource_ids.h"

namespace upgrade_log {
namespace {

std::string OrUnknown(const std::string& value) {
  return value.empty() ? platform::LoadString(res::IDS_LOG_FILE_UNKNOWN) : value;
}

// strftime returns 0 when the result does not fit, and the buffer is then unspecified, so that
// case gives an empty string.
std::string Formatted(const char* format, const std::tm& local) {
  char text[32];
  return std::strftime(text, sizeof text, format, &local) > 0 ? std::string(text) : std::string();
}

}  // namespace

std::string Utf8(const std::string& text) {
  std::string kept;
  kept.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, an accented letter such as 0xE9 would compare below 0x20 and be
    // dropped without this cast.
    const auto byte = static_cast<unsigned char>(c);
    // Carriage returns go too, so "\r\n" ends up as "\n".
    if (byte < 0x20 && c != '\n' && c != '\t') continue;
    if (byte == 0x7F) continue;
    kept += c;
  }
  return platform::Latin1ToUtf8(kept);
}

std::string FileText(const Header& header, const std::string& logText) {
  std::string text =
      platform::Format(platform::LoadString(res::IDS_LOG_FILE_HEADER),
                       {OrUnknown(header.strTitle), OrUnknown(header.strDate), OrUnknown(header.strProgram),
                        OrUnknown(header.strProgramVersion), OrUnknown(header.strPackageVersion),
                        OrUnknown(header.strPortName), OrUnknown(header.strPortPath), OrUnknown(header.strSerialNumber),
                        OrUnknown(header.strFirmwareBefore), OrUnknown(header.strBuildDateBefore),
                        OrUnknown(header.strUiBefore), OrUnknown(header.strHipotBefore), OrUnknown(header.strOutcome)});
  if (!header.strReason.empty()) {
    text += platform::Format(platform::LoadString(res::IDS_LOG_FILE_REASON), {header.strReason});
  }
  text += "\n" + logText;
  if (!text.empty() && text.back() != '\n') text += '\n';
  return Utf8(text);
}

std::string DateText(const std::tm& local) { return Formatted("%Y-%m-%d %H:%M:%S", local); }

std::string SuggestedFileName(const std::string& strSerialNumber, const std::tm& local) {
  std::string serial;
  for (const char c : strSerialNumber) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') serial += c;
  }
  // The fallback is applied after the filter: "ZQ 01/2" gives "ZQ012", while "//" leaves nothing
  // and gives the unknown text.
  return platform::Format(platform::LoadString(res::IDS_LOG_FILE_NAME),
                          {OrUnknown(serial), Formatted("%Y%m%d-%H%M%S", local)});
}

}  // namespace upgrade_log
