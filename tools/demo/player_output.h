#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

#include "demo/capture.h"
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
  FrameReader reader;
  long pending = 0;  // the frame copied and not yet written, else 0
  int captures = 0;
  long lastCaptured = 0;  // the last frame due, written or lost
  long lostFrames = 0;    // frames due while the plug-in's surfaces were lost
  int repeated = 0;       // raw video frames that repeat the one before for those
  bool inLostStretch = false;
  bool captureFailed = false;
  int captureWidth = 0, captureHeight = 0, captureBits = 0;
};

// Makes the --capture folder and opens the --raw-video file. 0 when they
// are ready, else the exit status, with the line for the user printed.
int OpenOutput(const Options& options, PlayerOutput* output);

bool Capturing(const Options& options);

// Starts the capture of the presented frame 'frame' (call it right after
// the render call that follows it) and writes the one started before as a
// PNG or onto the raw video. The first failure is reported and marks the
// run failed. A frame due while the plug-in's surfaces are lost (its
// window hidden or minimized) is skipped with one line for the stretch;
// the raw video then repeats the last frame, so that it stays in step
// with the sound.
void Capture(const Options& options, PlayerOutput* output, long frame);
// Writes the frame still being captured and lets the reader's surface go:
// at the end of the run, before the plug-in quits.
void FinishCapture(const Options& options, PlayerOutput* output);

// The summary lines of a finished run; returns the exit status.
struct Run;  // player_run.h: the summary reads what the run counted
int ReportRun(const Run& run, const PcmSource& pictureSource);
