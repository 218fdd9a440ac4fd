#include "demo/wav_reader.h"

#include <cstring>

namespace {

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

bool ReadFormat(const unsigned char* chunk, uint32_t size, WaveLayout* layout,
                std::string* error) {
  if (size < 16) return Fail(error, "fmt chunk of " + std::to_string(size) + " bytes, 16 needed");
  layout->formatTag = U16(chunk);
  layout->channels = U16(chunk + 2);
  layout->sampleRate = static_cast<int>(U32(chunk + 4));
  layout->blockAlign = U16(chunk + 12);
  layout->bitsPerSample = U16(chunk + 14);
  if (layout->formatTag == kWaveFormatExtensible) {
    // cbSize (2), valid bits (2), channel mask (4), sub-format GUID (16).
    if (size < 40 || U16(chunk + 16) < 22) {
      return Fail(error, "WAVE_FORMAT_EXTENSIBLE fmt chunk too short (" + std::to_string(size) +
                             " bytes, 40 needed)");
    }
    const unsigned char* guid = chunk + 24;
    if (std::memcmp(guid + 2, kSubFormatTail, sizeof(kSubFormatTail)) != 0 ||
        U16(guid) != kWaveFormatPcm) {
      return Fail(error, "WAVE_FORMAT_EXTENSIBLE with sub-format " + std::to_string(U16(guid)) +
                             ", not PCM");
    }
    int valid = U16(chunk + 18);
    if (valid != 0 && valid != layout->bitsPerSample) {
      return Fail(error, std::to_string(valid) + " valid bits in " +
                             std::to_string(layout->bitsPerSample) +
                             "-bit samples: only full 8 or 16-bit samples are read");
    }
    layout->formatTag = kWaveFormatPcm;
  }
  layout->format = chunk;
  layout->formatSize = size;
  return true;
}

bool CheckPcm(const WaveLayout& layout, std::string* error) {
  if (layout.formatTag != kWaveFormatPcm) {
    return Fail(error, "format tag " + std::to_string(layout.formatTag) + " is not PCM (1)");
  }
  if (layout.bitsPerSample != 8 && layout.bitsPerSample != 16) {
    return Fail(error, std::to_string(layout.bitsPerSample) +
                           "-bit samples: only 8 and 16 bits are read");
  }
  if (layout.channels != 1 && layout.channels != 2) {
    return Fail(error, std::to_string(layout.channels) +
                           " channels: only mono and stereo are read");
  }
  if (layout.sampleRate <= 0) return Fail(error, "sample rate 0");
  if (layout.blockAlign != layout.channels * layout.bitsPerSample / 8) {
    return Fail(error, "block align " + std::to_string(layout.blockAlign) + " does not match " +
                           std::to_string(layout.channels) + " x " +
                           std::to_string(layout.bitsPerSample) + "-bit samples");
  }
  return true;
}

}  // namespace

bool ReadWaveLayout(const unsigned char* bytes, size_t size, WaveLayout* out,
                    std::string* error) {
  if (size == 0) return Fail(error, "empty file");
  if (size < 12) return Fail(error, "truncated RIFF header (" + std::to_string(size) + " bytes)");
  if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
    return Fail(error, "not a RIFF WAVE file");
  }
  // The RIFF size is often wrong in files that were cut or streamed; the
  // chunks are walked up to whichever ends first, the file or the RIFF. A
  // RIFF size below 4 does not even cover "WAVE": no chunk lies inside it.
  size_t end = size;
  uint64_t riffEnd = 8ull + U32(bytes + 4);
  if (riffEnd < end) end = static_cast<size_t>(riffEnd);
  if (end < 12) end = 12;

  WaveLayout layout;
  bool haveFormat = false;
  size_t at = 12;
  while (end - at >= 8) {
    const unsigned char* header = bytes + at;
    uint32_t chunkSize = U32(header + 4);
    size_t body = at + 8;
    size_t present = size - body;
    bool isData = std::memcmp(header, "data", 4) == 0;
    if (chunkSize > present && !isData) {
      return Fail(error, Id(header) + " chunk claims " + std::to_string(chunkSize) +
                             " bytes, the file has " + std::to_string(present) +
                             " after its header");
    }
    if (std::memcmp(header, "fmt ", 4) == 0) {
      if (haveFormat) return Fail(error, "two fmt chunks");
      if (!ReadFormat(bytes + body, chunkSize, &layout, error)) return false;
      haveFormat = true;
    } else if (std::memcmp(header, "fact", 4) == 0 && chunkSize >= 4) {
      layout.factFrames = U32(bytes + body);
    } else if (isData) {
      if (layout.data != nullptr) return Fail(error, "two data chunks");
      layout.data = bytes + body;
      layout.dataSize = chunkSize;
      if (chunkSize > present) {
        // Nothing can follow a data chunk that runs to the end of the file.
        layout.dataSize = present;
        layout.note = chunkSize == 0xffffffffu
                          ? "the data size is not given (0xFFFFFFFF); playing the " +
                                std::to_string(present) + " bytes the file has"
                          : "the data chunk claims " + std::to_string(chunkSize) +
                                " bytes but the file has " + std::to_string(present) +
                                " (cut short?); playing what is there";
        break;
      }
    }
    // Chunks are padded to an even size; a pad byte missing at the very end
    // of the file is forgiven.
    uint64_t next = static_cast<uint64_t>(body) + chunkSize + (chunkSize & 1u);
    if (next >= end) break;
    at = static_cast<size_t>(next);
  }
  if (!haveFormat) return Fail(error, "no fmt chunk");
  if (layout.data == nullptr) return Fail(error, "no data chunk");
  *out = layout;
  return true;
}

bool ReadWave(const unsigned char* bytes, size_t size, PcmAudio* out, std::string* error,
              std::string* note) {
  WaveLayout layout;
  if (!ReadWaveLayout(bytes, size, &layout, error) || !CheckPcm(layout, error)) return false;
  out->channels = layout.channels;
  out->sampleRate = layout.sampleRate;
  out->bitsPerSample = layout.bitsPerSample;
  out->blockAlign = layout.blockAlign;
  out->data = layout.data;
  // A last frame cut short carries no whole sample for every channel.
  out->frameCount = layout.dataSize / static_cast<size_t>(layout.blockAlign);
  out->loops = false;
  if (note != nullptr) *note = layout.note;
  return true;
}
