#include "demo/acm_source.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "demo/decoder_format.h"

namespace {

// The compressed bytes handed to one conversion: the MP3 decoder and the
// ADPCM ones convert whole pieces at a time.
constexpr DWORD kSourceBytes = 32768;

// The most sample frames one byte of MP3 decodes to: MPEG-2 at 8 kbit/s
// and 24 kHz (24-byte frames of 576 samples). The output buffer of an MP3
// stream is sized from it, not from the average rate its header claims.
constexpr DWORD kMostMp3FramesPerByte = 24;

// A decoder that gives sound at the end without taking input: how many
// such conversions are drained before it is taken for stuck.
constexpr int kMostDrains = 64;

}  // namespace

WaveBlockInput::WaveBlockInput(ByteSource* file, uint64_t offset, uint64_t size, size_t block)
    : file_(file), offset_(offset), size_(size), block_(block == 0 ? 1 : block) {}

bool WaveBlockInput::Next(const unsigned char** piece, size_t* size) {
  if (at_ >= size_ || !problem_.empty()) return false;
  size_t whole = (kSourceBytes / 2 / block_) * block_;
  if (whole == 0) whole = block_;
  size_t n = size_ - at_ < whole ? static_cast<size_t>(size_ - at_) : whole;
  piece_.resize(n);
  size_t got = file_->ReadAt(offset_ + at_, piece_.data(), n);
  if (got < n) {
    problem_ = ShortReadProblem(offset_ + at_ + got);
    return false;
  }
  *piece = piece_.data();
  *size = n;
  at_ += n;
  return true;
}

bool Mp3Input::Next(const unsigned char** piece, size_t* size) {
  if (!problem_.empty()) return false;
  Mp3Frame frame;
  switch (NextMp3Frame(file_, stream_, at_, &frame)) {
    case Mp3Step::kFrame: {
      size_t got = file_->ReadAt(at_, frame_, frame.length);
      if (got < frame.length) {
        problem_ = ShortReadProblem(at_ + got);
        return false;
      }
      *piece = frame_;
      *size = frame.length;
      at_ += frame.length;
      ++frames_;
      return true;
    }
    case Mp3Step::kEnd:
      return false;
    case Mp3Step::kUnreadable:
      problem_ = ShortReadProblem(at_);
      return false;
    case Mp3Step::kDamaged:
      problem_ = "the MP3 stream is damaged at byte " + std::to_string(at_) + ", after " +
                 std::to_string(frames_) + " frames; the run stopped there";
      return false;
    case Mp3Step::kTruncated:
      problem_ = "the MP3 stream is cut short inside frame " + std::to_string(frames_ + 1) +
                 " (byte " + std::to_string(at_) + "); the run stopped there";
      return false;
  }
  return false;
}

std::vector<unsigned char> Mp3WaveFormat(const Mp3Frame& frame) {
  MPEGLAYER3WAVEFORMAT f = {};
  f.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
  f.wfx.nChannels = static_cast<WORD>(frame.channels);
  f.wfx.nSamplesPerSec = static_cast<DWORD>(frame.sampleRate);
  f.wfx.nAvgBytesPerSec = static_cast<DWORD>(frame.bitrate) * 125;
  f.wfx.nBlockAlign = 1;
  f.wfx.wBitsPerSample = 0;
  f.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
  f.wID = MPEGLAYER3_ID_MPEG;
  f.fdwFlags = MPEGLAYER3_FLAG_PADDING_OFF;
  f.nBlockSize = static_cast<WORD>(frame.length);
  f.nFramesPerBlock = 1;
  f.nCodecDelay = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(&f);
  return std::vector<unsigned char>(p, p + sizeof(f));
}

std::string FormatTagName(unsigned tag) {
  struct Named {
    unsigned tag;
    const char* name;
  };
  static const Named names[] = {
      {0x0002, "Microsoft ADPCM"}, {0x0003, "IEEE float"}, {0x0006, "A-law"},
      {0x0007, "mu-law"},          {0x0011, "IMA ADPCM"},  {0x0031, "GSM 6.10"},
      {0x0050, "MPEG Layer-1/2"},  {0x0055, "MPEG Layer-3"}, {0x0161, "Windows Media Audio"},
      {0x2000, "AC-3"},            {0x00ff, "AAC"}};
  char code[24];
  std::snprintf(code, sizeof(code), "format tag 0x%04x", tag);
  for (const Named& n : names) {
    if (n.tag == tag) return std::string(n.name) + " (" + code + ")";
  }
  return code;
}

