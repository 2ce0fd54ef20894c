// A busy wait on Qt's event loop: it takes no user input and holds the
// running sheet's posted messages until it ends, but a Cancel gesture (a
// click on the sheet's Cancel button, Escape, the window's close) is
// remembered, not dropped.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <functional>
#include <vector>

#include "platform/clock.h"
#include "platform/window.h"
#include "platform/wizard.h"
#include "tests/support/wait_probe.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

using zqtest::WM_TEST_MARK;
using zqtest::WM_TEST_WAIT;

using Window = zqtest::WaitProbe;

void PostClick(QWidget* widget) {
  const QPointF inside(5, 5);
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QCoreApplication::postEvent(
        widget, new QMouseEvent(type, inside, inside, inside, Qt::LeftButton,
                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
  }
}

TEST(UiThreadWaitQtTest, ABusyWaitDropsInputAndHoldsTheSheetsMessagesUntilItEnds) {
  CPropertySheet sheet;  // a running sheet: its messages are held
  sheet.Create();
  Window window;
  QPushButton button;
  button.resize(80, 24);
  button.show();
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
  std::vector<int> marksDuringSleep;
  window.wait = [&] {
    PostClick(&button);
    window.PostMessage(WM_TEST_MARK, 2);
    Sleep(50ms);
    marksDuringSleep = window.marks;
  };
  window.PostMessage(WM_TEST_WAIT);
  PumpPendingMessages();
  PumpPendingMessages();
  EXPECT_TRUE(marksDuringSleep.empty());  // held while the page's step waited
  EXPECT_EQ(window.marks, std::vector<int>{2});
  EXPECT_EQ(clicks, 0);  // the click made while busy is gone, not delivered late
  EXPECT_FALSE(sheet.IsCancelPending());

  PostClick(&button);  // not busy: a click is a click
  PumpPendingMessages();
  EXPECT_EQ(clicks, 1);
}

// The running sheet's window and its Cancel button, as the user sees them.
struct ShownSheet {
  ShownSheet() {
    sheet.SetTitle("busy sheet");
    sheet.AddPage(&page);
    sheet.Create();
    PumpPendingMessages();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->isVisible() && widget->windowTitle() == "busy sheet") window = widget;
    }
    if (!window) return;
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
      if (button->text() == "Cancel") cancel = button;
    }
  }
  zqtest::CancelCountingPage page;
  CPropertySheet sheet;
  QWidget* window = nullptr;
  QPushButton* cancel = nullptr;
};

void PostKey(QWidget* window, Qt::Key key) {
  QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
  QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
}

TEST(UiThreadWaitQtTest, ACancelGestureDuringABusyWaitIsRememberedAndActedOnAfterIt) {
  struct Gesture {
    const char* name;
    std::function<void(ShownSheet&)> make;
  };
  const Gesture gestures[] = {
      {"click on Cancel", [](ShownSheet& shown) { PostClick(shown.cancel); }},
      {"Escape", [](ShownSheet& shown) { PostKey(shown.window, Qt::Key_Escape); }},
      {"the window's close",
       [](ShownSheet& shown) { QCoreApplication::postEvent(shown.window->windowHandle(), new QCloseEvent()); }},
  };
  for (const Gesture& gesture : gestures) {
    SCOPED_TRACE(gesture.name);
    ShownSheet shown;
    ASSERT_NE(shown.window, nullptr);
    ASSERT_NE(shown.cancel, nullptr);
    zqtest::ExpectCancelRememberedAcrossABusyStep(shown.sheet, shown.page, [&] { gesture.make(shown); });
  }
}

TEST(UiThreadWaitQtTest, NoCancelIsRememberedWhileTheCancelButtonIsDisabled) {
  ShownSheet shown;
  ASSERT_NE(shown.window, nullptr);
  shown.sheet.EnableCancel(false);  // the boot loader stage
  Window step;
  step.wait = [&] {
    PostKey(shown.window, Qt::Key_Escape);
    Sleep(30ms);
  };
  step.PostMessage(WM_TEST_WAIT);
  PumpPendingMessages();
  EXPECT_FALSE(shown.sheet.IsCancelPending());
  shown.sheet.EnableCancel(true);
  PumpPendingMessages();
  EXPECT_FALSE(shown.sheet.IsEnded());
  EXPECT_EQ(shown.page.cancels, 0);
}

}  // namespace
