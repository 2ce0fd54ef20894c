// The fields of a record by the names they have everywhere: the database's
// columns, the CSV header and the JSON keys are the same names, in this
// order (docs/history.md).
//
// Thread safety: constant tables; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/record.h"

namespace history {

struct TextField {
  const char* name;
  const std::string& (*of)(const Record&);
  std::string& (*in)(Record&);
};
// The record's texts, the log last.
const std::vector<TextField>& TextFields();

struct NumberField {
  const char* name;
  std::optional<std::int64_t> (*of)(const Record&);
  void (*set)(Record&, std::optional<std::int64_t>);
};
const std::vector<NumberField>& NumberFields();

struct StageTextField {
  const char* name;
  std::string StageRun::*member;
};
struct StageNumberField {
  const char* name;
  std::int64_t StageRun::*member;
};
const std::vector<StageTextField>& StageTextFields();
const std::vector<StageNumberField>& StageNumberFields();

// The kinds of stage, in the order a run has them.
const std::vector<std::string>& StageKinds();

}  // namespace history
