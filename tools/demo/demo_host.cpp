// A small stand-alone player for the plug-in: it loads the DLL, drives one
// module the way the player does (own thread, one message per pass, else
// render and sleep renderDelay; WM_QUIT or a nonzero render ends the loop,
// quit follows; no quit after a failed init), feeds it the 576 samples per
// channel at the play position of a WAV file or a built-in signal, can play
// the sound, send keys and write the presented frames as PNG.
//
// Exit status: 0 after a run (also one ended by Escape), 1 when init fails
// or a capture cannot be written, 2 for bad arguments, a DLL that cannot be
// used or a WAV file that cannot be read.

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/clock.h"
#include "demo/audio_window.h"
#include "demo/capture.h"
#include "demo/playback.h"
#include "demo/signals.h"
#include "demo/wav_reader.h"
#include "host/player_host.h"
#include "host/plugin_ids.h"
#include "host/stats.h"

namespace {

// With --frames the play position moves on by 1/50 s per frame, counted in
// whole sample frames so that a frame's window is known exactly.
constexpr uint64_t kStepsPerSecond = 50;

const char kUsage[] =
    "usage: zarn_demo [--dll PATH] [--list] [--module INDEX|NAME]\n"
    "                 [--wav FILE | --signal silence|sine|sweep|noise|square|music] [--play]\n"
    "                 [--frames N] [--seconds S] [--keys FRAME:KEY,...]\n"
    "                 [--capture DIR [--every K]] [--fps]\n";

struct KeyAt {
  int frame;
  WPARAM key;
};

struct Options {
  std::string dll;
  bool list = false;
  std::string module = "0";
  std::string wav;
  std::string signal;
  bool play = false;
  long frames = -1;
  double seconds = -1.0;
  std::vector<KeyAt> keys;
  std::string captureDir;
  int every = 1;
  bool fps = false;
};

int Refuse(const std::string& line) {
  std::fprintf(stderr, "zarn_demo: %s\n", line.c_str());
  return 2;
}

bool ParseKey(const std::string& name, WPARAM* key) {
  struct Named {
    const char* name;
    WPARAM key;
  };
  static const Named names[] = {
      {"escape", VK_ESCAPE}, {"esc", VK_ESCAPE}, {"space", VK_SPACE}, {"enter", VK_RETURN},
      {"return", VK_RETURN}, {"tab", VK_TAB},    {"left", VK_LEFT},   {"right", VK_RIGHT},
      {"up", VK_UP},         {"down", VK_DOWN}};
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const Named& n : names) {
    if (lower == n.name) {
      *key = n.key;
      return true;
    }
  }
  if (lower.size() >= 2 && lower[0] == 'f') {
    int number = std::atoi(lower.c_str() + 1);
    if (number >= 1 && number <= 12 && lower == "f" + std::to_string(number)) {
      *key = static_cast<WPARAM>(VK_F1 + number - 1);
      return true;
    }
  }
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
    *key = static_cast<WPARAM>(std::toupper(static_cast<unsigned char>(name[0])));
    return true;
  }
  return false;
}

bool ParseKeys(const std::string& text, std::vector<KeyAt>* keys, std::string* error) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
    size_t colon = item.find(':');
    char* end = nullptr;
    long frame = colon == std::string::npos ? -1 : std::strtol(item.c_str(), &end, 10);
    WPARAM key = 0;
    if (colon == std::string::npos || end != item.c_str() + colon || frame < 0 ||
        !ParseKey(item.substr(colon + 1), &key)) {
      *error = "--keys: cannot read \"" + item + "\" (FRAME:KEY, KEY a letter, digit, Escape, "
               "Space, Enter, Tab, F1-F12 or an arrow)";
      return false;
    }
    keys->push_back({static_cast<int>(frame), key});
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

bool ParseNumber(const char* text, double minimum, double* value) {
  char* end = nullptr;
  *value = std::strtod(text, &end);
  return end != text && *end == '\0' && *value >= minimum;
}

