#pragma once

#include <windows.h>

// The plug-in's own result codes, in DirectDraw's facility 0x876 from code
// number 10001 up. DirectDraw and Direct3D results are passed up unchanged.
constexpr HRESULT APPERR_GENERIC = static_cast<HRESULT>(0x88762711);
constexpr HRESULT APPERR_INVALIDPARAMS = static_cast<HRESULT>(0x88762712);
constexpr HRESULT APPERR_NOT_INITIALIZED = static_cast<HRESULT>(0x88762713);
constexpr HRESULT APPERR_OUTOFMEMORY = static_cast<HRESULT>(0x88762714);
// In a window: the desktop's pixel format is one the chosen device cannot
// render (8 bits with a palette, say). Like APPERR_OUTOFMEMORY it has no
// name in the log's table: it shows as its number.
constexpr HRESULT APPERR_DESKTOP_FORMAT = static_cast<HRESULT>(0x88762715);
