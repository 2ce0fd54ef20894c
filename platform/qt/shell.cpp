// The desktop's link handler, started as a detached process: no shell parses
// the address, and no child is left for the program to reap.
#include <QProcess>
#include <QStringList>

#include "platform/qt/native.h"
#include "platform/shell.h"

namespace platform {

bool LaunchDesktopHandler(const std::string& address) {
  return QProcess::startDetached(QStringLiteral("xdg-open"), QStringList{ToQt(address)});
}

}  // namespace platform
