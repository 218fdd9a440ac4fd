#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// PCM audio as the player hands it on: interleaved frames of 8-bit unsigned
// or 16-bit signed little-endian samples, one or two channels. The samples
// are not copied: 'data' points into the buffer the audio came from.
struct PcmAudio {
  int channels = 0;         // 1 or 2
  int sampleRate = 0;       // frames per second
  int bitsPerSample = 0;    // 8 or 16
  int blockAlign = 0;       // bytes per frame: channels * bitsPerSample / 8
  const unsigned char* data = nullptr;
  size_t frameCount = 0;    // whole frames in 'data'
  bool loops = false;       // a built-in signal that repeats after frameCount
};

// Reads a RIFF WAVE file held in memory: format tag PCM (1), or
// WAVE_FORMAT_EXTENSIBLE (0xFFFE) with the PCM sub-format; 8 or 16 bits;
// mono or stereo; any sample rate. Chunks may come in any order, unknown
// ones are skipped, odd sizes are padded to even as RIFF requires. Never
// reads outside [bytes, bytes + size). On failure returns false with one
// line of explanation in 'error' and leaves 'out' untouched.
bool ReadWave(const unsigned char* bytes, size_t size, PcmAudio* out, std::string* error);
