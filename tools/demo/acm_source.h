#pragma once

#include <windows.h>
#include <mmreg.h>
#include <msacm.h>

#include <memory>
#include <string>
#include <vector>

#include "demo/mp3_scan.h"
#include "demo/pcm_source.h"

// Compressed bytes handed to the decoder in the pieces it takes: the
// blocks of a WAV data chunk, or the frames of an MP3 stream.
class CompressedInput {
 public:
  virtual ~CompressedInput() = default;
  // The next piece, or false at the end (or where the input is damaged).
  virtual bool Next(const unsigned char** piece, size_t* size) = 0;
  // One line when the input ended on damage, else empty.
  virtual std::string Problem() const { return ""; }
  // The most sample frames one piece decodes to, 0 when the format's
  // average rate tells it.
  virtual size_t MostFramesPerPiece() const { return 0; }
};

// A WAV data chunk, 'size' bytes from 'offset' in the file, in whole
// blocks.
class WaveBlockInput : public CompressedInput {
 public:
  WaveBlockInput(ByteSource* file, uint64_t offset, uint64_t size, size_t block);
  bool Next(const unsigned char** piece, size_t* size) override;
  std::string Problem() const override { return problem_; }

 private:
  ByteSource* file_;
  uint64_t offset_, size_, at_ = 0;
  size_t block_;
  std::vector<unsigned char> piece_;
  std::string problem_;
};

// The frames of an MP3 stream; a frame that does not agree with the first
// one, or that the file cuts short, ends the stream with a Problem.
class Mp3Input : public CompressedInput {
 public:
  Mp3Input(ByteSource* file, const Mp3Stream& stream)
      : file_(file), stream_(stream), at_(stream.start) {}
  bool Next(const unsigned char** piece, size_t* size) override;
  std::string Problem() const override { return problem_; }
  size_t MostFramesPerPiece() const override {
    return static_cast<size_t>(stream_.first.samples);
  }

 private:
  ByteSource* file_;
  Mp3Stream stream_;
  uint64_t at_;
  long frames_ = 0;
  unsigned char frame_[kMostMp3FrameBytes];
  std::string problem_;
};

// The Audio Compression Manager's stream calls the decoder makes, so that a
// test can put in a decoder of its own; SystemAcmCalls() are msacm32's.
struct AcmCalls {
  decltype(&acmStreamOpen) open;
  decltype(&acmStreamSize) size;
  decltype(&acmStreamPrepareHeader) prepareHeader;
  decltype(&acmStreamConvert) convert;
  decltype(&acmStreamUnprepareHeader) unprepareHeader;
  decltype(&acmStreamClose) close;
};
const AcmCalls& SystemAcmCalls();

// 16-bit PCM decoded through the system's Audio Compression Manager
// (msacm32) from input in the format 'format' (a WAVEFORMATEX and its
// extra bytes). Its buffers are sized before the stream starts and stay
// so: the output buffer holds all that one conversion can give, so that
// the decoder never keeps sound back, and what it still holds at the end
// is drained.
class AcmSource : public PcmSource {
 public:
  explicit AcmSource(const AcmCalls& calls = SystemAcmCalls()) : acm_(calls) {}
  ~AcmSource() override;
  // False with one line in 'error' when the format's fields are damaged,
  // no installed decoder takes it, or its buffers would be beyond reason;
  // 'name' describes the format for that line.
  // 'room' bounds the decoded bytes one conversion may hand out (0: all
  // the format can give); with less, the decoder keeps the rest back.
  bool Open(const std::vector<unsigned char>& format, const std::string& name,
            std::unique_ptr<CompressedInput> input, std::string* error, DWORD room = 0);
  size_t Read(unsigned char* out, size_t frames) override;
  std::string Problem() const override;

 private:
  bool Convert();

  const AcmCalls& acm_;
  HACMSTREAM stream_ = nullptr;
  ACMSTREAMHEADER header_ = {};
  std::unique_ptr<unsigned char[]> source_, decoded_;
  DWORD sourceCapacity_ = 0, decodedCapacity_ = 0;
  size_t sourceUsed_ = 0;     // bytes waiting in 'source_'
  size_t decodedStart_ = 0, decodedEnd_ = 0;
  std::unique_ptr<CompressedInput> input_;
  const unsigned char* pending_ = nullptr;  // a piece that did not fit yet
  size_t pendingSize_ = 0;
  int stalls_ = 0;
  int drains_ = 0;  // conversions since the input ended
  size_t mostPieces_ = 0;  // pieces per conversion whose sound fits the buffer, 0 for no bound
  bool inputEnded_ = false, flushed_ = false, started_ = false;
  std::string problem_;
};

// The format block the ACM's MPEG Layer-3 decoder takes for a stream
// whose first frame is 'frame'.
std::vector<unsigned char> Mp3WaveFormat(const Mp3Frame& frame);

// The most room the decoded sound of one conversion may take; a decoder
// that asks for more has been handed a damaged header.
constexpr DWORD kMostDecodedBytes = 16u << 20;

// "IMA ADPCM (format tag 0x0011)", for messages.
std::string FormatTagName(unsigned tag);
