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
#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/clock.h"
#include "demo/audio_file.h"
#include "demo/audio_window.h"
#include "demo/capture.h"
#include "demo/file_bytes.h"
#include "demo/key_names.h"
#include "demo/library_check.h"
#include "demo/pcm_source.h"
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
    "                 [FILE | --wav FILE | --signal silence|sine|sweep|noise|square|music]\n"
    "                 [--play]\n"
    "                 [--frames N] [--seconds S] [--keys FRAME:KEY,...]\n"
    "                 [--capture DIR [--every K]] [--raw-video FILE|-] [--fps]\n"
    "                 [--ini-dir DIR]\n";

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
  std::string rawVideo;  // every captured frame as raw RGB, "-" for standard output
  int every = 1;
  bool everyGiven = false, captureGiven = false;
  bool fps = false;
  std::string iniDir;  // the settings folder the host names, else a throwaway one
};

int Refuse(const std::string& line) {
  std::fprintf(stderr, "zarn_demo: %s\n", line.c_str());
  return 2;
}

// The largest count --frames and --every take: what the counters hold.
constexpr double kMostCount = 2147483647.0;

bool ParseNumber(const char* text, double minimum, double maximum, double* value) {
  char* end = nullptr;
  *value = std::strtod(text, &end);
  return end != text && *end == '\0' && *value >= minimum && *value <= maximum;
}

// The command line as the user typed it, in UTF-8: the ANSI arguments
// main gets lose every character outside the code page, and a file name
// with one would open another file or none.
std::vector<std::string> CommandLineArguments() {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  return arguments;
}

// 0 when the options are good, else the exit status (usage printed).
int ParseOptions(const std::vector<std::string>& argv, Options* options) {
  int argc = static_cast<int>(argv.size());
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](const char** out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i].c_str();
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
      options->captureGiven = true;
    } else if (arg == "--raw-video" && value(&text)) {
      options->rawVideo = text;
      options->captureGiven = true;
    } else if (arg == "--frames" && value(&text)) {
      if (!ParseNumber(text, 1.0, kMostCount, &number)) {
        return Refuse("--frames needs a count from 1 to 2147483647");
      }
      options->frames = static_cast<long>(number);
    } else if (arg == "--seconds" && value(&text)) {
      // A year is more than any song; beyond it the time would not count.
      if (!ParseNumber(text, 0.001, 31536000.0, &number)) {
        return Refuse("--seconds needs a time from 0.001 to 31536000 (a year)");
      }
      options->seconds = number;
    } else if (arg == "--every" && value(&text)) {
      if (!ParseNumber(text, 1.0, kMostCount, &number)) {
        return Refuse("--every needs a count from 1 to 2147483647");
      }
      options->every = static_cast<int>(number);
      options->everyGiven = true;
    } else if (arg == "--ini-dir" && value(&text)) {
      options->iniDir = text;
    } else if (arg == "--keys" && value(&text)) {
      std::string error;
      if (!ParseKeyList(text, &options->keys, &error)) return Refuse(error);
    } else if (arg.size() > 1 && arg[0] == '-') {
      bool known = false;
      for (const char* name : {"--dll", "--module", "--wav", "--signal", "--capture", "--raw-video", "--frames",
                               "--seconds", "--every", "--keys", "--ini-dir"}) {
        known = known || arg == name;
      }
      if (known) return Refuse(arg + " needs a value (zarn_demo --help shows the options)");
      return Refuse("unknown option " + arg + " (zarn_demo --help shows the options)");
    } else if (options->wav.empty()) {
      // A file named without an option plays, as when it is dropped on
      // the program.
      options->wav = arg;
    } else {
      return Refuse("one file at a time: \"" + options->wav + "\" and \"" + arg + "\"");
    }
  }
  // A file dropped on the program in Explorer starts it with the file's
  // name alone: the user expects to hear it.
  if (argc == 2 && !options->wav.empty()) options->play = true;
  if (!options->wav.empty() && !options->signal.empty()) {
    return Refuse("a file and --signal exclude each other");
  }
  if (!options->captureDir.empty() && !options->rawVideo.empty()) {
    return Refuse("--capture and --raw-video exclude each other");
  }
  if (options->everyGiven && !options->captureGiven) {
    std::fprintf(stderr, "zarn_demo: warning: --every has no effect without --capture\n");
  }
  return 0;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// An index, the module's name, or a unique part of it ("carpet"). -1 when
