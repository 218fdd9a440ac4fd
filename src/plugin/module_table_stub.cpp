/*
 * Defines the export with no header, so callers receive null.
 */
#include "plugin/vis_module.h"
extern "C" VisHeader* __cdecl winampVisGetHeader() { return nullptr; }
