#include "history/fields.h"

namespace history {

#define ZQ_TEXT_FIELD(name, path)                                       \
  TextField {                                                           \
    name, [](const Record& r) -> const std::string& { return r.path; }, \
        [](Record& r) -> std::string& { return r.path; }                \
  }

const std::vector<TextField>& TextFields() {
  static const std::vector<TextField> fields = {
      ZQ_TEXT_FIELD("run_id", runId),
      ZQ_TEXT_FIELD("started_at", startedAt),
      ZQ_TEXT_FIELD("ended_at", endedAt),
      ZQ_TEXT_FIELD("computer", computer),
      ZQ_TEXT_FIELD("user_name", user),
      ZQ_TEXT_FIELD("program_version", programVersion),
      ZQ_TEXT_FIELD("package_version", packageVersion),
      ZQ_TEXT_FIELD("port_path", portPath),
      ZQ_TEXT_FIELD("port_description", portDescription),
      ZQ_TEXT_FIELD("usb_id", usbId),
      ZQ_TEXT_FIELD("usb_serial", usbSerial),
      ZQ_TEXT_FIELD("tester_serial", testerSerial),
      ZQ_TEXT_FIELD("before_firmware", before.firmware),
      ZQ_TEXT_FIELD("before_build_date", before.buildDate),
      ZQ_TEXT_FIELD("before_ui", before.ui),
      ZQ_TEXT_FIELD("before_hipot", before.hipot),
      ZQ_TEXT_FIELD("before_boot_build", beforeBootBuild),
      ZQ_TEXT_FIELD("after_firmware", after.firmware),
      ZQ_TEXT_FIELD("after_build_date", after.buildDate),
      ZQ_TEXT_FIELD("after_ui", after.ui),
      ZQ_TEXT_FIELD("after_hipot", after.hipot),
      ZQ_TEXT_FIELD("after_serial", after.serial),
      ZQ_TEXT_FIELD("outcome", outcome),
      ZQ_TEXT_FIELD("process_start", processStart),
      ZQ_TEXT_FIELD("log", log),
  };
  return fields;
}

#undef ZQ_TEXT_FIELD

const std::vector<NumberField>& NumberFields() {
  static const std::vector<NumberField> fields = {
      {"exit_status",
       [](const Record& r) { return r.exitStatus ? std::optional<std::int64_t>(*r.exitStatus) : std::nullopt; },
       [](Record& r, std::optional<std::int64_t> v) {
         r.exitStatus = v ? std::optional<int>(static_cast<int>(*v)) : std::nullopt;
       }},
      {"log_bytes", [](const Record& r) { return std::optional<std::int64_t>(r.logBytes); },
       [](Record& r, std::optional<std::int64_t> v) { r.logBytes = v.value_or(0); }},
      {"process_id", [](const Record& r) { return std::optional<std::int64_t>(r.processId); },
       [](Record& r, std::optional<std::int64_t> v) { r.processId = v.value_or(0); }},
  };
  return fields;
}

const std::vector<StageTextField>& StageTextFields() {
  static const std::vector<StageTextField> fields = {
      {"kind", &StageRun::kind},
      {"image_sha256", &StageRun::imageSha256},
      {"started_at", &StageRun::startedAt},
      {"result", &StageRun::result},
  };
  return fields;
}

const std::vector<StageNumberField>& StageNumberFields() {
  static const std::vector<StageNumberField> fields = {
      {"resource", &StageRun::resource},
      {"image_bytes", &StageRun::imageBytes},
      {"bytes_sent", &StageRun::bytesSent},
      {"duration_ms", &StageRun::durationMs},
  };
  return fields;
}

const std::vector<std::string>& StageKinds() {
  static const std::vector<std::string> kinds = {kStageHipot, kStageBootLoader, kStageMain};
  return kinds;
}

}  // namespace history