const AcmCalls& SystemAcmCalls() {
  static const AcmCalls calls = {acmStreamOpen,          acmStreamSize,
                                 acmStreamPrepareHeader, acmStreamConvert,
                                 acmStreamUnprepareHeader, acmStreamClose};
  return calls;
}

AcmSource::~AcmSource() {
  if (stream_ == nullptr) return;
  if (header_.fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) {
    // The lengths must be the prepared ones again before unpreparing.
    header_.cbSrcLength = sourceCapacity_;
    header_.cbDstLength = decodedCapacity_;
    acm_.unprepareHeader(stream_, &header_, 0);
  }
  acm_.close(stream_, 0);
}

bool AcmSource::Open(const std::vector<unsigned char>& format, const std::string& name,
                     std::unique_ptr<CompressedInput> input, std::string* error, DWORD room) {
  std::vector<unsigned char> source = format;
  if (!PrepareDecoderFormat(&source, name, error)) return false;
  auto* from = reinterpret_cast<WAVEFORMATEX*>(source.data());
  WAVEFORMATEX to = {};
  to.wFormatTag = WAVE_FORMAT_PCM;
  to.nChannels = from->nChannels;
  to.nSamplesPerSec = from->nSamplesPerSec;
  to.wBitsPerSample = 16;
  to.nBlockAlign = static_cast<WORD>(to.nChannels * 2);
  to.nAvgBytesPerSec = to.nSamplesPerSec * to.nBlockAlign;
  if (to.nChannels < 1 || to.nChannels > 2 || to.nSamplesPerSec == 0) {
    *error = name + " with " + std::to_string(to.nChannels) + " channels at " +
             std::to_string(to.nSamplesPerSec) + " Hz: only mono and stereo are played";
    return false;
  }
  MMRESULT result = acm_.open(&stream_, nullptr, from, &to, nullptr, 0, 0,
                                  ACM_STREAMOPENF_NONREALTIME);
  if (result != MMSYSERR_NOERROR) {
    stream_ = nullptr;
    *error = "no installed decoder takes " + name + ", " + std::to_string(to.nChannels) +
             " channel(s) at " + std::to_string(to.nSamplesPerSec) + " Hz (acmStreamOpen error " +
             std::to_string(result) + ")";
    return false;
  }
  sourceCapacity_ = kSourceBytes;
  DWORD decoded = 0;
  if (from->wFormatTag == kWaveFormatMpegLayer3) {
    // The decoder's answer follows the average rate, which a variable bit
    // rate stream's header need not tell truly.
    decoded = kSourceBytes * kMostMp3FramesPerByte * to.nBlockAlign;
  } else if (acm_.size(stream_, sourceCapacity_, &decoded, ACM_STREAMSIZEF_SOURCE) !=
                 MMSYSERR_NOERROR ||
             decoded == 0) {
    decoded = kSourceBytes * 16;
  }
  if (decoded > kMostDecodedBytes) {
    *error = "the decoder of " + name + " asks for " + std::to_string(decoded >> 20) +
             " MB to decode " + std::to_string(kSourceBytes >> 10) +
             " KB: the format's header is damaged";
    return false;
  }
  // A variable bit rate stream's pieces may be far smaller than the
  // average rate says (quiet frames): bound the pieces per conversion by
  // what each can decode to, so that no sound is cut off for want of room.
  input_ = std::move(input);
  size_t most = input_->MostFramesPerPiece();
  if (most > 0) {
    size_t per = most * static_cast<size_t>(to.nBlockAlign);
    if (decoded < 64 * per) decoded = static_cast<DWORD>(64 * per);
    mostPieces_ = decoded / per - 2;
  }
  if (room > 0 && room < decoded) decoded = room;
  decodedCapacity_ = decoded;
  source_.reset(new (std::nothrow) unsigned char[sourceCapacity_]);
  decoded_.reset(new (std::nothrow) unsigned char[decodedCapacity_]);
  if (source_ == nullptr || decoded_ == nullptr) {
    *error = "no memory for the decoder's buffers (" + std::to_string(decodedCapacity_ >> 10) +
             " KB)";
    return false;
  }
  header_.cbStruct = sizeof(header_);
  header_.pbSrc = source_.get();
  header_.cbSrcLength = sourceCapacity_;
  header_.pbDst = decoded_.get();
  header_.cbDstLength = decodedCapacity_;
  result = acm_.prepareHeader(stream_, &header_, 0);
  if (result != MMSYSERR_NOERROR) {
    *error = "the decoder for " + name + " refuses its buffers (error " + std::to_string(result) +
             ")";
    return false;
  }
  format_.channels = to.nChannels;
  format_.sampleRate = static_cast<int>(to.nSamplesPerSec);
  format_.bitsPerSample = 16;
  format_.blockAlign = to.nBlockAlign;
  return true;
}

