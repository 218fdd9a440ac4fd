#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

#include "demo/pcm_source.h"
#include "demo/player_options.h"

// Where --raw-video writes: a file of its own, closed when this goes, or
// standard output, which stays open.
class RawVideo {
 public:
  RawVideo() = default;
  RawVideo(const RawVideo&) = delete;
  RawVideo& operator=(const RawVideo&) = delete;
  ~RawVideo();
  // "-" for standard output, else the file, created or emptied. False when
  // the file cannot be written.
  bool Open(const std::string& name);
  HANDLE Handle() const { return handle_; }  // null when not open

 private:
  HANDLE handle_ = nullptr;
  bool owned_ = false;
};

// What the run writes besides the picture on screen: the captures and the
// lines a person reads.
struct PlayerOutput {
  FILE* text = stdout;  // where the lines a person reads go
  RawVideo rawVideo;
  int captures = 0;
  long lastCaptured = 0;
  bool captureFailed = false;
  int captureWidth = 0, captureHeight = 0, captureBits = 0;
};

// Makes the --capture folder and opens the --raw-video file. 0 when they
// are ready, else the exit status, with the line for the user printed.
int OpenOutput(const Options& options, PlayerOutput* output);

bool Capturing(const Options& options);

// Writes the presented frame 'frame' as a PNG, or onto the raw video; the
// first failure is reported and marks the run failed.
void Capture(const Options& options, PlayerOutput* output, long frame);

// The summary lines of a finished run; returns the exit status.
struct Run;  // player_run.h: the summary reads what the run counted
int ReportRun(const Run& run, const PcmSource& pictureSource);
