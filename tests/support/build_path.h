#pragma once

#include <string>

// A path under the build tree (ZARN_BUILD_DIR, set by CTest for every test
// program) as a Windows program under Wine opens it: through the Z: drive,
// with backslashes.
std::string BuildPath(const std::string& relative);
