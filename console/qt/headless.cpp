#include <QString>
#include <QtGlobal>
#include <cstdlib>

#include "console/headless.h"
#include "console/terminal.h"
#include "platform/text.h"

namespace console {
namespace {

// The toolkit's own warnings (a missing runtime folder, an offscreen
// platform's limits) would be mixed into the wizard's output; only what
// ends the program is let through.
void QuietToolkitMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    WriteOut(kStandardError, platform::Latin1ToUtf8(message.toStdString()) + "\n");
  }
}

}  // namespace

bool DisplayAlwaysAvailable() { return false; }

bool RunsOnWindows() { return false; }

void PrepareHeadlessToolkit() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qInstallMessageHandler(QuietToolkitMessages);
}

}  // namespace console