// One conversion: fills the source buffer from the input, converts, keeps
// what the decoder left of the source. False when nothing more will come.
bool AcmSource::Convert() {
  size_t pieces = 0;
  while (!inputEnded_ && (mostPieces_ == 0 || pieces < mostPieces_)) {
    if (pending_ == nullptr && !input_->Next(&pending_, &pendingSize_)) {
      inputEnded_ = true;
      break;
    }
    if (pendingSize_ > sourceCapacity_ - sourceUsed_) {
      // Cannot happen with the pieces the inputs make (at most half the
      // buffer); refuse a piece that does not fit an empty buffer.
      if (sourceUsed_ == 0) {
        problem_ = "a piece of " + std::to_string(pendingSize_) + " bytes is too large to decode";
        flushed_ = true;
        return false;
      }
      break;  // the piece waits for the next conversion
    }
    std::memcpy(source_.get() + sourceUsed_, pending_, pendingSize_);
    sourceUsed_ += pendingSize_;
    pending_ = nullptr;
    ++pieces;
    if (sourceUsed_ >= sourceCapacity_ / 2) break;
  }
  if (flushed_) return false;
  header_.cbSrcLength = static_cast<DWORD>(sourceUsed_);
  header_.cbDstLength = decodedCapacity_;
  header_.cbSrcLengthUsed = 0;
  header_.cbDstLengthUsed = 0;
  DWORD flags = inputEnded_ ? ACM_STREAMCONVERTF_END : ACM_STREAMCONVERTF_BLOCKALIGN;
  if (!started_) flags |= ACM_STREAMCONVERTF_START;
  started_ = true;
  MMRESULT result = acm_.convert(stream_, &header_, flags);
  if (result != MMSYSERR_NOERROR) {
    problem_ = "the decoder stopped (acmStreamConvert error " + std::to_string(result) + ")";
    flushed_ = true;
    return false;
  }
  size_t used = header_.cbSrcLengthUsed <= sourceUsed_ ? header_.cbSrcLengthUsed : sourceUsed_;
  std::memmove(source_.get(), source_.get() + used, sourceUsed_ - used);
  sourceUsed_ -= used;
  decodedStart_ = 0;
  decodedEnd_ = header_.cbDstLengthUsed <= decodedCapacity_ ? header_.cbDstLengthUsed : 0;
  if (inputEnded_) {
    // What the decoder still holds comes out only with the END flag: keep
    // converting until a conversion gives nothing.
    if (decodedEnd_ == 0 && used == 0) {
      flushed_ = true;
      return false;
    }
    if (++drains_ > kMostDrains) {
      problem_ = "the decoder does not stop giving sound after its input ended";
      flushed_ = true;
      return false;
    }
    return true;
  }
  // A decoder that takes nothing and gives nothing from a full buffer will
  // not go on.
  stalls_ = used == 0 && decodedEnd_ == 0 ? stalls_ + 1 : 0;
  if (stalls_ >= 3) {
    problem_ = "the decoder takes no more input";
    flushed_ = true;
    return false;
  }
  return true;
}

size_t AcmSource::Read(unsigned char* out, size_t frames) {
  size_t block = static_cast<size_t>(format_.blockAlign);
  size_t done = 0;
  while (done < frames) {
    if (decodedEnd_ - decodedStart_ < block) {
      if (!Convert()) break;
      continue;
    }
    size_t n = (decodedEnd_ - decodedStart_) / block;
    if (n > frames - done) n = frames - done;
    std::memcpy(out + done * block, decoded_.get() + decodedStart_, n * block);
    decodedStart_ += n * block;
    done += n;
  }
  return done;
}

std::string AcmSource::Problem() const {
  return problem_.empty() && input_ != nullptr ? input_->Problem() : problem_;
}
