#pragma once

#include <string>
#include <vector>

#include "demo/key_names.h"

// What the player's command line asks for.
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

// Prints "zarn_demo: 'line'" on standard error; returns 2, the exit status
// of a run refused before it starts.
int Refuse(const std::string& line);

// The command line as the user typed it, in UTF-8.
std::vector<std::string> CommandLineArguments();

// What --help prints: every option, and the names of the signals from the
// signal table.
std::string UsageText();

// 0 when the options are good, -1 after --help (usage printed), else the
// exit status.
int ParseOptions(const std::vector<std::string>& argv, Options* options);
