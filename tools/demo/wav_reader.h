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

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

// The two chunks of a RIFF WAVE file that matter, whatever their format.
struct WaveLayout {
  uint16_t formatTag = 0;  // the sub-format's tag for WAVE_FORMAT_EXTENSIBLE
  int channels = 0, sampleRate = 0, blockAlign = 0, bitsPerSample = 0;
  const unsigned char* format = nullptr;  // the fmt chunk's body (a WAVEFORMATEX)
  uint32_t formatSize = 0;
  const unsigned char* data = nullptr;  // the data chunk's body
  size_t dataSize = 0;
  size_t factFrames = 0;  // the fact chunk's sample count (compressed formats), else 0
  // One line when the data chunk's size was unknown or beyond the file and
  // what the file holds is used instead; else empty.
  std::string note;
};

// Walks the chunks of a RIFF WAVE file held in memory. Chunks may come in
// any order, unknown ones are skipped, odd sizes are padded to even as
// RIFF requires; the walk ends at the RIFF size or the file's end,
// whichever comes first. A data chunk that claims more bytes than the file
// holds (a file cut short, or 0xFFFFFFFF left by a writer that streamed)
// keeps the bytes that are there, and says so in 'note'. Never reads
// outside [bytes, bytes + size). On failure returns false with one line in
// 'error' and leaves 'out' untouched.
bool ReadWaveLayout(const unsigned char* bytes, size_t size, WaveLayout* out,
                    std::string* error);

// Reads a RIFF WAVE file of PCM samples: format tag PCM (1), or
// WAVE_FORMAT_EXTENSIBLE (0xFFFE) with the PCM sub-format; 8 or 16 bits;
// mono or stereo; any sample rate. 'note' (may be null) gets the layout's
// note. On failure returns false with one line in 'error' and leaves 'out'
// untouched.
bool ReadWave(const unsigned char* bytes, size_t size, PcmAudio* out, std::string* error,
              std::string* note = nullptr);
