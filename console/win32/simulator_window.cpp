// The "Simulated tester" window on Windows: a small top-level window of the
// user-interface thread with one push button for each thing a person would
// do to a real tester and its cable. Every message loop of that thread (the
// sheet's, a message box's) dispatches its clicks; a step that keeps the
// thread busy drops them, as it drops every click (platform/README.md).
// Closing it hides it; it goes with the wizard.
#include "console/simulator_window.h"
#include "console/simulator.h"
#include "platform/resource.h"
#include "res/resource_ids.h"

// After the layer's headers: <windows.h> defines some of their names as macros.
#include <windows.h>
#undef LoadString

#include <algorithm>
#include <string>

namespace console {
namespace {

constexpr const char* kWindowClass = "ZQSimulatedTesterWindow";
// Its distance from the work area's edges, in pixels at 96 dpi.
constexpr int kScreenMargin = 16;
constexpr int kBaseDpi = 96;
enum ButtonId : int { kPowerButton = 101, kCableButton, kBellButton };

std::string Text(int id) { return platform::LoadString(id); }

}  // namespace

struct SimulatorWindow::Impl {
  explicit Impl(BuiltInSimulator& tester) : simulator(tester) {}
  ~Impl() {
    if (window) DestroyWindow(window);
    if (font) DeleteObject(font);
  }

  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* impl = reinterpret_cast<Impl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (impl && message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
      impl->OnButton(LOWORD(wParam));
      return 0;
    }
    if (message == WM_CLOSE) {
      ShowWindow(hwnd, SW_HIDE);
      return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }

  void OnButton(int id) {
    switch (id) {
      case kPowerButton:
        simulator.PowerCycle();
        break;
      case kCableButton:
        cableConnected = !cableConnected;
        simulator.SetCableConnected(cableConnected);
        SetWindowTextA(cable, Text(cableConnected ? res::IDS_SIMWND_UNPLUG : res::IDS_SIMWND_PLUG).c_str());
        break;
      case kBellButton:
        simulator.RingBellOnNextRecord();
        break;
      default:
        break;
    }
  }

  BuiltInSimulator& simulator;
  HWND window = nullptr;
  HWND cable = nullptr;
  HFONT font = nullptr;
  bool cableConnected = true;
};

SimulatorWindow::SimulatorWindow(BuiltInSimulator& simulator) : m_impl(std::make_unique<Impl>(simulator)) {
  Impl& impl = *m_impl;
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = Impl::Procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  windowClass.lpszClassName = kWindowClass;
  windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(platform::kMainIconId));
  RegisterClassExA(&windowClass);  // fails harmlessly when a window before this one registered it

  // The system's message font (its size follows the display's DPI, as the
  // program is DPI-aware), and every length from its height.
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    impl.font = CreateFontIndirectA(&metrics.lfMessageFont);
  }
  const HFONT font = impl.font ? impl.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  const int labels[] = {res::IDS_SIMWND_POWER, res::IDS_SIMWND_UNPLUG, res::IDS_SIMWND_PLUG, res::IDS_SIMWND_BELL};
  const HDC screen = GetDC(nullptr);
  const HGDIOBJ previous = SelectObject(screen, font);
  TEXTMETRICA textMetrics{};
  GetTextMetricsA(screen, &textMetrics);
  int widest = 0;
  for (const int label : labels) {
    const std::string text = Text(label);
    SIZE size{};
    GetTextExtentPoint32A(screen, text.c_str(), static_cast<int>(text.size()), &size);
    widest = std::max(widest, static_cast<int>(size.cx));
  }
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  SelectObject(screen, previous);
  ReleaseDC(nullptr, screen);

  const int line = std::max(1, static_cast<int>(textMetrics.tmHeight));
  const int gap = line / 2 + 1;
  const int buttonWidth = widest + 2 * line;
  const int buttonHeight = line * 7 / 4;
  const int buttons = 3;
  RECT frame{0, 0, buttonWidth + 2 * gap, buttons * buttonHeight + (buttons + 1) * gap};
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  // At the top right of the work area: the wizard is centred.
  RECT workArea{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0);
  const int margin = MulDiv(kScreenMargin, dpi > 0 ? dpi : kBaseDpi, kBaseDpi);
  impl.window =
      CreateWindowExA(0, kWindowClass, Text(res::IDS_SIMWND_TITLE).c_str(), style, workArea.right - width - margin,
                      workArea.top + margin, width, height, nullptr, nullptr, instance, &impl);
  if (!impl.window) return;
  const struct {
    int id;
    int label;
  } kButtons[] = {{kPowerButton, res::IDS_SIMWND_POWER},
                  {kCableButton, res::IDS_SIMWND_UNPLUG},
                  {kBellButton, res::IDS_SIMWND_BELL}};
  int top = gap;
  for (const auto& entry : kButtons) {
    const HWND button =
        CreateWindowExA(0, "BUTTON", Text(entry.label).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, gap,
                        top, buttonWidth, buttonHeight, impl.window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(entry.id)), instance, nullptr);
    SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (entry.id == kCableButton) impl.cable = button;
    top += buttonHeight + gap;
  }
  // Shown without taking the focus from the wizard, which opens next.
  ShowWindow(impl.window, SW_SHOWNOACTIVATE);
  UpdateWindow(impl.window);
}

SimulatorWindow::~SimulatorWindow() = default;

}  // namespace console
