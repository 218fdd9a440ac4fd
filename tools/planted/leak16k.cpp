#include <windows.h>

#include <cstring>

#include "plugin/module_table.h"

// The plug-in exactly as it ships, except that every init keeps 16 KB that
// nothing frees: a build with a known leak, so that the soak's and the
// benchmark's memory checks can show that they catch one.

namespace {

constexpr SIZE_T kLeakBytes = 16 * 1024;

int __cdecl LeakingInit(VisModule* module) {
  // Written through so that the pages count in the working set as well as
  // in the private bytes.
  void* block = HeapAlloc(GetProcessHeap(), 0, kLeakBytes);
  if (block != nullptr) std::memset(block, 0xA5, kLeakBytes);
  return VisInit(module);
}

}  // namespace

extern "C" VisHeader* __cdecl PlantedVisGetHeader() {
  VisHeader* header = winampVisGetHeader();
  for (int i = 0;; ++i) {
    VisModule* module = header->moduleAt(i);
    if (module == nullptr) break;
    module->onInit = LeakingInit;
  }
  return header;
}
