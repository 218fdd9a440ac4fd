#pragma once

#include <memory>
#include <string>
#include <vector>

#include "demo/mp3_scan.h"
#include "demo/pcm_source.h"
#include "demo/wav_reader.h"

// A file of sound, told from its content: PCM WAV is read as it is; MP3,
// and WAV with a compressed format tag, go through the system's decoders.
// The file is read a piece at a time as the sound is asked for. Each
// NewSource is a fresh pass over the sound from its start, so the picture
// and the speaker can each read at their own pace.
class AudioFile {
 public:
  // False with one line in 'error' for a file that is no sound the player
  // reads, or one no installed decoder takes. 'note' gets one line worth
  // telling (a WAV cut short), else stays empty.
  // 'file' stays the caller's and must outlive every source.
  bool Open(ByteSource* file, std::string* error, std::string* note);
  // The same for a file held in memory (its bytes stay the caller's).
  bool Open(const unsigned char* bytes, size_t size, std::string* error, std::string* note);
  std::unique_ptr<PcmSource> NewSource(std::string* error) const;
  // "MP3: MPEG-1 Layer III, 44100 Hz, stereo", "PCM WAV", ...
  const std::string& Description() const { return description_; }

 private:
  enum class Kind { kPcm, kCompressedWave, kMp3 } kind_ = Kind::kPcm;
  ByteSource* file_ = nullptr;
  std::unique_ptr<MemoryBytes> memory_;
  PcmAudio pcm_;
  WaveLayout layout_;
  std::vector<unsigned char> format_;  // the decoder's input format
  std::string formatName_;
  Mp3Stream mp3_;
  size_t totalFrames_ = 0;  // from a WAV's fact chunk, 0 when not given
  std::string description_;
};

// The decoder's own delay, in samples, at the start of what the MPEG
// Layer-3 decoder gives: a gapless stream leaves it out with the
// encoder's delay.
constexpr int kMp3DecoderDelay = 529;
