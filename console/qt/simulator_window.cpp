#include "console/simulator_window.h"

#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "console/simulator.h"
#include "platform/resource.h"
#include "res/resource_ids.h"

namespace console {
namespace {
QString Text(int id) { return QString::fromLatin1(platform::LoadString(id).c_str()); }
// Keeps the window off the screen's edge.
constexpr int kScreenMargin = 16;

// A window of its own (a dialog to assistive technology, not a nameless
// filler) that is never lost: closing it, by its close button or Escape,
// minimises it, so that the tester's power and cable stay at hand while the
// wizard runs.
class PanelWindow : public QDialog {
 public:
  PanelWindow() : QDialog(nullptr, Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    showMinimized();
  }
  void reject() override { showMinimized(); }
};
}  // namespace

struct SimulatorWindow::Impl {
  PanelWindow window;
  bool cableConnected = true;
};

SimulatorWindow::SimulatorWindow(BuiltInSimulator& simulator) : m_impl(std::make_unique<Impl>()) {
  QWidget& window = m_impl->window;
  window.setWindowTitle(Text(res::IDS_SIMWND_TITLE));
  auto* layout = new QVBoxLayout(&window);
  auto* power = new QPushButton(Text(res::IDS_SIMWND_POWER), &window);
  auto* cable = new QPushButton(Text(res::IDS_SIMWND_UNPLUG), &window);
  auto* bell = new QPushButton(Text(res::IDS_SIMWND_BELL), &window);
  for (QPushButton* button : {power, cable, bell}) {
    button->setAutoDefault(false);
    layout->addWidget(button);
  }
  Impl* impl = m_impl.get();
  QObject::connect(power, &QPushButton::clicked, [&simulator] { simulator.PowerCycle(); });
  QObject::connect(cable, &QPushButton::clicked, [&simulator, impl, cable] {
    impl->cableConnected = !impl->cableConnected;
    simulator.SetCableConnected(impl->cableConnected);
    cable->setText(Text(impl->cableConnected ? res::IDS_SIMWND_UNPLUG : res::IDS_SIMWND_PLUG));
  });
  QObject::connect(bell, &QPushButton::clicked, [&simulator] { simulator.RingBellOnNextRecord(); });
  window.adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect available = screen->availableGeometry();
    window.move(available.right() - window.width() - kScreenMargin, available.top() + kScreenMargin);
  }
  window.show();
}

SimulatorWindow::~SimulatorWindow() = default;

}  // namespace console
