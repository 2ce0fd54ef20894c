// Backend-internal: the system's own headers for the Win32 system backend
// (serial port, registry, device sets, profiles, folders, shell, OLE).
//
// Include it after the platform headers. <windows.h> defines macros for many
// names that the platform layer declares with its own meaning: constants
// (ERROR_SUCCESS, TRUE, KEY_READ, ...) expand to the same values and do no
// harm once the layer's declarations have been read, but a few macros rename
// functions and types that the layer declares itself (GetVersionEx becomes
// GetVersionExA), and those are undefined here. Inside namespace platform,
// DWORD is the layer's 32-bit type; the system's is ::DWORD (unsigned long),
// so calls into the system use ::DWORD for their out-parameters.
//
// Thread safety: not applicable (declarations only).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef GetVersionEx
#undef OSVERSIONINFO
#undef GetPrivateProfileString
#undef WritePrivateProfileString
#undef SendMessage
#undef PostMessage
