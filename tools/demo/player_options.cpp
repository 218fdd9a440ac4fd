#include "demo/player_options.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

#include "demo/file_bytes.h"
#include "demo/signals.h"

namespace {

// The largest count --frames and --every take: what the counters hold.
constexpr double kMostCount = 2147483647.0;

bool ParseNumber(const char* text, double minimum, double maximum, double* value) {
  char* end = nullptr;
  *value = std::strtod(text, &end);
  return end != text && *end == '\0' && *value >= minimum && *value <= maximum;
}

}  // namespace

std::string UsageText() {
  return std::string("usage: zarn_demo [--dll PATH] [--list] [--module INDEX|NAME]\n"
                     "                 [FILE | --wav FILE | --signal ") +
         SignalNames() +
         "]\n"
         "                 [--play]\n"
         "                 [--frames N] [--seconds S] [--keys FRAME:KEY,...]\n"
         "                 [--capture DIR [--every K]] [--raw-video FILE|-] [--fps]\n"
         "                 [--ini-dir DIR]\n";
}

int Refuse(const std::string& line) {
  std::fprintf(stderr, "zarn_demo: %s\n", line.c_str());
  return 2;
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
      std::fputs(UsageText().c_str(), stdout);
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

