#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <string>

#include "demo/wav_reader.h"

// Plays PCM audio through the default wave-out device and tells how far
// playback has come, so that the picture can follow the sound.
class Playback {
 public:
  ~Playback() { Stop(); }
  // Starts playing 'audio' (looping when it loops). False with one line in
  // 'error' when there is no device or it refuses the format.
  bool Start(const PcmAudio& audio, std::string* error);
  // Frames played since Start; false when the device cannot say.
  bool Position(uint64_t* frames);
  void Stop();

 private:
  HWAVEOUT out_ = nullptr;
  WAVEHDR header_ = {};
  int blockAlign_ = 1;
};
