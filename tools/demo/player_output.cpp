/*
 * Opens the places a run writes to, stores captured frames there and prints the closing summary
 * with its exit status. OpenOutput goes first, since it opens the handle that Capture tests to
 * choose between the raw stream and numbered PNG files. PlayerOutput is the shared state: a failed
 * capture is not returned to the caller but kept there as a flag, which ReportRun turns into the
 * exit status.
 */
#include "demo/player_output.h"

#include <vector>

#include "demo/capture.h"
#include "demo/file_bytes.h"
#include "demo/player_run.h"
#include "host/player_host.h"
#include "host/plugin_ids.h"
#include "host/stats.h"

namespace {

// Creates the path one prefix at a time, since CreateDirectoryW makes only the last folder of a
// path. "C:\a\b" gives "C:", which is skipped, then "C:\a" and "C:\a\b". A folder that already
// exists is no failure.
bool MakeDirectories(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      std::string part = path.substr(0, i);
      if (part.size() == 2 && part[1] == ':') continue;
      if (!CreateDirectoryW(WideFromUtf8(part).c_str(), nullptr) &&
          GetLastError() != ERROR_ALREADY_EXISTS) {
        return false;
      }
    }
  }
  return true;
}

// Writes the frame's RGB rows to the raw video: the frames follow each
// other with nothing between them, as ffmpeg's rawvideo input reads them.
bool WriteRawFrame(PlayerOutput* output, std::string* error) {
  std::vector<unsigned char> rgb;
  if (!ReadPresentedFrame(&rgb, &output->captureWidth, &output->captureHeight,
                          &output->captureBits, error)) {
    return false;
  }
  size_t at = 0;
  // WriteFile may take less than it is offered, so the loop moves on by what was written. Taken
  // whole, a 1920x1080 frame of 6220800 bytes goes out as five pieces of 1 MiB and one of 977920
  // bytes.
  while (at < rgb.size()) {
    DWORD written = 0;
    DWORD piece = static_cast<DWORD>(rgb.size() - at < 1u << 20 ? rgb.size() - at : 1u << 20);
    // Success with zero bytes counts as a failure, as the loop would make no progress.
    if (!WriteFile(output->rawVideo.Handle(), rgb.data() + at, piece, &written, nullptr) ||
        written == 0) {
      *error = "cannot write the raw video (error " + std::to_string(GetLastError()) + ")";
      return false;
    }
    at += written;
  }
  return true;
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

// frameMs holds the gaps between render starts, so its size fits the span from the first start to
// the last: 101 starts over 2 s are 100 gaps and 50.0 fps. Without a gap the rate is 0, which
// avoids dividing by zero.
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

RawVideo::~RawVideo() {
  if (owned_) CloseHandle(handle_);
}

bool RawVideo::Open(const std::string& name) {
  if (name == "-") {
    handle_ = GetStdHandle(STD_OUTPUT_HANDLE);
    return true;
  }
  HANDLE file = CreateFileW(WideFromUtf8(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // Set only after a successful open, so a refused file leaves Handle() null, not
  // INVALID_HANDLE_VALUE.
  handle_ = file;
  owned_ = true;
  return true;
}

int OpenOutput(const Options& options, PlayerOutput* output) {
  // The folder comes first, so a refusal here has not yet emptied an existing raw video file.
  if (!options.captureDir.empty() && !MakeDirectories(options.captureDir)) {
    return Refuse("cannot create " + options.captureDir);
  }
  // With the raw video on standard output, the lines a person reads go to
  // standard error.
  output->text = options.rawVideo == "-" ? stderr : stdout;
  if (!options.rawVideo.empty() && !output->rawVideo.Open(options.rawVideo)) {
    return Refuse("cannot write " + options.rawVideo);
  }
  return 0;
}

bool Capturing(const Options& options) {
  return !options.captureDir.empty() || !options.rawVideo.empty();
}

void Capture(const Options& options, PlayerOutput* output, long frame) {
  std::string error;
  bool written = false;
  if (output->rawVideo.Handle() != nullptr) {
    written = WriteRawFrame(output, &error);
  } else {
    char name[32];
    // Frame 7 becomes "\frame_00007.png"; the padding keeps names in frame order up to 99999.
    std::snprintf(name, sizeof(name), "\\frame_%05ld.png", frame);
    written = CapturePresentedFrame(options.captureDir + name, &output->captureWidth,
                                    &output->captureHeight, &output->captureBits, &error);
  }
  // Only a written frame moves lastCaptured on, which RunModule compares with its frame count to
  // decide on one more render at the end. After a failure later frames are still tried, but no
  // further error is printed.
  if (written) {
    ++output->captures;
    output->lastCaptured = frame;
  } else if (!output->captureFailed) {
    std::fprintf(stderr, "zarn_demo: capture of frame %ld: %s\n", frame, error.c_str());
    output->captureFailed = true;
  }
}

int ReportRun(const Run& run, const PcmSource& pictureSource) {
  const Options& options = *run.options;
  const PlayerOutput& output = *run.output;
  FILE* text = output.text;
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
    return 1;
  }
  int exitCode = 0;
  std::fprintf(text, "%s: %ld frames, %s\n", run.module->moduleDescription, run.frames,
               EndText(run.end));
  if (!options.captureDir.empty() && !output.captureFailed) {
    std::fprintf(text, "captured %d frames of %dx%d in %s (%d-bit surface)\n", output.captures,
                 output.captureWidth, output.captureHeight, options.captureDir.c_str(),
                 output.captureBits);
  }
  if (!options.rawVideo.empty() && !output.captureFailed) {
    std::fprintf(text, "wrote %d frames of %dx%d as raw RGB to %s\n", output.captures,
                 output.captureWidth, output.captureHeight,
                 options.rawVideo == "-" ? "standard output" : options.rawVideo.c_str());
  }
  if (options.fps) PrintFps(run, text);
  std::fprintf(text, "keys forwarded to the host window: %ld\n", HostKeysReceived());
  if (output.captureFailed || run.end == EndReason::kRenderFailed) exitCode = 1;
  // Damaged input ends the run early; what could be decoded was shown.
  std::string problem = pictureSource.Problem();
  // Status 2 replaces a 1 set above. A run that ended for another reason keeps its status, even
  // when the source has a problem.
  if (!problem.empty() && run.end == EndReason::kAudioEnd) {
    std::fprintf(stderr, "zarn_demo: %s: %s\n", options.wav.c_str(), problem.c_str());
    exitCode = 2;
  }
  return exitCode;
}
