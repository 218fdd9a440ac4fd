#include "demo/wav_reader.h"

#include <cstring>

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The tail of every WAVE sub-format GUID; the first two bytes hold the tag.
constexpr unsigned char kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};

uint16_t U16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t U32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool Fail(std::string* error, const std::string& text) {
  *error = text;
  return false;
}

std::string Id(const unsigned char* p) {
  std::string id;
  for (int i = 0; i < 4; ++i) id += (p[i] >= 0x20 && p[i] < 0x7f) ? static_cast<char>(p[i]) : '?';
  return id;
}

struct Format {
  uint16_t tag = 0;
  int channels = 0, sampleRate = 0, blockAlign = 0, bits = 0;
};

bool ReadFormat(const unsigned char* chunk, uint32_t size, Format* format, std::string* error) {
  if (size < 16) return Fail(error, "fmt chunk of " + std::to_string(size) + " bytes, 16 needed");
  format->tag = U16(chunk);
  format->channels = U16(chunk + 2);
  format->sampleRate = static_cast<int>(U32(chunk + 4));
  format->blockAlign = U16(chunk + 12);
  format->bits = U16(chunk + 14);
  if (format->tag == kFormatExtensible) {
    // cbSize (2), valid bits (2), channel mask (4), sub-format GUID (16).
    if (size < 40 || U16(chunk + 16) < 22) {
      return Fail(error, "WAVE_FORMAT_EXTENSIBLE fmt chunk too short (" + std::to_string(size) +
                             " bytes, 40 needed)");
    }
    const unsigned char* guid = chunk + 24;
    if (std::memcmp(guid + 2, kSubFormatTail, sizeof(kSubFormatTail)) != 0 ||
        U16(guid) != kFormatPcm) {
      return Fail(error, "WAVE_FORMAT_EXTENSIBLE with sub-format " + std::to_string(U16(guid)) +
                             ", not PCM");
    }
    int valid = U16(chunk + 18);
    if (valid != 0 && valid != format->bits) {
      return Fail(error, std::to_string(valid) + " valid bits in " + std::to_string(format->bits) +
                             "-bit samples: only full 8 or 16-bit samples are read");
    }
  } else if (format->tag != kFormatPcm) {
    return Fail(error, "format tag " + std::to_string(format->tag) + " is not PCM (1)");
  }
  if (format->bits != 8 && format->bits != 16) {
    return Fail(error, std::to_string(format->bits) + "-bit samples: only 8 and 16 bits are read");
  }
  if (format->channels != 1 && format->channels != 2) {
    return Fail(error, std::to_string(format->channels) +
                           " channels: only mono and stereo are read");
  }
  if (format->sampleRate <= 0) return Fail(error, "sample rate 0");
  if (format->blockAlign != format->channels * format->bits / 8) {
    return Fail(error, "block align " + std::to_string(format->blockAlign) + " does not match " +
                           std::to_string(format->channels) + " x " +
                           std::to_string(format->bits) + "-bit samples");
  }
  return true;
}

}  // namespace

bool ReadWave(const unsigned char* bytes, size_t size, PcmAudio* out, std::string* error) {
  if (size == 0) return Fail(error, "empty file");
  if (size < 12) return Fail(error, "truncated RIFF header (" + std::to_string(size) + " bytes)");
  if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
    return Fail(error, "not a RIFF WAVE file");
  }
  // The RIFF size is often wrong in files that were cut or streamed; the
  // chunks are walked up to whichever ends first, the file or the RIFF.
  size_t end = size;
  uint64_t riffEnd = 8ull + U32(bytes + 4);
  if (riffEnd < end) end = static_cast<size_t>(riffEnd);

  Format format;
  bool haveFormat = false;
  const unsigned char* data = nullptr;
  uint32_t dataSize = 0;
  size_t at = 12;
  while (end - at >= 8) {
    const unsigned char* header = bytes + at;
    uint32_t chunkSize = U32(header + 4);
    size_t body = at + 8;
    if (chunkSize > size - body) {
      return Fail(error, Id(header) + " chunk claims " + std::to_string(chunkSize) +
                             " bytes, the file has " + std::to_string(size - body) +
                             " after its header");
    }
    if (std::memcmp(header, "fmt ", 4) == 0) {
      if (haveFormat) return Fail(error, "two fmt chunks");
      if (!ReadFormat(bytes + body, chunkSize, &format, error)) return false;
      haveFormat = true;
    } else if (std::memcmp(header, "data", 4) == 0) {
      if (data != nullptr) return Fail(error, "two data chunks");
      data = bytes + body;
      dataSize = chunkSize;
    }
    // Chunks are padded to an even size; a pad byte missing at the very end
    // of the file is forgiven.
    uint64_t next = static_cast<uint64_t>(body) + chunkSize + (chunkSize & 1u);
    if (next >= end) break;
    at = static_cast<size_t>(next);
  }
  if (!haveFormat) return Fail(error, "no fmt chunk");
  if (data == nullptr) return Fail(error, "no data chunk");

  out->channels = format.channels;
  out->sampleRate = format.sampleRate;
  out->bitsPerSample = format.bits;
  out->blockAlign = format.blockAlign;
  out->data = data;
  // A last frame cut short carries no whole sample for every channel.
  out->frameCount = dataSize / static_cast<uint32_t>(format.blockAlign);
  out->loops = false;
  return true;
}