// nothing fits; -2 when several do, named in 'matches'.
int FindModule(const PluginLibrary& library, const std::string& wanted, std::string* matches) {
  int count = library.ModuleCount();
  char* end = nullptr;
  long index = std::strtol(wanted.c_str(), &end, 10);
  if (!wanted.empty() && *end == '\0') return index >= 0 && index < count ? index : -1;
  int found = -1, fits = 0;
  for (int i = 0; i < count; ++i) {
    std::string name = Lower(library.Module(i)->moduleDescription);
    if (name == Lower(wanted)) return i;
    if (name.find(Lower(wanted)) != std::string::npos) {
      *matches += std::string(fits > 0 ? ", " : "") + "\"" + library.Module(i)->moduleDescription +
                  "\"";
      ++fits;
      found = i;
    }
  }
  return fits > 1 ? -2 : found;
}

// The library file's own first bytes, enough for its headers.
bool ReadFileStart(const std::string& path, size_t most, std::vector<unsigned char>* bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bytes->resize(most);
  DWORD read = 0;
  bool ok = ReadFile(file, bytes->data(), static_cast<DWORD>(most), &read, nullptr) != 0;
  bytes->resize(ok ? read : 0);
  CloseHandle(file);
  return ok;
}

std::string FullPath(const char* path) {
  char full[MAX_PATH];
  DWORD length = GetFullPathNameA(path, sizeof(full), full, nullptr);
  return length > 0 && length < sizeof(full) ? full : path;
}

std::string Folder(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(0, slash + 1);
}

// Finds and loads the plug-in: the --dll path, else vis_zarn.dll beside the
// program (as shipped), else one folder up (as built). False with one line
// for the user in 'error'.
bool LoadPlugin(const Options& options, PluginLibrary* library, std::string* error) {
  std::string path;
  if (!options.dll.empty()) {
    path = options.dll;
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
      *error = "no plug-in library at " + path;
      return false;
    }
  } else {
    char beside[MAX_PATH] = "", above[MAX_PATH] = "";
    PathBesideProgram("vis_zarn.dll", beside, sizeof(beside));
    PathBesideProgram("..\\vis_zarn.dll", above, sizeof(above));
    if (GetFileAttributesA(beside) != INVALID_FILE_ATTRIBUTES) {
      path = beside;
    } else if (GetFileAttributesA(above) != INVALID_FILE_ATTRIBUTES) {
      path = above;
    } else {
      *error = "no vis_zarn.dll in " + Folder(FullPath(beside)) + " or " +
               Folder(FullPath(above)) + "; put it beside zarn_demo.exe or name it with --dll PATH";
      return false;
    }
  }
  std::vector<unsigned char> start;
  std::string problem;
  if (!ReadFileStart(path, 65536, &start)) {
    *error = "cannot read " + path;
    return false;
  }
  if (!CheckLibraryImage(start.data(), start.size(), &problem)) {
    *error = path + " is " + problem;
    return false;
  }
  return library->Load(path.c_str(), error);
}

// What a second pass over the sound is made from: the file, else the
// built-in signal.
struct SourceMaker {
  const AudioFile* file;
  const Signal* signal;
};

