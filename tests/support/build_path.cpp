/*
 * Builds test paths from an environment variable; when that is unset, they start at the drive's
 * root.
 */
#include "support/build_path.h"

#include <cstdlib>

std::string BuildPath(const std::string& relative) {
  const char* dir = std::getenv("ZARN_BUILD_DIR");
  std::string path = std::string("Z:") + (dir != nullptr ? dir : "") + "/" + relative;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}
