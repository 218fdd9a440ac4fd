#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "demo/pcm_source.h"

// Plays a PCM source through the default wave-out device in pieces, a few
// buffers ahead, and tells how far playback has come, so that the picture
// can follow the sound.
class Playback {
 public:
  ~Playback() { Stop(); }
  // Starts playing 'source'. False with one line in 'error' when there is
  // no device or it refuses the format.
  bool Start(std::unique_ptr<PcmSource> source, std::string* error);
  // Hands the device the next pieces as it finishes the ones it has; call
  // it often (each frame).
  void Pump();
  // Frames played since Start; false when the device cannot say.
  bool Position(uint64_t* frames);
  void Stop();

 private:
  static constexpr int kBuffers = 4;
  static constexpr size_t kBufferFrames = 8192;
  bool Queue(int index);

  HWAVEOUT out_ = nullptr;
  WAVEHDR headers_[kBuffers] = {};
  std::vector<unsigned char> buffers_[kBuffers];
  std::unique_ptr<PcmSource> source_;
  int blockAlign_ = 1;
  bool ended_ = false;
};
