#include "console/simulator_window.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include "console/simulator.h"
#include "platform/resource.h"
#include "res/resource_ids.h"

namespace console {
namespace {
QString Text(int id) { return QString::fromLatin1(platform::LoadString(id).c_str()); }
// Keeps the window off the screen's edge.
constexpr int kScreenMargin = 16;
}  // namespace

struct SimulatorWindow::Impl {
  QWidget window;
  bool cableConnected = true;
};

SimulatorWindow::SimulatorWindow(BuiltInSimulator& simulator) : m_impl(std::make_unique<Impl>()) {
  QWidget& window = m_impl->window;
  window.setWindowTitle(Text(res::IDS_SIMWND_TITLE));
  window.setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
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
