// Basic types and message constants shared by the whole platform layer.
//
// The wizard was conceived around window messages, wizard-button flags and
// message-box styles. These are the few of them the program uses, with the
// values it relies on, so that code above the layer reads in its own terms
// without any Windows or Qt header.
#pragma once

#include <cstdint>

namespace platform {

using UINT = std::uint32_t;
using DWORD = std::uint32_t;
using BOOL = std::int32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Window messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_DEVICECHANGE = 0x0219;
constexpr UINT WM_USER = 0x0400;

// Device-change events carried in the wParam of WM_DEVICECHANGE.
constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;

// Control notification codes (high word of WM_COMMAND's wParam, or NMHDR code).
constexpr UINT BN_CLICKED = 0;
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT EN_LINK = 0x070B;

// Wizard buttons.
constexpr DWORD PSWIZB_BACK = 0x1;
constexpr DWORD PSWIZB_NEXT = 0x2;
constexpr DWORD PSWIZB_FINISH = 0x4;
constexpr DWORD PSWIZB_DISABLEDFINISH = 0x8;

// Message-box styles and results.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;  // the second button (No) is the default
constexpr UINT MB_DEFMASK = 0x00000F00;
constexpr UINT MB_DEFAULTSOUND = 0xFFFFFFFF;  // MessageBeep's "simple beep"

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

constexpr WPARAM MakeWParam(UINT low, UINT high) { return (WPARAM{high} << 16) | (low & 0xFFFF); }
constexpr UINT LowWord(WPARAM value) { return static_cast<UINT>(value & 0xFFFF); }
constexpr UINT HighWord(WPARAM value) { return static_cast<UINT>((value >> 16) & 0xFFFF); }

}  // namespace platform