// 0 when the options are good, else the exit status (usage printed).
int ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](const char** out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    const char* text = nullptr;
    double number = 0.0;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return -1;
    } else if (arg == "--list") {
      options->list = true;
    } else if (arg == "--play") {
      options->play = true;
    } else if (arg == "--fps") {
      options->fps = true;
    } else if (arg == "--dll" && value(&text)) {
      options->dll = text;
    } else if (arg == "--module" && value(&text)) {
      options->module = text;
    } else if (arg == "--wav" && value(&text)) {
      options->wav = text;
    } else if (arg == "--signal" && value(&text)) {
      options->signal = text;
    } else if (arg == "--capture" && value(&text)) {
      options->captureDir = text;
    } else if (arg == "--frames" && value(&text)) {
      if (!ParseNumber(text, 1.0, &number)) return Refuse("--frames needs a count of 1 or more");
      options->frames = static_cast<long>(number);
    } else if (arg == "--seconds" && value(&text)) {
      if (!ParseNumber(text, 0.001, &number)) return Refuse("--seconds needs a positive time");
      options->seconds = number;
    } else if (arg == "--every" && value(&text)) {
      if (!ParseNumber(text, 1.0, &number)) return Refuse("--every needs a count of 1 or more");
      options->every = static_cast<int>(number);
    } else if (arg == "--keys" && value(&text)) {
      std::string error;
      if (!ParseKeys(text, &options->keys, &error)) return Refuse(error);
    } else {
      std::fputs(kUsage, stderr);
      return Refuse("unknown option or missing value: " + arg);
    }
  }
  if (!options->wav.empty() && !options->signal.empty()) {
    return Refuse("--wav and --signal exclude each other");
  }
  return 0;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// An index, the module's name, or a unique part of it ("carpet").
int FindModule(const PluginLibrary& library, const std::string& wanted) {
  int count = library.ModuleCount();
  char* end = nullptr;
  long index = std::strtol(wanted.c_str(), &end, 10);
  if (!wanted.empty() && *end == '\0') return index >= 0 && index < count ? index : -1;
  int found = -1;
  for (int i = 0; i < count; ++i) {
    std::string name = Lower(library.Module(i)->moduleDescription);
    if (name == Lower(wanted)) return i;
    if (name.find(Lower(wanted)) != std::string::npos) {
      if (found >= 0) return -1;
      found = i;
    }
  }
  return found;
}

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* bytes,
                   std::string* error) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = "cannot open " + path;
    return false;
  }
  LARGE_INTEGER size = {};
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart < 0x7fffffff;
  if (ok) {
    bytes->resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    ok = bytes->empty() ||
         (ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &read, nullptr) &&
          read == bytes->size());
  }
  CloseHandle(file);
  if (!ok) *error = "cannot read " + path;
  return ok;
}

bool MakeDirectories(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      std::string part = path.substr(0, i);
      if (part.size() == 2 && part[1] == ':') continue;
      if (!CreateDirectoryA(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return false;
      }
    }
  }
  return true;
}

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
  return CounterMs(from.QuadPart, to.QuadPart) / 1000.0;
}

enum class EndReason { kFrames, kSeconds, kAudioEnd, kPlugin, kRenderFailed };

struct Run {
  const Options* options;
  const PcmAudio* audio;
  VisModule* module;
  HWND hostWindow;
  HMODULE library;

  Playback playback;
  bool playing = false;
  LARGE_INTEGER start = {};
  uint64_t position = 0;     // the frame of audio the next render shows
  uint64_t endPosition = 0;  // from --seconds, else 0
  long frames = 0;           // render calls made
  size_t nextKey = 0;
  std::vector<KeyAt> keys;
  bool initFailed = false;
  EndReason end = EndReason::kFrames;

  int captures = 0;
  long lastCaptured = 0;
  bool captureFailed = false;
  int captureWidth = 0, captureHeight = 0, captureBits = 0;

  bool haveLastStart = false;
  LARGE_INTEGER lastStart = {};
  LARGE_INTEGER firstStart = {};
  std::vector<double> frameMs;   // from one render call's start to the next's
  std::vector<double> renderMs;  // the render call itself
};

uint64_t CurrentPosition(Run* run) {
  uint64_t played = 0;
  if (run->playing && run->playback.Position(&played)) return played;
  if (run->options->frames > 0 && !run->playing) {
    return static_cast<uint64_t>(run->frames) * static_cast<uint64_t>(run->audio->sampleRate) /
           kStepsPerSecond;
  }
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<uint64_t>(Seconds(run->start, now) * run->audio->sampleRate);
}

void PostKey(HWND window, WPARAM key) {
  LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(static_cast<UINT>(key), 0)) << 16;
  PostMessageA(window, WM_KEYDOWN, key, scan | 1);
  PostMessageA(window, WM_KEYUP, key, scan | 1 | (1L << 30) | static_cast<LPARAM>(1UL << 31));
}