std::unique_ptr<PcmSource> NewSource(void* context) {
  auto* maker = static_cast<SourceMaker*>(context);
  if (maker->file == nullptr) return std::make_unique<MemorySource>(maker->signal->audio);
  std::string error;
  return maker->file->NewSource(&error);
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
  const PcmAudio* audio;  // the format of what 'window' and playback read
  PcmWindow* window;
  std::unique_ptr<PcmSource> (*newSource)(void*);  // a second pass, for the speaker
  void* sourceContext;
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
  HANDLE rawVideo = nullptr;  // where --raw-video writes, else null
  FILE* text = stdout;        // where the lines a person reads go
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

// Writes the frame's RGB rows to the raw video: the frames follow each
// other with nothing between them, as ffmpeg's rawvideo input reads them.
bool WriteRawFrame(Run* run, std::string* error) {
  std::vector<unsigned char> rgb;
  if (!ReadPresentedFrame(&rgb, &run->captureWidth, &run->captureHeight, &run->captureBits,
                          error)) {
    return false;
  }
  size_t at = 0;
  while (at < rgb.size()) {
    DWORD written = 0;
    DWORD piece = static_cast<DWORD>(rgb.size() - at < 1u << 20 ? rgb.size() - at : 1u << 20);
    if (!WriteFile(run->rawVideo, rgb.data() + at, piece, &written, nullptr) || written == 0) {
      *error = "cannot write the raw video (error " + std::to_string(GetLastError()) + ")";
      return false;
    }
    at += written;
  }
  return true;
}

void Capture(Run* run, long frame) {
  std::string error;
  bool written = false;
  if (run->rawVideo != nullptr) {
    written = WriteRawFrame(run, &error);
  } else {
    char name[32];
    std::snprintf(name, sizeof(name), "\\frame_%05ld.png", frame);
    written = CapturePresentedFrame(run->options->captureDir + name, &run->captureWidth,
                                    &run->captureHeight, &run->captureBits, &error);
  }
  if (written) {
    ++run->captures;
    run->lastCaptured = frame;
  } else if (!run->captureFailed) {
    std::fprintf(stderr, "zarn_demo: capture of frame %ld: %s\n", frame, error.c_str());
    run->captureFailed = true;
  }
}

bool Capturing(const Options& options) {
  return !options.captureDir.empty() || !options.rawVideo.empty();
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
  if (run->window->EndsBefore(run->position)) {
    run->end = EndReason::kAudioEnd;
    return false;
  }
  return true;
}

void Fill(VisModule* module, void* context) {
  auto* run = static_cast<Run*>(context);
  if (run->playing) run->playback.Pump();
  run->window->Fill(run->position, module->waveform);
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
  if (Capturing(*run->options) && previous >= 1 && previous % run->options->every == 0) {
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
    std::unique_ptr<PcmSource> source = run->newSource(run->sourceContext);
    run->playing = source != nullptr && run->playback.Start(std::move(source), &error);
    if (!run->playing) {
      std::fprintf(run->text, "--play: %s; the run continues silent\n", error.c_str());
    }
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
  } else if (Capturing(*run->options) && run->frames % run->options->every == 0 &&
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

void PrintFps(const Run& run, FILE* text) {
  double seconds = run.frameMs.empty() ? 0.0 : Seconds(run.firstStart, run.lastStart);
  double fps = seconds > 0.0 ? static_cast<double>(run.frameMs.size()) / seconds : 0.0;
  std::fprintf(text, "fps %.1f (%ld frames in %.2f s); frame time ms p50 %.2f p90 %.2f p99 %.2f max "
              "%.2f; render call ms p50 %.3f p99 %.3f max %.3f\n",
              fps, run.frames, seconds, Percentile(run.frameMs, 0.5), Percentile(run.frameMs, 0.9),
              Percentile(run.frameMs, 0.99), Percentile(run.frameMs, 1.0),
              Percentile(run.renderMs, 0.5), Percentile(run.renderMs, 0.99),
              Percentile(run.renderMs, 1.0));
}

}  // namespace

int main() {
  Options options;
  int status = ParseOptions(CommandLineArguments(), &options);
  if (status != 0) return status < 0 ? 0 : status;

  PluginLibrary library;
  std::string loadError;
  if (!LoadPlugin(options, &library, &loadError)) return Refuse(loadError);

  if (options.list) {
    std::printf("%s\n", library.header->libraryDescription);
    for (int i = 0; i < library.ModuleCount(); ++i) {
      std::printf("  %d  %s\n", i, library.Module(i)->moduleDescription);
    }
    library.Unload();
    return 0;
  }
  std::string matches;
  int index = FindModule(library, options.module, &matches);
  if (index == -2) {
    library.Unload();
    return Refuse("\"" + options.module + "\" fits several modules: " + matches +
                  "; name one of them or give its number (see --list)");
  }
  if (index < 0) {
    library.Unload();
    return Refuse("no module \"" + options.module + "\" (see --list)");
  }

  FileBytes bytes;
  AudioFile file;
  Signal signal;
  PcmAudio audio;
  std::unique_ptr<PcmSource> pictureSource;
  if (!options.wav.empty()) {
    std::string error, note;
    if (!bytes.Open(options.wav, &error) || !file.Open(&bytes, &error, &note)) {
      library.Unload();
      return Refuse(options.wav + ": " + error);
    }
    if (!note.empty()) std::fprintf(stderr, "zarn_demo: %s: %s\n", options.wav.c_str(), note.c_str());
    pictureSource = file.NewSource(&error);
    if (pictureSource == nullptr) {
      library.Unload();
      return Refuse(options.wav + ": " + error);
    }
  } else {
    std::string name = options.signal.empty() ? "music" : options.signal;
    if (!MakeSignal(name, &signal)) {
      library.Unload();
      return Refuse("unknown signal \"" + name + "\" (" + SignalNames() + ")");
    }
    pictureSource = std::make_unique<MemorySource>(signal.audio);
  }
  audio = pictureSource->Format();
  PcmWindow window(pictureSource.get());
  if (!options.captureDir.empty() && !MakeDirectories(options.captureDir)) {
    library.Unload();
    return Refuse("cannot create " + options.captureDir);
  }
  // With the raw video on standard output, the lines a person reads go to
  // standard error.
  FILE* text = options.rawVideo == "-" ? stderr : stdout;
  HANDLE rawVideo = nullptr;
  if (options.rawVideo == "-") {
    rawVideo = GetStdHandle(STD_OUTPUT_HANDLE);
  } else if (!options.rawVideo.empty()) {
    rawVideo = CreateFileA(options.rawVideo.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (rawVideo == INVALID_HANDLE_VALUE) {
      library.Unload();
      return Refuse("cannot write " + options.rawVideo);
    }
  }

  // The plug-in keeps its display choice in Plugins\vis_zarn.ini of the
  // folder the player names: --ini-dir's, else a throwaway one, so that a
  // run without the option starts as always and leaves nothing behind.
  if (!options.iniDir.empty()) SetHostIniFolder(FullPath(options.iniDir.c_str()).c_str());
  HWND hostWindow = CreateHostWindow(GetModuleHandleA(nullptr));
  ShowWindow(hostWindow, SW_SHOWNOACTIVATE);
  Run run;
  run.options = &options;
  run.audio = &audio;
  run.window = &window;
  SourceMaker maker = {options.wav.empty() ? nullptr : &file, &signal};
  run.newSource = NewSource;
  run.sourceContext = &maker;
  run.module = library.Module(index);
  run.hostWindow = hostWindow;
  run.library = library.module;
  run.keys = options.keys;
  run.rawVideo = rawVideo;
  run.text = text;
  std::stable_sort(run.keys.begin(), run.keys.end(),
                   [](const KeyAt& a, const KeyAt& b) { return a.frame < b.frame; });
  HANDLE thread = CreateThread(nullptr, 0, RunModule, &run, 0, nullptr);
  if (thread == nullptr) return 1;
  PumpUntilSignalled(thread);
  CloseHandle(thread);
  DestroyWindow(hostWindow);

  int exitCode = 0;
  if (run.initFailed) {
    // The plug-in runs once at a time: a window of its class left standing
    // means another player shows it.
    if (FindAnyPluginWindow() != nullptr) {
      std::fprintf(stderr,
                   "zarn_demo: init of \"%s\" failed: the plug-in is already running in another "
                   "player; close that one first\n",
                   run.module->moduleDescription);
    } else {
      std::fprintf(stderr, "zarn_demo: init of \"%s\" failed\n", run.module->moduleDescription);
    }
    exitCode = 1;
  } else {
    std::fprintf(text, "%s: %ld frames, %s\n", run.module->moduleDescription, run.frames,
                 EndText(run.end));
    if (!options.captureDir.empty() && !run.captureFailed) {
      std::fprintf(text, "captured %d frames of %dx%d in %s (%d-bit surface)\n", run.captures,
                   run.captureWidth, run.captureHeight, options.captureDir.c_str(),
                   run.captureBits);
    }
    if (!options.rawVideo.empty() && !run.captureFailed) {
      std::fprintf(text, "wrote %d frames of %dx%d as raw RGB to %s\n", run.captures,
                   run.captureWidth, run.captureHeight,
                   options.rawVideo == "-" ? "standard output" : options.rawVideo.c_str());
    }
    if (options.fps) PrintFps(run, text);
    std::fprintf(text, "keys forwarded to the host window: %ld\n", HostKeysReceived());
    if (run.captureFailed || run.end == EndReason::kRenderFailed) exitCode = 1;
    // Damaged input ends the run early; what could be decoded was shown.
    std::string problem = pictureSource->Problem();
    if (!problem.empty() && run.end == EndReason::kAudioEnd) {
      std::fprintf(stderr, "zarn_demo: %s: %s\n", options.wav.c_str(), problem.c_str());
      exitCode = 2;
    }
  }
  if (rawVideo != nullptr && options.rawVideo != "-") CloseHandle(rawVideo);
  library.Unload();
  return exitCode;
}
