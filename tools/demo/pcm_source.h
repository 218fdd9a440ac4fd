#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "demo/audio_window.h"
#include "demo/byte_source.h"
#include "demo/wav_reader.h"

// Sample frames read in order, in pieces, so that a long file needs no
// more memory than the pieces: PCM as PcmAudio describes it (its 'data'
// and 'frameCount' unused).
class PcmSource {
 public:
  virtual ~PcmSource() = default;
  const PcmAudio& Format() const { return format_; }
  // Reads up to 'frames' frames into 'out'; fewer only at the end, 0 once
  // the end is reached.
  virtual size_t Read(unsigned char* out, size_t frames) = 0;
  // One line when the source stopped early on damaged input, else empty.
  virtual std::string Problem() const { return ""; }

 protected:
  PcmAudio format_;
};

// The frames of PCM audio held in memory; a looping one starts over.
class MemorySource : public PcmSource {
 public:
  explicit MemorySource(const PcmAudio& audio);
  size_t Read(unsigned char* out, size_t frames) override;

 private:
  PcmAudio audio_;
  size_t at_ = 0;
};

// The frames of a PCM data chunk that starts at 'offset' in a file, read
// as they are asked for: 'format' tells them, its frameCount how many.
class FilePcmSource : public PcmSource {
 public:
  FilePcmSource(ByteSource* file, uint64_t offset, const PcmAudio& format);
  size_t Read(unsigned char* out, size_t frames) override;
  std::string Problem() const override { return problem_; }

 private:
  ByteSource* file_;
  uint64_t offset_;
  size_t frameCount_, at_ = 0;
  std::string problem_;
};

// Another source with 'skip' frames left out at its start and 'drop'
// frames at its end: the delay and padding an encoder added.
class TrimmedSource : public PcmSource {
 public:
  TrimmedSource(std::unique_ptr<PcmSource> inner, size_t skip, size_t drop);
  size_t Read(unsigned char* out, size_t frames) override;
  std::string Problem() const override { return inner_->Problem(); }

 private:
  std::unique_ptr<PcmSource> inner_;
  size_t skip_, drop_;
  std::vector<unsigned char> held_;  // the last 'drop' frames read so far
  bool ended_ = false;
};

// The frames around the play position, for the waveform handed to the
// plug-in: positions only move on, so frames before the latest one are
// let go and frames are read from the source as the position comes near.
class PcmWindow {
 public:
  explicit PcmWindow(PcmSource* source) : source_(source) {}
  // Fills the waveform as FillAudioWindow does for frames from 'position'
  // on. False when 'position' lies at or past the end of the source.
  bool Fill(uint64_t position, unsigned char (&waveform)[2][kWindowSamples]);
  // True when the source holds no frame at 'position' or after it.
  bool EndsBefore(uint64_t position);

 private:
  void Reach(uint64_t position, size_t frames);

  PcmSource* source_;
  std::vector<unsigned char> frames_;
  uint64_t base_ = 0;  // the position of the first frame held
  bool ended_ = false;
};