void SendKeysDue(Run* run) {
  while (run->nextKey < run->keys.size() && run->keys[run->nextKey].frame <= run->frames) {
    HWND window = FindPluginWindow();
    if (window != nullptr) PostKey(window, run->keys[run->nextKey].key);
    ++run->nextKey;
  }
}

void Capture(Run* run, long frame) {
  char name[32];
  std::snprintf(name, sizeof(name), "\\frame_%05ld.png", frame);
  std::string error;
  if (CapturePresentedFrame(run->options->captureDir + name, &run->captureWidth,
                            &run->captureHeight, &run->captureBits, &error)) {
    ++run->captures;
    run->lastCaptured = frame;
  } else if (!run->captureFailed) {
    std::fprintf(stderr, "zarn_demo: capture of frame %ld: %s\n", frame, error.c_str());
    run->captureFailed = true;
  }
}

bool KeepGoing(void* context) {
  auto* run = static_cast<Run*>(context);
  if (run->options->frames > 0 && run->frames >= run->options->frames) {
    run->end = EndReason::kFrames;
    return false;
  }
  run->position = CurrentPosition(run);
  if (run->endPosition > 0 && run->position >= run->endPosition) {
    run->end = EndReason::kSeconds;
    return false;
  }
  if (!run->audio->loops && run->position >= run->audio->frameCount) {
    run->end = EndReason::kAudioEnd;
    return false;
  }
  return true;
}

void Fill(VisModule* module, void* context) {
  auto* run = static_cast<Run*>(context);
  FillAudioWindow(*run->audio, run->position, module->waveform);
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  if (run->haveLastStart) {
    run->frameMs.push_back(1000.0 * Seconds(run->lastStart, now));
  } else {
    run->firstStart = now;
  }
  run->haveLastStart = true;
  run->lastStart = now;
}

void AfterRender(VisModule*, double ms, void* context) {
  auto* run = static_cast<Run*>(context);
  ++run->frames;
  run->renderMs.push_back(ms);
  // The back buffer now holds the frame presented before this one.
  long previous = run->frames - 1;
  if (!run->options->captureDir.empty() && previous >= 1 && previous % run->options->every == 0) {
    Capture(run, previous);
  }
  SendKeysDue(run);
}

DWORD WINAPI RunModule(void* parameter) {
  auto* run = static_cast<Run*>(parameter);
  VisModule* module = run->module;
  module->hostWindow = run->hostWindow;
  module->libraryInstance = run->library;
  module->sampleRate = run->audio->sampleRate;
  module->channelCount = run->audio->channels;
  if (module->onInit(module) != 0) {
    // The player calls no quit after a failed init.
    run->initFailed = true;
    return 0;
  }
  // Start-up takes a while; playback and the clock start once it is up.
  if (run->options->play) {
    std::string error;
    run->playing = run->playback.Start(*run->audio, &error);
    if (!run->playing) std::printf("--play: %s; the run continues silent\n", error.c_str());
  }
  QueryPerformanceCounter(&run->start);
  if (run->options->seconds > 0) {
    run->endPosition = static_cast<uint64_t>(run->options->seconds * run->audio->sampleRate);
  }
  SendKeysDue(run);
  RenderLoopResult result = RunRenderLoop(module, Fill, KeepGoing, run, AfterRender);
  if (result.quitMessage) {
    run->end = EndReason::kPlugin;
  } else if (result.renderResult != 0) {
    run->end = EndReason::kRenderFailed;
  } else if (!run->options->captureDir.empty() && run->frames % run->options->every == 0 &&
             run->lastCaptured != run->frames) {
    // The last frame is due: one more render puts it in the back buffer.
    module->onRender(module);
    Capture(run, run->frames);
  }
  run->playback.Stop();
  module->onQuit(module);
  return 0;
}

// Keeps the host window's messages flowing while the run's thread works.
void PumpUntilSignalled(HANDLE thread) {
  for (;;) {
    DWORD wait = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
    if (wait == WAIT_OBJECT_0) return;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) continue;
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
}

const char* EndText(EndReason end) {
  switch (end) {
    case EndReason::kFrames:
      return "frame count reached";
    case EndReason::kSeconds:
      return "time reached";
    case EndReason::kAudioEnd:
      return "end of the audio";
    case EndReason::kPlugin:
      return "ended by the plug-in";
    case EndReason::kRenderFailed:
      return "render failed";
  }
  return "";
}

