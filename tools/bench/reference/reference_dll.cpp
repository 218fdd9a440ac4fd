// zarn_reference.dll: the reference as the player loads it, with the one
// export of vis_zarn.dll.
#include "reference/reference.h"

extern "C" VisHeader* __cdecl winampVisGetHeader() {
  return reference::Header();
}
