/*
 * Turns one line of a child process's output into a ChildEvent without keeping any state between
 * lines. ParseChildLine parses the line, picks the kind from its "event" member and copies the
 * members that kind uses through three lookup helpers. The helpers replace a missing or wrongly
 * typed member with a fallback, so an incomplete event still yields a usable value.
 */
#include "station/child_events.h"

#include <nlohmann/json.hpp>

namespace station {
namespace {

using Json = nlohmann::json;

std::string Text(const Json& event, const char* key) {
  const auto found = event.find(key);
  return found != event.end() && found->is_string() ? found->get<std::string>() : std::string();
}

template <class T>
T Number(const Json& event, const char* key, T otherwise) {
  // T follows the type of the fallback, so 0 reads an int and 0.0 a double. A numeric string such
  // as "5" is not a number and gives the fallback.
  const auto found = event.find(key);
  return found != event.end() && found->is_number() ? found->get<T>() : otherwise;
}

bool Flag(const Json& event, const char* key) {
  const auto found = event.find(key);
  return found != event.end() && found->is_boolean() && found->get<bool>();
}

}  // namespace

ChildEvent ParseChildLine(std::string_view line) {
  ChildEvent event;
  // With exceptions off, malformed text gives a discarded value, which fails is_object() just as a
  // valid array or bare number does.
  const Json object = Json::parse(line, nullptr, false);
  if (!object.is_object()) {
    event.kind = ChildEvent::Kind::NotJson;
    event.text = std::string(line);
    return event;
  }
  const std::string name = Text(object, "event");
  // Read before the kind is known: status, log and result rely on it, and an unrecognised event
  // keeps it with kind Other.
  event.text = Text(object, "text");
  if (name == "start") {
    event.kind = ChildEvent::Kind::Start;
    event.protocol = Number(object, "protocol", 0);
  } else if (name == "port_chosen") {
    event.kind = ChildEvent::Kind::PortChosen;
    // Replaces the text read above, even with an empty string when "name" is absent.
    event.text = Text(object, "name");
  } else if (name == "status") {
    event.kind = ChildEvent::Kind::Status;
  } else if (name == "tester") {
    event.kind = ChildEvent::Kind::Tester;
    event.serialNumber = Text(object, "serial_number");
    event.firmwareVersion = Text(object, "firmware_version");
    event.packagedVersion = Text(object, "packaged_version");
    event.version = Text(object, "version");
  } else if (name == "progress") {
    event.kind = ChildEvent::Kind::Progress;
    event.stage = Number(object, "stage", 0);
    event.position = Number(object, "position", 0);
    event.lower = Number(object, "lower", 0);
    event.upper = Number(object, "upper", 0);
    event.bytesPerSecond = Number(object, "bytes_per_second", 0.0);
    // A missing estimate must stay negative, since 0 would read as no time left.
    event.secondsLeft = Number(object, "seconds_left", -1.0);
    event.estimate = Flag(object, "estimate");
  } else if (name == "log") {
    event.kind = ChildEvent::Kind::Log;
  } else if (name == "cancelling") {
    event.kind = ChildEvent::Kind::Cancelling;
  } else if (name == "result") {
    event.kind = ChildEvent::Kind::Result;
    event.outcome = Text(object, "outcome");
    event.exitStatus = Number(object, "exit_status", -1);
  } else if (name == "alive") {
    event.kind = ChildEvent::Kind::Alive;
  }
  return event;
}

}  // namespace station
