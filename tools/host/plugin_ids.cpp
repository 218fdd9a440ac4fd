/*
 * Finds the plug-in's window, either among the calling thread's own windows or by a system-wide
 * search.
 */
#include "host/plugin_ids.h"

#include <cstring>

namespace {

BOOL CALLBACK TakeIfPluginWindow(HWND window, LPARAM found) {
  // The spare byte keeps a longer class name with the same beginning from being cut to an equal
  // one.
  char name[sizeof(kPluginWindowClass) + 1] = "";
  GetClassNameA(window, name, sizeof(name));
  if (std::strcmp(name, kPluginWindowClass) != 0) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  // FALSE ends the enumeration at the first match.
  return FALSE;
}

}  // namespace

HWND FindPluginWindow() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), TakeIfPluginWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

HWND FindAnyPluginWindow() {
  return FindWindowA(kPluginWindowClass, kPluginWindowTitle);
}
