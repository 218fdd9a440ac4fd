#include "demo/acm_source.h"

#include <cstdio>
#include <cstring>

namespace {

// The compressed bytes handed to one conversion: the MP3 decoder and the
// ADPCM ones convert whole pieces at a time.
constexpr DWORD kSourceBytes = 32768;

}  // namespace

WaveBlockInput::WaveBlockInput(const unsigned char* data, size_t size, size_t block)
    : data_(data), size_(size), block_(block == 0 ? 1 : block) {}

bool WaveBlockInput::Next(const unsigned char** piece, size_t* size) {
  if (at_ >= size_) return false;
  size_t n = size_ - at_;
  size_t whole = (kSourceBytes / 2 / block_) * block_;
  if (whole == 0) whole = block_;
  if (n > whole) n = whole;
  *piece = data_ + at_;
  *size = n;
  at_ += n;
  return true;
}

bool Mp3Input::Next(const unsigned char** piece, size_t* size) {
  if (!problem_.empty()) return false;
  Mp3Frame frame;
  switch (NextMp3Frame(bytes_, stream_, at_, &frame)) {
    case Mp3Step::kFrame:
      *piece = bytes_ + at_;
      *size = frame.length;
      at_ += frame.length;
      ++frames_;
      return true;
    case Mp3Step::kEnd:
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

AcmSource::~AcmSource() {
  if (stream_ == nullptr) return;
  if (header_.fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) {
    // The lengths must be the prepared ones again before unpreparing.
    header_.cbSrcLength = sourceCapacity_;
    header_.cbDstLength = decodedCapacity_;
    acmStreamUnprepareHeader(stream_, &header_, 0);
  }
  acmStreamClose(stream_, 0);
}

bool AcmSource::Open(const std::vector<unsigned char>& format, const std::string& name,
                     std::unique_ptr<CompressedInput> input, std::string* error) {
  // The format block may be shorter than a WAVEFORMATEX (a WAVEFORMAT of
  // 16 bytes has no cbSize): pad it with zeros.
  std::vector<unsigned char> source = format;
  if (source.size() < sizeof(WAVEFORMATEX)) source.resize(sizeof(WAVEFORMATEX), 0);
  auto* from = reinterpret_cast<WAVEFORMATEX*>(source.data());
  if (sizeof(WAVEFORMATEX) + from->cbSize > source.size()) {
    from->cbSize = static_cast<WORD>(source.size() - sizeof(WAVEFORMATEX));
  }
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
  MMRESULT result = acmStreamOpen(&stream_, nullptr, from, &to, nullptr, 0, 0,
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
  if (acmStreamSize(stream_, sourceCapacity_, &decoded, ACM_STREAMSIZEF_SOURCE) !=
          MMSYSERR_NOERROR ||
      decoded == 0) {
    decoded = kSourceBytes * 16;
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
  decodedCapacity_ = decoded;
  source_.resize(sourceCapacity_);
  decoded_.resize(decodedCapacity_);
  header_.cbStruct = sizeof(header_);
  header_.pbSrc = source_.data();
  header_.cbSrcLength = sourceCapacity_;
  header_.pbDst = decoded_.data();
  header_.cbDstLength = decodedCapacity_;
  result = acmStreamPrepareHeader(stream_, &header_, 0);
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
    std::memcpy(source_.data() + sourceUsed_, pending_, pendingSize_);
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
  MMRESULT result = acmStreamConvert(stream_, &header_, flags);
  if (result != MMSYSERR_NOERROR) {
    problem_ = "the decoder stopped (acmStreamConvert error " + std::to_string(result) + ")";
    flushed_ = true;
    return false;
  }
  size_t used = header_.cbSrcLengthUsed <= sourceUsed_ ? header_.cbSrcLengthUsed : sourceUsed_;
  std::memmove(source_.data(), source_.data() + used, sourceUsed_ - used);
  sourceUsed_ -= used;
  decodedStart_ = 0;
  decodedEnd_ = header_.cbDstLengthUsed <= decodedCapacity_ ? header_.cbDstLengthUsed : 0;
  if (inputEnded_) flushed_ = true;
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
    std::memcpy(out + done * block, decoded_.data() + decodedStart_, n * block);
    decodedStart_ += n * block;
    done += n;
  }
  return done;
}

std::string AcmSource::Problem() const {
  return problem_.empty() && input_ != nullptr ? input_->Problem() : problem_;
}
