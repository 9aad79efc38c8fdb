// The system's vocabulary as the platform layer names it, on Windows: the system's headers
// themselves, seen first by every source, and their types brought into the namespace. Their
// constants and macros (TRUE, S_OK, E_*, RGB, SUCCEEDED, DISPID_*, SRCCOPY, PS_*, DT_*, COLOR_*,
// WM_*, IDC_*, ...) are the ones the code uses; the layer's functions the system also defines
// as macros (DeleteFile, GetTempPath, DrawText, ...) take the system's Unicode names throughout,
// consistently, since every source sees the macros before the declarations. Included first by
// platform/types.h.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#include <ocidl.h>
#include <ole2.h>
#include <oleauto.h>
#include <olectl.h>
#include <windows.h>

#include <cstdint>

// The calling convention the system calls a module's exports with (DllGetClassObject and the
// like): __stdcall, which matters on 32-bit x86, where the callee cleans the stack.
#define TRELVOX_STDAPI_CALL STDAPICALLTYPE

namespace trelvox {

using ::BOOL;
using ::CLSID;
using ::CoCreateGuid;
using ::COLORREF;
using ::DISPID;
using ::DWORD;
using ::GUID;
using ::HRESULT;
using ::IID;
using ::LONG;
using ::LPCTSTR;
using ::OLE_COLOR;
using ::UINT;
using ::WORD;

}  // namespace trelvox
