#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "demo/player.h"
#include "support/build_path.h"

namespace {

HANDLE NoThread(LPTHREAD_START_ROUTINE, void*) {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

// When the module's thread cannot be started the player ends with status
// 1, and it must still give back what it holds: the plug-in library and
// the raw-video file, which it opens for itself alone.
TEST(PlayerRun, ARunWhoseThreadCannotStartUnloadsTheLibraryAndClosesTheRawVideo) {
  CreateDirectoryA(BuildPath("player_run").c_str(), nullptr);
  Options options;
  options.dll = BuildPath("vis_zarn.dll");
  options.signal = "silence";
  options.rawVideo = BuildPath("player_run/no_thread.rgb");
  ASSERT_EQ(nullptr, GetModuleHandleA(options.dll.c_str())) << "the library is loaded already";

  int status = RunPlayer(options, NoThread);

  EXPECT_EQ(1, status);
  EXPECT_EQ(nullptr, GetModuleHandleA(options.dll.c_str()))
      << "expected the plug-in library unloaded, it is still loaded";
  HANDLE again = CreateFileA(options.rawVideo.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(INVALID_HANDLE_VALUE, again)
      << "expected the raw video closed, opening it again gives error " << GetLastError();
  if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
  DeleteFileA(options.rawVideo.c_str());
}

}  // namespace
