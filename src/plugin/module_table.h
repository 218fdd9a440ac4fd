/*
 * Declares the exported header getter and the functions the player reaches through the header and
 * its module records.
 */
#pragma once

#include "base/vis_module.h"

// The one export (see vis_zarn.def).
extern "C" VisHeader* __cdecl winampVisGetHeader();

VisModule* __cdecl VisGetModule(int index);
void __cdecl VisConfig(VisModule* module);
int __cdecl VisInit(VisModule* module);
int __cdecl VisRender(VisModule* module);
void __cdecl VisQuit(VisModule* module);
