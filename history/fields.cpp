/*
 * Ties field names to the places in a Record or StageRun where the values live, so that code can
 * loop over tables instead of naming members. Entries for a record's texts hold two functions that
 * return references, entries for its numbers a getter and a setter, and entries for a stage a
 * plain member pointer. Two helper templates make the text entries from member pointers. Each
 * table is built at the first call of its function and stays constant from then on.
 */
#include "history/fields.h"

namespace history {

namespace {

// The member is a template argument, not a captured value: the lambdas then capture nothing and
// convert to the plain function pointers that TextField holds. The references they return point
// into the record passed in and last no longer than it does.
template <std::string Record::*member>
TextField Field(const char* name) {
  return {name, [](const Record& record) -> const std::string& { return record.*member; },
          [](Record& record) -> std::string& { return record.*member; }};
}

// Goes through two member pointers, first to the report and then to its text: before and ui
// together give record.before.ui.
template <TesterReport Record::*report, std::string TesterReport::*member>
TextField ReportField(const char* name) {
  return {name, [](const Record& record) -> const std::string& { return (record.*report).*member; },
          [](Record& record) -> std::string& { return (record.*report).*member; }};
}

}  // namespace

const std::vector<TextField>& TextFields() {
  // A record's id, its stages and before.serial have no entry here; the recorder moves that serial
  // number to testerSerial, which has one.
  static const std::vector<TextField> fields = {
      Field<&Record::runId>("run_id"),
      Field<&Record::startedAt>("started_at"),
      Field<&Record::endedAt>("ended_at"),
      Field<&Record::computer>("computer"),
      Field<&Record::user>("user_name"),
      Field<&Record::programVersion>("program_version"),
      Field<&Record::packageVersion>("package_version"),
      Field<&Record::portPath>("port_path"),
      Field<&Record::portDescription>("port_description"),
      Field<&Record::usbId>("usb_id"),
      Field<&Record::usbSerial>("usb_serial"),
      Field<&Record::testerSerial>("tester_serial"),
      ReportField<&Record::before, &TesterReport::firmware>("before_firmware"),
      ReportField<&Record::before, &TesterReport::buildDate>("before_build_date"),
      ReportField<&Record::before, &TesterReport::ui>("before_ui"),
      ReportField<&Record::before, &TesterReport::hipot>("before_hipot"),
      Field<&Record::beforeBootBuild>("before_boot_build"),
      ReportField<&Record::after, &TesterReport::firmware>("after_firmware"),
      ReportField<&Record::after, &TesterReport::buildDate>("after_build_date"),
      ReportField<&Record::after, &TesterReport::ui>("after_ui"),
      ReportField<&Record::after, &TesterReport::hipot>("after_hipot"),
      ReportField<&Record::after, &TesterReport::serial>("after_serial"),
      Field<&Record::outcome>("outcome"),
      Field<&Record::processStart>("process_start"),
      Field<&Record::log>("log"),
  };
  return fields;
}

const std::vector<NumberField>& NumberFields() {
  static const std::vector<NumberField> fields = {
      {"exit_status",
       [](const Record& r) { return r.exitStatus ? std::optional<std::int64_t>(*r.exitStatus) : std::nullopt; },
       [](Record& r, std::optional<std::int64_t> v) {
         // The exit status can be absent, and 0 is a real status, so nullopt has to stay nullopt.
         // The setters of the two other numbers turn it into 0.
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
