#pragma once

// The scenarios of zarn_soak_core, which links the plug-in in whole.

int Changes(int count, int rounds);
int Log();
