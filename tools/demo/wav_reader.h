#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "demo/byte_source.h"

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

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

// The two chunks of a RIFF WAVE file that matter, whatever their format.
struct WaveLayout {
  uint16_t formatTag = 0;  // the sub-format's tag for WAVE_FORMAT_EXTENSIBLE
  int channels = 0, sampleRate = 0, blockAlign = 0, bitsPerSample = 0;
  std::vector<unsigned char> format;  // the fmt chunk's body (a WAVEFORMATEX and its extra bytes)
  uint64_t dataOffset = 0;  // where the data chunk's body starts in the file
  uint64_t dataSize = 0;
  // The data chunk's body when the file is held in memory, else null.
  const unsigned char* data = nullptr;
  size_t factFrames = 0;  // the fact chunk's sample count (compressed formats), else 0
  // One line when the data chunk's size was unknown or beyond the file and
  // what the file holds is used instead; else empty.
  std::string note;
};

// The highest sample rate taken: above it a rate is a damaged header, not
// a recording.
constexpr uint32_t kMostSampleRate = 1000000;

// Walks the chunks of a RIFF WAVE file. Chunks may come in any order,
// unknown ones are skipped, odd sizes are padded to even as RIFF requires;
// the walk ends at the RIFF size or the file's end, whichever comes first,
// unless the RIFF size ends before a fmt and a data chunk were found (a
// writer that streamed leaves 0 there): then it goes on to the file's end.
// Only chunk headers and the fmt and fact bodies are read. A data chunk that claims more bytes than the file
// holds (a file cut short, or 0xFFFFFFFF left by a writer that streamed)
// keeps the bytes that are there, and says so in 'note'. On failure
// returns false with one line in 'error' and leaves 'out' untouched.
bool ReadWaveLayout(ByteSource* file, WaveLayout* out, std::string* error);
// The same for a file held in memory; never reads outside
// [bytes, bytes + size), and sets the layout's 'data'.
bool ReadWaveLayout(const unsigned char* bytes, size_t size, WaveLayout* out,
                    std::string* error);

// The PCM format of a layout ('data' left null, 'frameCount' the whole
// frames of the data chunk), or false with one line in 'error' when it is
// no PCM the player reads.
bool ReadPcmFormat(const WaveLayout& layout, PcmAudio* out, std::string* error);

// Reads a RIFF WAVE file of PCM samples: format tag PCM (1), or
// WAVE_FORMAT_EXTENSIBLE (0xFFFE) with the PCM sub-format; 8 or 16 bits;
// mono or stereo; any sample rate. 'note' (may be null) gets the layout's
// note. On failure returns false with one line in 'error' and leaves 'out'
// untouched.
bool ReadWave(const unsigned char* bytes, size_t size, PcmAudio* out, std::string* error,
              std::string* note = nullptr);
