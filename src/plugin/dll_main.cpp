#include <windows.h>

#include "catalogue/catalogue.h"
#include "plugin/startup.h"

// The catalogue lives as long as the library. On a normal unload
// (reserved == null) its records are freed so that a host that loads and
// unloads the plug-in repeatedly does not leak; at process exit the
// system reclaims everything and nothing is touched.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    FreeCatalogue();
    FreeStopEvents();
  }
  return TRUE;
}
