#pragma once

#include "demo/player_options.h"
#include "demo/player_run.h"

// The player from its options to its exit status: loads the plug-in, lists
// it or opens the sound and the outputs, runs the module and prints the
// summary. The plug-in library and the raw video are given back on every
// way out. 'start' starts the module's thread.
int RunPlayer(const Options& options, ThreadStart start = StartThread);
