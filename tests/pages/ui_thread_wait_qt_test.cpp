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
#include <chrono>
#include <functional>
#include <vector>

#include "platform/clock.h"
#include "platform/window.h"
#include "platform/wizard.h"
#include "res/resource_ids.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

constexpr UINT WM_TEST_WAIT = WM_USER + 0x300;
constexpr UINT WM_TEST_MARK = WM_USER + 0x301;

class Window : public CWnd {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_TEST_WAIT && wait) wait();
    if (message == WM_TEST_MARK) marks.push_back(static_cast<int>(wParam));
    return CWnd::WindowProc(message, wParam, lParam);
  }
  std::function<void()> wait;
  std::vector<int> marks;
};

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

// The sheet's window and its Cancel button, as the user sees them.
QWidget* SheetWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->findChild<QPushButton*>() && widget->windowTitle() == "busy sheet") return widget;
  }
  return nullptr;
}

QPushButton* CancelButton(QWidget* window) {
  for (QPushButton* button : window->findChildren<QPushButton*>()) {
    if (button->text() == "Cancel") return button;
  }
  return nullptr;
}

class CountingPage : public CPropertyPage {
 public:
  CountingPage() : CPropertyPage(res::IDD_UPGRADE) {}
  void OnCancel() override { ++cancels; }
  int cancels = 0;
};

TEST(UiThreadWaitQtTest, ACancelGestureDuringABusyWaitIsRememberedAndActedOnAfterIt) {
  struct Gesture {
    const char* name;
    std::function<void(QWidget* window)> make;
  };
  const Gesture gestures[] = {
      {"click on Cancel", [](QWidget* window) { PostClick(CancelButton(window)); }},
      {"Escape",
       [](QWidget* window) {
         QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
         QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
       }},
      {"the window's close", [](QWidget* window) { QCoreApplication::postEvent(window, new QCloseEvent()); }},
  };
  for (const Gesture& gesture : gestures) {
    SCOPED_TRACE(gesture.name);
    CountingPage page;
    CPropertySheet sheet;
    sheet.SetTitle("busy sheet");
    sheet.AddPage(&page);
    sheet.Create();
    PumpPendingMessages();
    QWidget* window = SheetWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(CancelButton(window), nullptr);
    Window step;
    bool pendingInStep = false;
    int cancelsInStep = -1;
    step.wait = [&] {
      gesture.make(window);
      Sleep(50ms);  // the step keeps the thread busy: the gesture comes meanwhile
      pendingInStep = sheet.IsCancelPending();
      cancelsInStep = page.cancels;
    };
    step.PostMessage(WM_TEST_WAIT);
    PumpPendingMessages();
    PumpPendingMessages();
    EXPECT_TRUE(pendingInStep);    // remembered while the step ran
    EXPECT_EQ(cancelsInStep, 0);   // and not acted on inside it
    EXPECT_TRUE(sheet.IsEnded());  // acted on once the step had returned
    EXPECT_EQ(page.cancels, 1);
    EXPECT_FALSE(sheet.IsCancelPending());
  }
}

TEST(UiThreadWaitQtTest, NoCancelIsRememberedWhileTheCancelButtonIsDisabled) {
  CountingPage page;
  CPropertySheet sheet;
  sheet.SetTitle("busy sheet");
  sheet.AddPage(&page);
  sheet.Create();
  PumpPendingMessages();
  QWidget* window = SheetWindow();
  ASSERT_NE(window, nullptr);
  sheet.EnableCancel(false);  // the boot loader stage
  Window step;
  step.wait = [&] {
    QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    Sleep(30ms);
  };
  step.PostMessage(WM_TEST_WAIT);
  PumpPendingMessages();
  EXPECT_FALSE(sheet.IsCancelPending());
  sheet.EnableCancel(true);
  PumpPendingMessages();
  EXPECT_FALSE(sheet.IsEnded());
  EXPECT_EQ(page.cancels, 0);
}

}  // namespace
