/*
 * Turns an audio file or memory block into 16-bit or plain PCM sources, after telling its kind
 * from its first bytes. Opening stores the layout, format and file pointer in members; NewSource
 * builds a fresh reading chain from them each time, so sources keep separate positions. PCM is
 * read straight from the file, while compressed kinds go through an input, the ACM decoder and
 * then optional trimming or a frame limit. Opening must succeed first, and the ByteSource must
 * outlive the sources, whose inputs hold a bare pointer to it.
 */
#include "demo/audio_file.h"

#include <vector>

#include "demo/acm_source.h"
#include "demo/sniff.h"

namespace {

// A source that ends after 'frames' frames.
class LimitedSource : public PcmSource {
 public:
  LimitedSource(std::unique_ptr<PcmSource> inner, size_t frames)
      : inner_(std::move(inner)), left_(frames) {
    // Read from the member, since the parameter has already been moved from and is null here.
    format_ = inner_->Format();
  }
  size_t Read(unsigned char* out, size_t frames) override {
    // With 100 frames left, a request for 4096 asks for 100. Only frames really delivered are
    // deducted, so a short read does not use up the limit.
    size_t n = inner_->Read(out, frames < left_ ? frames : left_);
    left_ -= n;
    return n;
  }
  std::string Problem() const override { return inner_->Problem(); }

 private:
  std::unique_ptr<PcmSource> inner_;
  size_t left_;
};

}  // namespace

bool AudioFile::Open(const unsigned char* bytes, size_t size, std::string* error,
                     std::string* note) {
  memory_ = std::make_unique<MemoryBytes>(bytes, size);
  return Open(memory_.get(), error, note);
}

bool AudioFile::Open(ByteSource* file, std::string* error, std::string* note) {
  if (file->Size() == 0) {
    *error = "empty file";
    return false;
  }
  file_ = file;
  std::vector<unsigned char> head(
      static_cast<size_t>(file->Size() < kSniffHeadBytes ? file->Size() : kSniffHeadBytes));
  // Shrinks the buffer to what was really read, so that zero fill after a short read is not
  // sniffed as file content.
  head.resize(file->ReadAt(0, head.data(), head.size()));
  std::string what;
  switch (SniffAudio(head.data(), head.size(), &what)) {
    case AudioKind::kOther:
      *error = what;
      return false;
    case AudioKind::kWave: {
      if (!ReadWaveLayout(file, &layout_, error)) return false;
      *note = layout_.note;
      // PCM needs no decoder, so this branch returns before the trial decode below and checks the
      // frame count instead.
      if (layout_.formatTag == kWaveFormatPcm) {
        kind_ = Kind::kPcm;
        if (!ReadPcmFormat(layout_, &pcm_, error)) return false;
        if (pcm_.frameCount == 0) {
          *error = "no samples in the data chunk";
          return false;
        }
        description_ = "PCM WAV";
        return true;
      }
      kind_ = Kind::kCompressedWave;
      format_ = layout_.format;
      formatName_ = FormatTagName(layout_.formatTag);
      totalFrames_ = layout_.factFrames;
      description_ = "WAV of " + formatName_;
      break;
    }
    case AudioKind::kMp3:
      if (!OpenMp3(file, &mp3_, error)) return false;
      kind_ = Kind::kMp3;
      format_ = Mp3WaveFormat(mp3_.first);
      formatName_ = DescribeMp3(mp3_.first);
      description_ = "MP3: " + formatName_;
      break;
  }
  // Try the decoder now, so that a format none takes, or a stream of which
  // nothing decodes, is told at once.
  std::unique_ptr<PcmSource> probe = NewSource(error);
  if (probe == nullptr) return false;
  std::vector<unsigned char> frame(static_cast<size_t>(probe->Format().blockAlign));
  // One frame is enough: Read keeps converting until a frame comes out or the source ends. The
  // probe is then dropped, and later sources start again from the beginning.
  if (probe->Read(frame.data(), 1) == 0) {
    *error = probe->Problem().empty() ? "no sound in the " + formatName_ + " stream"
                                      : probe->Problem();
    return false;
  }
  return true;
}

std::unique_ptr<PcmSource> AudioFile::NewSource(std::string* error) const {
  if (kind_ == Kind::kPcm) {
    return std::make_unique<FilePcmSource>(file_, layout_.dataOffset, pcm_);
  }
  std::unique_ptr<CompressedInput> input;
  if (kind_ == Kind::kMp3) {
    input = std::make_unique<Mp3Input>(file_, mp3_);
  } else {
    input = std::make_unique<WaveBlockInput>(file_, layout_.dataOffset, layout_.dataSize,
                                             static_cast<size_t>(layout_.blockAlign));
  }
  auto acm = std::make_unique<AcmSource>();
  if (!acm->Open(format_, formatName_, std::move(input), error)) return nullptr;
  std::unique_ptr<PcmSource> source = std::move(acm);
  // The decoder's own delay shifts the sound later, so it is added to the trim at the start and
  // taken off the trim at the end. If that delay were 500, an encoder delay of 576 and padding of
  // 1000 would give 1076 and 500; padding of 400 gives 0, as the subtraction would go negative.
  if (kind_ == Kind::kMp3 && mp3_.gapless) {
    source = std::make_unique<TrimmedSource>(
        std::move(source), static_cast<size_t>(mp3_.encoderDelay + kMp3DecoderDelay),
        static_cast<size_t>(mp3_.encoderPadding) > kMp3DecoderDelay
            ? static_cast<size_t>(mp3_.encoderPadding - kMp3DecoderDelay)
            : 0);
  }
  // A count of 0 means no limit. Otherwise this cuts the extra frames a last, partly filled block
  // decodes to.
  if (totalFrames_ > 0) source = std::make_unique<LimitedSource>(std::move(source), totalFrames_);
  return source;
}
