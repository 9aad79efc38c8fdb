// The Windows headers for the backend's sources, and the few helpers they share. Included first
// in each of them: the system's macros that bear the platform layer's own names (TRUE, RGB,
// S_OK, DeleteFile, DrawText, ...) are undefined after it, so that the layer's declarations that
// follow keep their names, with the same values.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objbase.h>

#include <string>

#undef TRUE
#undef FALSE
#undef RGB
#undef GetRValue
#undef GetGValue
#undef GetBValue
#undef S_OK
#undef S_FALSE
#undef E_NOTIMPL
#undef E_NOINTERFACE
#undef E_POINTER
#undef E_FAIL
#undef E_UNEXPECTED
#undef E_OUTOFMEMORY
#undef E_INVALIDARG
#undef DISP_E_UNKNOWNINTERFACE
#undef DISP_E_MEMBERNOTFOUND
#undef DISP_E_PARAMNOTFOUND
#undef DISP_E_TYPEMISMATCH
#undef DISP_E_UNKNOWNNAME
#undef DISP_E_BADVARTYPE
#undef DISP_E_EXCEPTION
#undef DISP_E_OVERFLOW
#undef DISP_E_BADPARAMCOUNT
#undef CLASS_E_NOAGGREGATION
#undef CLASS_E_CLASSNOTAVAILABLE
#undef SELFREG_E_TYPELIB
#undef SELFREG_E_CLASS
#undef STG_E_INVALIDHEADER
#undef STG_E_OLDFORMAT
#undef SUCCEEDED
#undef FAILED
#undef DISPID_UNKNOWN
#undef DISPID_BACKCOLOR
#undef DISPID_FONT
#undef DISPATCH_METHOD
#undef DISPATCH_PROPERTYGET
#undef DISPATCH_PROPERTYPUT
#undef FILE_ATTRIBUTE_NORMAL
#undef DeleteFile
#undef GetTempPath
#undef SetFileAttributes
#undef OutputDebugString
#undef DrawText
#undef FindNextFile
#undef CLR_INVALID
#undef SRCCOPY
#undef PS_SOLID
#undef PS_DASH
#undef PS_DOT
#undef PS_DASHDOT
#undef PS_DASHDOTDOT
#undef PS_NULL
#undef DT_TOP
#undef DT_LEFT
#undef DT_CENTER
#undef DT_RIGHT
#undef DT_VCENTER
#undef DT_BOTTOM
#undef DT_SINGLELINE
#undef DT_NOCLIP
#undef DT_CALCRECT
#undef COLOR_SCROLLBAR
#undef COLOR_BACKGROUND
#undef COLOR_ACTIVECAPTION
#undef COLOR_INACTIVECAPTION
#undef COLOR_MENU
#undef COLOR_WINDOW
#undef COLOR_WINDOWFRAME
#undef COLOR_MENUTEXT
#undef COLOR_WINDOWTEXT
#undef COLOR_CAPTIONTEXT
#undef COLOR_ACTIVEBORDER
#undef COLOR_INACTIVEBORDER
#undef COLOR_APPWORKSPACE
#undef COLOR_HIGHLIGHT
#undef COLOR_HIGHLIGHTTEXT
#undef COLOR_BTNFACE
#undef COLOR_BTNSHADOW
#undef COLOR_GRAYTEXT
#undef COLOR_BTNTEXT
#undef COLOR_INACTIVECAPTIONTEXT
#undef COLOR_BTNHIGHLIGHT
#undef COLOR_3DDKSHADOW
#undef COLOR_3DLIGHT
#undef COLOR_INFOTEXT
#undef COLOR_INFOBK
#undef IDC_ARROW
#undef IDC_SIZEWE
#undef WM_SETCURSOR
#undef WM_TIMER
#undef WM_MOUSEMOVE
#undef WM_LBUTTONDOWN
#undef WM_LBUTTONUP
#undef HTCLIENT
#undef MK_LBUTTON
#undef interface
#undef GetObject
#undef LoadCursor
#undef CreateFontIndirect
#undef CreateFont

namespace trelvox::win32 {

// UTF-8 (the platform API's paths and text) to UTF-16 (the system's) and back. Invalid
// sequences become U+FFFD.
std::wstring Widen(const std::string& text);
std::string Narrow(const wchar_t* text, size_t length);
inline std::string Narrow(const std::wstring& text) { return Narrow(text.data(), text.size()); }
// The system's message for an error code (FormatMessageW), without the line end; the code in
// hexadecimal when the system has none.
std::string SystemMessage(DWORD error);

}  // namespace trelvox::win32
