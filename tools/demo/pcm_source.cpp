/*
 * Hands out PCM frames front to back from memory, from a file or from another source with its ends
 * cut off, and keeps a sliding stretch of them for the waveform. Data is pulled: PcmWindow asks
 * its source, a TrimmedSource asks its inner one, and a Read that gives 0 frames means the end.
 * Positions and counts are in frames; blockAlign turns them into bytes.
 */
#include "demo/pcm_source.h"

#include <cstring>

// Copies the description but not the samples: audio_.data is still the caller's pointer, so that
// memory must outlive the source.
MemorySource::MemorySource(const PcmAudio& audio) : audio_(audio) {
  format_ = audio;
  format_.data = nullptr;
  format_.frameCount = 0;
}

size_t MemorySource::Read(unsigned char* out, size_t frames) {
  size_t done = 0;
  size_t block = static_cast<size_t>(audio_.blockAlign);
  while (done < frames) {
    if (at_ >= audio_.frameCount) {
      // A looping source without frames must stop too, else n would stay 0 and the loop would not
      // end.
      if (!audio_.loops || audio_.frameCount == 0) break;
      at_ = 0;
    }
    size_t n = audio_.frameCount - at_;
    if (n > frames - done) n = frames - done;
    std::memcpy(out + done * block, audio_.data + at_ * block, n * block);
    at_ += n;
    done += n;
  }
  return done;
}

FilePcmSource::FilePcmSource(ByteSource* file, uint64_t offset, const PcmAudio& format)
    : file_(file), offset_(offset), frameCount_(format.frameCount) {
  format_ = format;
  format_.data = nullptr;
  format_.frameCount = 0;
  format_.loops = false;
}

size_t FilePcmSource::Read(unsigned char* out, size_t frames) {
  if (!problem_.empty()) return 0;
  size_t block = static_cast<size_t>(format_.blockAlign);
  size_t n = frameCount_ - at_ < frames ? frameCount_ - at_ : frames;
  // Widened before the multiplication, so that the byte offset does not wrap where size_t has 32
  // bits.
  uint64_t from = offset_ + static_cast<uint64_t>(at_) * block;
  size_t got = n > 0 ? file_->ReadAt(from, out, n * block) : 0;
  if (got < n * block) {
    problem_ = ShortReadProblem(from + got);
    // A frame cut in two is dropped: with 4-byte frames, 10 bytes count as 2 frames.
    n = got / block;
  }
  at_ += n;
  return n;
}

TrimmedSource::TrimmedSource(std::unique_ptr<PcmSource> inner, size_t skip, size_t drop)
    : inner_(std::move(inner)), skip_(skip), drop_(drop) {
  format_ = inner_->Format();
}

size_t TrimmedSource::Read(unsigned char* out, size_t frames) {
  size_t block = static_cast<size_t>(format_.blockAlign);
  std::vector<unsigned char> piece(4096 * block);
  while (skip_ > 0 && !ended_) {
    size_t want = skip_ < 4096 ? skip_ : 4096;
    size_t got = inner_->Read(piece.data(), want);
    if (got == 0) ended_ = true;
    skip_ -= got;
  }
  // Keep 'drop' frames back until the source says they were its last.
  while (!ended_ && held_.size() < (drop_ + frames) * block) {
    size_t got = inner_->Read(piece.data(), 4096);
    if (got == 0) {
      ended_ = true;
      break;
    }
    held_.insert(held_.end(), piece.begin(), piece.begin() + static_cast<long>(got * block));
  }
  size_t heldFrames = held_.size() / block;
  // Before the end the loop has left at least drop_ + frames held, so the subtraction cannot wrap.
  // With drop_ 1000 and 4096 asked for, two full reads hold 8192 and 4096 go out; if the source
  // then ends, 3096 more follow and the last 1000 are discarded.
  size_t ready = ended_ ? (heldFrames > drop_ ? heldFrames - drop_ : 0) : heldFrames - drop_;
  size_t n = ready < frames ? ready : frames;
  std::memcpy(out, held_.data(), n * block);
  held_.erase(held_.begin(), held_.begin() + static_cast<long>(n * block));
  if (ended_ && n == ready) held_.clear();
  return n;
}

// Moves base_ up to 'position', then holds 'frames' frames from there if the source has them. From
// base_ 1000 with 4096 held, position 10000 drops those, making base_ 5096, and reads 4904 more
// just to discard them.
void PcmWindow::Reach(uint64_t position, size_t frames) {
  size_t block = static_cast<size_t>(source_->Format().blockAlign);
  // Let go of the frames the position has left behind.
  if (position > base_) {
    uint64_t behind = position - base_;
    size_t held = frames_.size() / block;
    size_t drop = behind < held ? static_cast<size_t>(behind) : held;
    frames_.erase(frames_.begin(), frames_.begin() + static_cast<long>(drop * block));
    base_ += drop;
    // A position beyond everything held: read up to it and let it go.
    std::vector<unsigned char> skip(4096 * block);
    while (!ended_ && base_ < position) {
      uint64_t gap = position - base_;
      size_t want = gap < 4096 ? static_cast<size_t>(gap) : 4096;
      size_t got = source_->Read(skip.data(), want);
      if (got == 0) ended_ = true;
      base_ += got;
    }
  }
  while (!ended_ && frames_.size() / block < frames) {
    size_t want = frames - frames_.size() / block;
    if (want < 4096) want = 4096;
    size_t old = frames_.size();
    frames_.resize(old + want * block);
    size_t got = source_->Read(frames_.data() + old, want);
    frames_.resize(old + got * block);
    if (got == 0) ended_ = true;
  }
}

bool PcmWindow::Fill(uint64_t position, unsigned char (&waveform)[2][kWindowSamples]) {
  Reach(position, kWindowSamples);
  PcmAudio view = source_->Format();
  size_t block = static_cast<size_t>(view.blockAlign);
  uint64_t offset = position > base_ ? position - base_ : 0;
  size_t held = frames_.size() / block;
  // The view is just a stretch of the source, so a looping format must not wrap around inside it.
  view.loops = false;
  view.data = frames_.data();
  view.frameCount = held;
  return FillAudioWindow(view, offset, waveform) && position >= base_;
}

bool PcmWindow::EndsBefore(uint64_t position) {
  Reach(position, 1);
  size_t block = static_cast<size_t>(source_->Format().blockAlign);
  return position < base_ || position - base_ >= frames_.size() / block;
}
