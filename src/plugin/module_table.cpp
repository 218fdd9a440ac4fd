#include "base/platform.h"
#include "plugin/startup.h"
#include "base/current_module.h"
#include "plugin/module_table.h"
#include "ui/plugin_window.h"

VisModule* g_currentModule = nullptr;
EffectKind g_effectKind = EFFECT_NONE;

namespace {

// The player asks for latency and delay in milliseconds and for waveform
// data only; the carpet draws channel 0 alone and so asks for one channel.
constexpr VisModule MakeModule(const char* description, int waveformChannels) {
  VisModule module{};
  module.moduleDescription = description;
  module.renderLatency = 5;
  module.renderDelay = 5;
  module.spectrumChannelCount = 0;
  module.waveformChannelCount = waveformChannels;
  module.onConfig = VisConfig;
  module.onInit = VisInit;
  module.onRender = VisRender;
  module.onQuit = VisQuit;
  return module;
}

// Writable: the player fills the host fields and the audio data.
VisModule g_modules[4] = {
    MakeModule("Nice Oscilloscope", 2),
    MakeModule("3D Ribbon", 2),
    MakeModule("Color Circle", 2),
    MakeModule("3D Carpet", 1),
};

constexpr EffectKind kModuleEffects[4] = {EFFECT_OSCILLOSCOPE, EFFECT_RIBBON, EFFECT_COLOR_CIRCLE,
                                          EFFECT_CARPET};

VisHeader g_header = {kVisHeaderVersion, "Quillonde's plug-in", VisGetModule};

}  // namespace

extern "C" VisHeader* __cdecl winampVisGetHeader() {
  return &g_header;
}

VisModule* __cdecl VisGetModule(int index) {
  if (index < 0 || index >= 4) return nullptr;
  return &g_modules[index];
}

// A host that passes no record gets nothing: the record is where the
// owner window and the instance handle come from.
void __cdecl VisConfig(VisModule* module) {
  if (module == nullptr) return;
  g_platform.MessageBoxA(module->hostWindow, "Quillonde\r\nquillonde@zarn-plugin.example", "About",
                         MB_OK);
}

int __cdecl VisInit(VisModule* module) {
  if (module == nullptr) return 1;
  g_hInstance = module->libraryInstance;
  return StartPlugin(module->hostWindow) ? 0 : 1;
}

int __cdecl VisRender(VisModule* module) {
  g_currentModule = module;
  // Only the four records of this library stand for an effect; any other
  // record keeps the effect of the last one that did.
  for (int i = 0; i < 4; ++i) {
    if (module == &g_modules[i]) g_effectKind = kModuleEffects[i];
  }
  RenderPluginWindow(g_hWnd);
  // Rendering failures are not the player's business: it is never asked to
  // stop.
  return 0;
}

void __cdecl VisQuit(VisModule*) {
  StopPlugin();
}
