#pragma once

#include <string>

#include "demo/player_options.h"
#include "host/plugin_library.h"

// Finds and loads the plug-in: the --dll path, else vis_zarn.dll beside the
// program (as shipped), else one folder up (as built). False with one line
// for the user in 'error'.
bool LoadPlugin(const Options& options, PluginLibrary* library, std::string* error);

// An index, the module's name, or a unique part of it ("carpet"). -1 when
// nothing fits; -2 when several do, named in 'matches'.
int FindModule(const PluginLibrary& library, const std::string& wanted, std::string* matches);

// 'path' (UTF-8) made absolute, or as it is when that fails.
std::string FullPath(const std::string& path);
