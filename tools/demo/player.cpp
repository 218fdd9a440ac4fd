/*
 * Turns parsed options into an exit status: the plug-in is loaded, a module chosen, sound and
 * outputs opened, then the module run and reported. A stage that fails returns its nonzero status
 * at once, so later ones can rely on what came before. Run carries pointers to locals of
 * RunPlayer, which must outlive its use.
 */
#include "demo/player.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "demo/file_bytes.h"
#include "demo/player_input.h"
#include "demo/player_output.h"
#include "demo/player_plugin.h"
#include "host/player_host.h"
#include "host/plugin_library.h"

namespace {

void PrintModules(const PluginLibrary& library) {
  std::printf("%s\n", library.header->libraryDescription);
  for (int i = 0; i < library.ModuleCount(); ++i) {
    std::printf("  %d  %s\n", i, library.Module(i)->moduleDescription);
  }
}

}  // namespace

int RunPlayer(const Options& options, ThreadStart start) {
  ScopedPluginLibrary library;
  std::string loadError;
  if (!LoadPlugin(options, &library, &loadError)) return Refuse(loadError);

  // Listing ends here, before the module name or the sound is checked.
  if (options.list) {
    PrintModules(library);
    return 0;
  }
  std::string matches;
  int index = FindModule(library, options.module, &matches);
  // Tested before the general negative case, which would report an ambiguous name as missing.
  if (index == -2) {
    return Refuse("\"" + options.module + "\" fits several modules: " + matches +
                  "; name one of them or give its number (see --list)");
  }
  if (index < 0) return Refuse("no module \"" + options.module + "\" (see --list)");

  PlayerInput input;
  int status = OpenInput(options, &input);
  if (status != 0) return status;
  PcmAudio audio = input.pictureSource->Format();
  PcmWindow window(input.pictureSource.get());
  PlayerOutput output;
  status = OpenOutput(options, &output);
  if (status != 0) return status;

  // The plug-in keeps its display choice in Plugins\vis_zarn.ini of the
  // folder the player names: --ini-dir's, else a throwaway one, so that a
  // run without the option starts as always and leaves nothing behind.
  if (!options.iniDir.empty()) SetHostIniFolder(WideFromUtf8(FullPath(options.iniDir)).c_str());
  HWND hostWindow = CreateHostWindow(GetModuleHandleA(nullptr));
  ShowWindow(hostWindow, SW_SHOWNOACTIVATE);
  Run run;
  run.options = &options;
  run.audio = &audio;
  run.window = &window;
  // The speaker needs its own pass: the window consumes pictureSource as it reads, so sharing it
  // would lose frames.
  run.newSource = NewSource;
  run.sourceContext = &input;
  run.module = library.Module(index);
  run.hostWindow = hostWindow;
  run.library = library.module;
  run.output = &output;
  run.keys = options.keys;
  // Stable, so keys of one frame keep their typed order: 5:A,2:B,5:C becomes 2:B,5:A,5:C.
  std::stable_sort(run.keys.begin(), run.keys.end(),
                   [](const KeyAt& a, const KeyAt& b) { return a.frame < b.frame; });
  bool ran = RunOnThread(&run, start);
  // Comes before the test of 'ran' so that a failed run also gives up its window.
  DestroyWindow(hostWindow);
  if (!ran) return 1;
  return ReportRun(run, *input.pictureSource);
}
