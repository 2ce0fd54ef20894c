// --json: one JSON object per line on standard output, each with an "event"
// member first. Texts are converted from the wizard's Latin-1 to UTF-8; the
// library does the escaping.

#include <cmath>
#include <nlohmann/json.hpp>

#include "console/rich_text.h"
#include "console/sink.h"
#include "console/terminal.h"
#include "platform/clock.h"
#include "platform/resource.h"
#include "platform/text.h"

namespace console {
namespace {

using Json = nlohmann::ordered_json;

// The switch has no default, so a compiler that checks enumerations can point out a page added
// without a name.
const char* PageName(PageIndex page) {
  switch (page) {
    case PageIndex::Port:
      return "port";
    case PageIndex::Identification:
      return "identification";
    case PageIndex::Upgrade:
      return "upgrade";
  }
  return "";
}

// A message box type packs buttons and icon into one number, so the icon bits are masked out
// before the comparison; a yes/no box with a question icon still gives "question".
const char* IconName(platform::UINT type) {
  switch (type & platform::MB_ICONMASK) {
    case platform::MB_ICONERROR:
      return "error";
    case platform::MB_ICONQUESTION:
      return "question";
    case platform::MB_ICONWARNING:
      return "warning";
    case platform::MB_ICONINFORMATION:
      return "information";
    default:
      return "none";
  }
}

// Compares the whole value, unlike IconName, because a beep type carries no button bits. The
// platform's exclamation and warning icons share one value, which is called "exclamation" for a
// sound and "warning" for a box.
const char* SoundName(platform::UINT type) {
  switch (type) {
    case platform::MB_ICONERROR:
      return "error";
    case platform::MB_ICONEXCLAMATION:
      return "exclamation";
    case platform::MB_ICONQUESTION:
      return "question";
    case platform::MB_ICONINFORMATION:
      return "information";
    default:
      return "default";
  }
}

// Lets the reader of the output tell a reply the user gave from one that an option, a missing
// terminal, an interruption or the end of input decided.
const char* SourceName(AnswerSource source) {
  switch (source) {
    case AnswerSource::User:
      return "user";
    case AnswerSource::Option:
      return "option";
    case AnswerSource::NoTerminal:
      return "no_terminal";
    case AnswerSource::Interrupted:
      return "interrupted";
    case AnswerSource::EndOfInput:
      return "end_of_input";
  }
  return "";
}

std::string Utf8(const std::string& text) { return platform::Latin1ToUtf8(text); }

// When the last line was written (the alive rule).
platform::TimePoint& LastEmitted() {
  // Set to the current time on first use, so the first silence is measured from then and not from
  // an arbitrary zero.
  static platform::TimePoint last = platform::Now();
  return last;
}

// Every line of JSON output passes through here, which keeps the time used by Idle right. Writing
// to standard output by another way would leave that time stale and could break up the stream of
// objects.
void Emit(const Json& object) {
  // An indent of -1 keeps the object on one line, and line breaks inside texts are escaped, so one
  // line is one object. UTF-8 is written as it is; the replace handler puts U+FFFD for invalid
  // bytes, where the default handler would throw.
  WriteOut(kStandardOutput, object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n");
  LastEmitted() = platform::Now();
}

// The ordered JSON type keeps members in the order of insertion, so starting each object here is
// what puts "event" first.
Json Event(const char* name) { return Json{{"event", name}}; }

// The first line of every --json output.
void EmitStart() {
  Json event = Event("start");
  event["protocol"] = kJsonProtocolVersion;
  Emit(event);
}

// Shared by the port list, the chosen port and --list-ports, so a port has the same members in all
// three.
Json PortObject(const PortEntry& port) {
  return Json{{"number", port.number}, {"name", Utf8(port.displayName)},        {"path", Utf8(port.openPath)},
              {"usb", port.onUsb},     {"description", Utf8(port.description)}, {"preselected", port.preselected}};
}

// Turns each call of the Sink interface into at most one event: the object is built with Event or
// Text, then handed to Emit. It stores no state of its own; the time of the last line is shared by
// the whole file.
class JsonSink final : public Sink {
 public:
  // Creating the sink already writes the start line, so a second sink in one run would start the
  // output again.
  JsonSink() { EmitStart(); }
  void Notice(const std::string& text) override { Emit(Text("notice", text)); }
  void Warning(const std::string& text) override { Emit(Text("warning", text)); }
  void Title(const std::string& text) override { Emit(Text("title", text)); }
  void Page(PageIndex page) override {
    Json event = Event("page");
    event["page"] = PageName(page);
    event["index"] = static_cast<int>(page);
    Emit(event);
  }
  void Welcome(const std::string& text) override { Emit(Text("welcome", text)); }
  // Markup is removed while the text is still Latin-1; Text converts the plain result to UTF-8
  // afterwards.
  void Details(const std::string& richText) override { Emit(Text("details", RichTextToPlain(richText))); }
  void Ports(const std::vector<PortEntry>& ports) override {
    Json event = Event("ports");
    // Set to an array first, so that an empty port list is written as [] and not as null.
    event["ports"] = Json::array();
    for (const PortEntry& port : ports) event["ports"].push_back(PortObject(port));
    Emit(event);
  }
  void PortChosen(const PortEntry& port) override {
    Json event = Event("port_chosen");
    // Merges the port's members into the event itself, after "event", where Ports nests them in an
    // array.
    event.update(PortObject(port));
    Emit(event);
  }
  void Status(PageIndex page, const std::string& text) override {
    Json event = Event("status");
    event["page"] = PageName(page);
    event["text"] = Utf8(text);
    Emit(event);
  }
  void Report(const std::string& richText) override { Emit(Text("report", RichTextToPlain(richText))); }
  void Tester(const TesterFacts& tester) override {
    Json event = Event("tester");
    event["serial_number"] = Utf8(tester.serialNumber);
    event["firmware_version"] = Utf8(tester.firmwareVersion);
    event["build_date"] = Utf8(tester.buildDate);
    event["ui_version"] = Utf8(tester.uiVersion);
    event["hipot_version"] = Utf8(tester.hipotVersion);
    event["packaged_version"] = Utf8(tester.packagedVersion);
    event["version"] = VersionName(tester.version);
    event["serial_number_valid"] = tester.serialNumberValid;
    Emit(event);
  }
  void Info(const std::string& text) override { Emit(Text("info", text)); }
  void Progress(const ProgressState& progress) override {
    Json event = Event("progress");
    event["stage"] = progress.stage;
    event["position"] = progress.position;
    event["lower"] = progress.lower;
    event["upper"] = progress.upper;
    // Optional members are left out when there is nothing to tell. A speed must be above zero, but
    // zero seconds left is a real value, so only a negative one is omitted. Both are rounded to
    // whole numbers: 959.5 becomes 960.
    if (progress.bytesPerSecond > 0) event["bytes_per_second"] = std::llround(progress.bytesPerSecond);
    if (progress.secondsLeft >= 0) event["seconds_left"] = std::llround(progress.secondsLeft);
    if (progress.estimate) event["estimate"] = true;
    Emit(event);
  }
  void Log(const std::string& text) override { Emit(Text("log", text)); }
  void MessageBox(const std::string& text, const std::string& caption, platform::UINT type) override {
    Json event = Event("message_box");
    event["caption"] = Utf8(caption);
    event["text"] = Utf8(text);
    // Anything but a yes/no box is reported as "ok".
    event["buttons"] = (type & platform::MB_TYPEMASK) == platform::MB_YESNO ? "yes_no" : "ok";
    event["icon"] = IconName(type);
    Emit(event);
  }
  void Question(const std::string& text) override { Emit(Text("question", text)); }
  void Answer(bool yes, AnswerSource source) override {
    Json event = Event("answer");
    event["answer"] = yes ? "yes" : "no";
    event["by"] = SourceName(source);
    Emit(event);
  }
  void Checked(const std::string& checkBoxText) override { Emit(Text("checked", checkBoxText)); }
  void Beep(platform::UINT type) override {
    Json event = Event("beep");
    event["sound"] = SoundName(type);
    Emit(event);
  }
  void Button(const char* button) override {
    Json event = Event("button");
    event["button"] = button;
    Emit(event);
  }
  void Cancelling(bool deferred) override {
    Json event = Event("cancelling");
    event["deferred"] = deferred;
    Emit(event);
  }
  void Result(Outcome outcome, const std::string& advice, const std::string& reason) override {
    Json event = Event("result");
    // Derived from the same outcome as the name and the text, so the three members cannot
    // disagree.
    event["exit_status"] = ExitStatusOf(outcome);
    event["outcome"] = OutcomeName(outcome);
    event["text"] = Utf8(platform::LoadString(OutcomeTextId(outcome)));
    if (!reason.empty()) event["reason"] = Utf8(reason);
    if (!advice.empty()) event["advice"] = Utf8(advice);
    Emit(event);
  }
  void Idle(platform::TimePoint now) override {
    // Any event postpones the next "alive", and so does "alive" itself, since Emit renews the
    // time. During a long silence the lines therefore come at least one interval apart.
    if (now - LastEmitted() < kJsonAliveInterval) return;
    Emit(Event("alive"));
  }
  // Questions are not put to a person in this mode; the prompt methods below do nothing, which
  // keeps prompt text out of the JSON lines.
  bool CanAsk() const override { return false; }
  void Prompt(const std::string&) override {}
  void PromptDone(bool) override {}

 private:
  static Json Text(const char* name, const std::string& text) {
    Json event = Event(name);
    event["text"] = Utf8(text);
    return event;
  }
};

}  // namespace

std::unique_ptr<Sink> MakeJsonSink() { return std::make_unique<JsonSink>(); }

bool IsCancelCommand(const std::string& line) {
  // With exceptions turned off, malformed input gives a discarded value, which is not an object,
  // and so counts as no command.
  const Json command = Json::parse(line, nullptr, false);
  // The object test must come first, because value() throws on other types. A missing "command"
  // gives null, which is unequal to "cancel"; further members are ignored.
  return command.is_object() && command.value("command", Json()) == "cancel";
}

// Works without a sink: a start line, then one "port" event for each port. With no ports the start
// line is the whole output.
void PrintJsonPortList(const std::vector<PortEntry>& ports) {
  EmitStart();
  for (const PortEntry& port : ports) {
    Json event = Event("port");
    event.update(PortObject(port));
    Emit(event);
  }
}

}  // namespace console
