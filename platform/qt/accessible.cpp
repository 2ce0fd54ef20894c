// What assistive technology (a screen reader, through AT-SPI) is told of the
// wizard's windows beyond what the toolkit's widgets say of themselves.
//
// A page is a plain widget, which the toolkit reports as a nameless
// "filler": a screen reader then reads the controls without saying which
// page they are on. Pages are marked and reported as panels (and the line
// above the sheet's buttons as a separator); their names come from their
// templates (wizard.cpp), as do the names of the controls that no label
// names.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

#include "platform/qt/native.h"

namespace platform {
namespace {

constexpr const char* kPageProperty = "zqWizardPage";
constexpr const char* kSeparatorProperty = "zqSeparator";

QAccessibleInterface* MarkedInterface(const QString&, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (object->property(kPageProperty).toBool()) return new QAccessibleWidget(widget, QAccessible::Pane);
  if (object->property(kSeparatorProperty).toBool()) return new QAccessibleWidget(widget, QAccessible::Separator);
  return nullptr;
}

}  // namespace

void MarkAsPage(QWidget& page) { page.setProperty(kPageProperty, true); }
void MarkAsSeparator(QWidget& line) { line.setProperty(kSeparatorProperty, true); }

void InstallAccessibleRoles() {
  static const bool installed = [] {
    QAccessible::installFactory(MarkedInterface);
    return true;
  }();
  (void)installed;
}

}  // namespace platform