void PrintFps(const Run& run) {
  double seconds = run.frameMs.empty() ? 0.0 : Seconds(run.firstStart, run.lastStart);
  double fps = seconds > 0.0 ? static_cast<double>(run.frameMs.size()) / seconds : 0.0;
  std::printf("fps %.1f (%ld frames in %.2f s); frame time ms p50 %.2f p90 %.2f p99 %.2f max "
              "%.2f; render call ms p50 %.3f p99 %.3f max %.3f\n",
              fps, run.frames, seconds, Percentile(run.frameMs, 0.5), Percentile(run.frameMs, 0.9),
              Percentile(run.frameMs, 0.99), Percentile(run.frameMs, 1.0),
              Percentile(run.renderMs, 0.5), Percentile(run.renderMs, 0.99),
              Percentile(run.renderMs, 1.0));
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  int status = ParseOptions(argc, argv, &options);
  if (status != 0) return status < 0 ? 0 : status;

  char dllPath[MAX_PATH] = "";
  if (!options.dll.empty()) {
    std::snprintf(dllPath, sizeof(dllPath), "%s", options.dll.c_str());
  } else {
    // Beside the program, as shipped; else one folder up, as built.
    PathBesideProgram("vis_zarn.dll", dllPath, sizeof(dllPath));
    if (GetFileAttributesA(dllPath) == INVALID_FILE_ATTRIBUTES) {
      PathBesideProgram("..\\vis_zarn.dll", dllPath, sizeof(dllPath));
    }
  }
  PluginLibrary library;
  if (!library.Load(dllPath)) return 2;

  if (options.list) {
    std::printf("%s\n", library.header->libraryDescription);
    for (int i = 0; i < library.ModuleCount(); ++i) {
      std::printf("  %d  %s\n", i, library.Module(i)->moduleDescription);
    }
    library.Unload();
    return 0;
  }
  int index = FindModule(library, options.module);
  if (index < 0) {
    library.Unload();
    return Refuse("no module \"" + options.module + "\" (see --list)");
  }

  std::vector<unsigned char> wavBytes;
  Signal signal;
  PcmAudio audio;
  if (!options.wav.empty()) {
    std::string error;
    if (!ReadWholeFile(options.wav, &wavBytes, &error) ||
        !ReadWave(wavBytes.data(), wavBytes.size(), &audio, &error)) {
      library.Unload();
      return Refuse(options.wav + ": " + error);
    }
    if (audio.frameCount == 0) {
      library.Unload();
      return Refuse(options.wav + ": no samples in the data chunk");
    }
  } else {
    std::string name = options.signal.empty() ? "music" : options.signal;
    if (!MakeSignal(name, &signal)) {
      library.Unload();
      return Refuse("unknown signal \"" + name + "\" (" + SignalNames() + ")");
    }
    audio = signal.audio;
  }
  if (!options.captureDir.empty() && !MakeDirectories(options.captureDir)) {
    library.Unload();
    return Refuse("cannot create " + options.captureDir);
  }

  HWND hostWindow = CreateHostWindow(GetModuleHandleA(nullptr));
  ShowWindow(hostWindow, SW_SHOWNOACTIVATE);
  Run run;
  run.options = &options;
  run.audio = &audio;
  run.module = library.Module(index);
  run.hostWindow = hostWindow;
  run.library = library.module;
  run.keys = options.keys;
  std::stable_sort(run.keys.begin(), run.keys.end(),
                   [](const KeyAt& a, const KeyAt& b) { return a.frame < b.frame; });
  HANDLE thread = CreateThread(nullptr, 0, RunModule, &run, 0, nullptr);
  if (thread == nullptr) return 1;
  PumpUntilSignalled(thread);
  CloseHandle(thread);
  DestroyWindow(hostWindow);

  int exitCode = 0;
  if (run.initFailed) {
    std::fprintf(stderr, "zarn_demo: init of \"%s\" failed\n", run.module->moduleDescription);
    exitCode = 1;
  } else {
    std::printf("%s: %ld frames, %s\n", run.module->moduleDescription, run.frames,
                EndText(run.end));
    if (!options.captureDir.empty()) {
      std::printf("captured %d frames of %dx%d in %s (%d-bit surface)\n", run.captures,
                  run.captureWidth, run.captureHeight, options.captureDir.c_str(),
                  run.captureBits);
    }
    if (options.fps) PrintFps(run);
    std::printf("keys forwarded to the host window: %ld\n", HostKeysReceived());
    if (run.captureFailed || run.end == EndReason::kRenderFailed) exitCode = 1;
  }
  library.Unload();
  return exitCode;
}
