/*
 * Repairs or rejects a compressed format block in place. PrepareDecoderFormat first makes sure
 * that the 18 header bytes exist and that cbSize fits the buffer; the unchecked U16 and U32 reads
 * after that depend on it. It then branches on the format tag: an MP3 rate may be raised, while
 * both ADPCM kinds pass through CheckAdpcmBlocks and then a test of their own.
 */
#include "demo/decoder_format.h"

namespace {

// The fields of a WAVEFORMATEX, by their byte offsets.
constexpr size_t kFormatHeaderBytes = 18;
constexpr size_t kChannels = 2, kAvgBytesPerSec = 8, kBlockAlign = 12, kBitsPerSample = 14,
                 kExtraSize = 16, kExtra = 18;

// Little-endian, with no bounds check: the caller must know that at + 1 lies inside the buffer.
uint32_t U16(const std::vector<unsigned char>& f, size_t at) {
  return static_cast<uint32_t>(f[at] | (f[at + 1] << 8));
}

uint32_t U32(const std::vector<unsigned char>& f, size_t at) {
  return U16(f, at) | (U16(f, at + 2) << 16);
}

void Put32(std::vector<unsigned char>* f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*f)[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

bool Fail(std::string* error, const std::string& text) {
  *error = text;
  return false;
}

// An ADPCM block: a header of 'headerBytes' per channel, then 4-bit
// samples; the header holds 'headerSamples' samples per channel.
bool CheckAdpcmBlocks(const std::vector<unsigned char>& f, const std::string& name,
                      uint32_t headerBytes, uint32_t headerSamples, std::string* error) {
  uint32_t channels = U16(f, kChannels);
  uint32_t block = U16(f, kBlockAlign);
  uint32_t bits = U16(f, kBitsPerSample);
  if (channels < 1 || channels > 2) {
    return Fail(error, name + " with " + std::to_string(channels) +
                           " channels: only mono and stereo are played");
  }
  if (bits != 4) {
    return Fail(error, name + " of " + std::to_string(bits) + "-bit samples: only 4 bits are decoded");
  }
  // cbSize was already cut to the bytes present, so a value of 2 or more proves that the field at
  // offset 18 can be read.
  if (U16(f, kExtraSize) < 2) {
    return Fail(error, name + " fmt chunk without its samples-per-block field");
  }
  uint32_t samples = U16(f, kExtra);
  // The headers plus at least one data byte: 15 for a stereo block with 7-byte headers. This also
  // keeps the subtraction below from wrapping.
  uint32_t least = headerBytes * channels + 1;
  if (block < least) {
    return Fail(error, name + " with block align " + std::to_string(block) +
                           ": the header is damaged (a block of " + std::to_string(channels) +
                           " channel(s) takes " + std::to_string(least) + " bytes or more)");
  }
  // Each data byte holds two samples, shared among the channels. A mono block of 256 bytes with a
  // 4-byte header gives (256 - 4) * 2 / 1 + 1 = 505.
  uint32_t expected = (block - headerBytes * channels) * 2 / channels + headerSamples;
  if (samples != expected) {
    return Fail(error, name + " with " + std::to_string(samples) + " samples per block of " +
                           std::to_string(block) + " bytes: the header is damaged (such a block "
                           "holds " + std::to_string(expected) + ")");
  }
  return true;
}

}  // namespace

bool PrepareDecoderFormat(std::vector<unsigned char>* format, const std::string& name,
                          std::string* error) {
  std::vector<unsigned char>& f = *format;
  // A WAVEFORMAT of 16 bytes has no cbSize: padded with zeros.
  if (f.size() < kFormatHeaderBytes) f.resize(kFormatHeaderBytes, 0);
  uint32_t extra = U16(f, kExtraSize);
  // A 20-byte block that claims 10 extra bytes has its cbSize cut to 2.
  if (kFormatHeaderBytes + extra > f.size()) {
    extra = static_cast<uint32_t>(f.size() - kFormatHeaderBytes);
    f[kExtraSize] = static_cast<unsigned char>(extra);
    f[kExtraSize + 1] = static_cast<unsigned char>(extra >> 8);
  }
  switch (U16(f, 0)) {
    case kWaveFormatMpegLayer3:
      if (U32(f, kAvgBytesPerSec) < kLeastMp3BytesPerSecond) {
        Put32(&f, kAvgBytesPerSec, kLeastMp3BytesPerSecond);
      }
      return true;
    case kWaveFormatImaAdpcm:
      // Per channel: a 4-byte header with one sample, then 4-bit samples
      // in 4-byte words.
      if (!CheckAdpcmBlocks(f, name, 4, 1, error)) return false;
      // CheckAdpcmBlocks has limited the channels to 1 or 2, so the divisor is 4 or 8 and not
      // zero.
      if (U16(f, kBlockAlign) % (4 * U16(f, kChannels)) != 0) {
        return Fail(error, name + " with block align " + std::to_string(U16(f, kBlockAlign)) +
                               ": the header is damaged (blocks are whole 4-byte words per "
                               "channel)");
      }
      return true;
    case kWaveFormatMsAdpcm: {
      // Per channel: a 7-byte header with two samples; then the extra
      // bytes name the coefficient pairs, 7 or more.
      if (!CheckAdpcmBlocks(f, name, 7, 2, error)) return false;
      // The pair count follows the samples-per-block field, so it is read when cbSize covers both,
      // else taken as 0 and refused below. Seven pairs of 4 bytes need a cbSize of at least 4 + 28
      // = 32.
      uint32_t pairs = U16(f, kExtraSize) >= 4 ? U16(f, kExtra + 2) : 0;
      if (pairs < 7 || U16(f, kExtraSize) < 4 + 4 * pairs) {
        return Fail(error, name + " fmt chunk without its 7 or more coefficient pairs");
      }
      return true;
    }
  }
  // Other tags get the padding and the cbSize limit but no check of their fields.
  return true;
}
