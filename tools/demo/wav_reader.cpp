/*
 * Reads the structure of a WAVE file and turns it into a description of PCM samples.
 * ReadWaveLayout walks the chunks through a ByteSource and notes where the samples lie without
 * reading them; ReadPcmFormat then accepts only the layouts the player can use. ReadWave joins the
 * two for a file held in memory. Keeping them apart lets a caller get the layout of a file whose
 * format is not PCM. Results reach the caller's layout or audio only on success, while a failure
 * leaves one line in 'error'.
 */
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
  // Widened before shifting, as a top byte of 0x80 or more shifted by 24 would not fit a signed
  // int.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool Fail(std::string* error, const std::string& text) {
  *error = text;
  return false;
}

std::string Id(const unsigned char* p) {
  std::string id;
  // Damaged files can hold any bytes here; '?' keeps the error line printable.
  for (int i = 0; i < 4; ++i) id += (p[i] >= 0x20 && p[i] < 0x7f) ? static_cast<char>(p[i]) : '?';
  return id;
}

// A fmt chunk holds a WAVEFORMATEX (18 bytes) and at most 65535 bytes that
// its cbSize counts; what a larger chunk holds after them is not read.
constexpr uint32_t kMostFormatBytes = 18 + 65535;

bool ReadFormat(const unsigned char* chunk, uint32_t size, WaveLayout* layout,
                std::string* error) {
  // The fields read below end at byte 16, so this check covers them all.
  if (size < 16) return Fail(error, "fmt chunk of " + std::to_string(size) + " bytes, 16 needed");
  layout->formatTag = U16(chunk);
  layout->channels = U16(chunk + 2);
  uint32_t rate = U32(chunk + 4);
  // Tested while still unsigned: a huge value could turn negative as an int.
  if (rate == 0 || rate > kMostSampleRate) {
    return Fail(error, "sample rate " + std::to_string(rate) +
                           " Hz: the header is damaged (rates go from 1 to " +
                           std::to_string(kMostSampleRate) + " Hz)");
  }
  layout->sampleRate = static_cast<int>(rate);
  layout->blockAlign = U16(chunk + 12);
  layout->bitsPerSample = U16(chunk + 14);
  if (layout->formatTag == kWaveFormatExtensible) {
    // cbSize (2), then its 22 bytes: valid bits (2), channel mask (4),
    // sub-format GUID (16).
    if (size < 40) {
      return Fail(error, "WAVE_FORMAT_EXTENSIBLE fmt chunk too short (" + std::to_string(size) +
                             " bytes, 40 needed)");
    }
    // The chunk can be long enough while its own cbSize says the extension is not there, so both
    // are checked.
    if (U16(chunk + 16) < 22) {
      return Fail(error, "WAVE_FORMAT_EXTENSIBLE fmt chunk whose extension is " +
                             std::to_string(U16(chunk + 16)) + " bytes, 22 needed");
    }
    const unsigned char* guid = chunk + 24;
    if (std::memcmp(guid + 2, kSubFormatTail, sizeof(kSubFormatTail)) != 0 ||
        U16(guid) != kWaveFormatPcm) {
      return Fail(error, "WAVE_FORMAT_EXTENSIBLE with sub-format " + std::to_string(U16(guid)) +
                             ", not PCM");
    }
    // Zero is taken as not stated. 12 valid bits in 16-bit samples are refused.
    int valid = U16(chunk + 18);
    if (valid != 0 && valid != layout->bitsPerSample) {
      return Fail(error, std::to_string(valid) + " valid bits in " +
                             std::to_string(layout->bitsPerSample) +
                             "-bit samples: only full 8 or 16-bit samples are read");
    }
    // From here on the format counts as plain PCM, so CheckPcm needs no second case. The raw bytes
    // kept in 'format' still hold the extensible tag.
    layout->formatTag = kWaveFormatPcm;
  }
  layout->format.assign(chunk, chunk + size);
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
  // 16-bit stereo must give 2 * 16 / 8 = 4. With the channel and bit checks above, this also means
  // blockAlign is never zero when ReadPcmFormat divides by it.
  if (layout.blockAlign != layout.channels * layout.bitsPerSample / 8) {
    return Fail(error, "block align " + std::to_string(layout.blockAlign) + " does not match " +
                           std::to_string(layout.channels) + " x " +
                           std::to_string(layout.bitsPerSample) + "-bit samples");
  }
  return true;
}

}  // namespace

bool ReadWaveLayout(ByteSource* file, WaveLayout* out, std::string* error) {
  uint64_t size = file->Size();
  if (size == 0) return Fail(error, "empty file");
  unsigned char riff[12];
  if (size < 12 || file->ReadAt(0, riff, 12) < 12) {
    return Fail(error, "truncated RIFF header (" + std::to_string(size) + " bytes)");
  }
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
    return Fail(error, "not a RIFF WAVE file");
  }
  // The RIFF size is often wrong in files that were cut or streamed; the
  // chunks are walked up to whichever ends first, the file or the RIFF,
  // and on to the file's end when the RIFF ends before what is needed.
  uint64_t end = size;
  // The RIFF size does not count its own 8-byte header. The sum is done in 64 bits, so a size of
  // 0xFFFFFFFF cannot wrap to a small end.
  uint64_t riffEnd = 8ull + U32(riff + 4);
  if (riffEnd < end) end = riffEnd;

  WaveLayout layout;
  bool haveFormat = false, haveData = false;
  uint64_t at = 12;
  for (;;) {
    // 'at' can lie past 'end' after a chunk that overruns the RIFF, so it is compared before the
    // unsigned subtraction. Say the RIFF claims to end at 36 and the fmt chunk ends there too:
    // with no data chunk yet, 'end' moves to the file size and the walk goes on from 36. The
    // second time round 'end' equals the size and the loop stops.
    if (at >= end || end - at < 8) {
      if ((haveFormat && haveData) || end >= size) break;
      end = size;
      continue;
    }
    unsigned char header[8];
    if (file->ReadAt(at, header, 8) < 8) {
      return Fail(error, "cannot read the file at byte " + std::to_string(at));
    }
    uint32_t chunkSize = U32(header + 4);
    uint64_t body = at + 8;
    // Cannot go below zero, as 'end' is never past the file and 8 bytes were just found before it.
    // It counts to the file's end, not the RIFF's, which may be wrong.
    uint64_t present = size - body;
    bool isData = std::memcmp(header, "data", 4) == 0;
    // Only the data chunk may be cut short, because part of the sound is still worth playing; part
    // of another chunk is not.
    if (chunkSize > present && !isData) {
      return Fail(error, Id(header) + " chunk claims " + std::to_string(chunkSize) +
                             " bytes, the file has " + std::to_string(present) +
                             " after its header");
    }
    if (std::memcmp(header, "fmt ", 4) == 0) {
      if (haveFormat) return Fail(error, "two fmt chunks");
      // Caps the memory a damaged size can ask for.
      uint32_t kept = chunkSize < kMostFormatBytes ? chunkSize : kMostFormatBytes;
      std::vector<unsigned char> format(kept);
      if (file->ReadAt(body, format.data(), kept) < kept) {
        return Fail(error, "cannot read the fmt chunk");
      }
      if (!ReadFormat(format.data(), kept, &layout, error)) return false;
      haveFormat = true;
    } else if (std::memcmp(header, "fact", 4) == 0 && chunkSize >= 4) {
      unsigned char count[4];
      // A failed read is ignored, leaving factFrames as it was; the count is not needed to find
      // the samples.
      if (file->ReadAt(body, count, 4) == 4) layout.factFrames = U32(count);
    } else if (isData) {
      if (haveData) return Fail(error, "two data chunks");
      haveData = true;
      layout.dataOffset = body;
      layout.dataSize = chunkSize;
      // A claim of 1000 bytes with 600 left gives a dataSize of 600 and a note for the user, not
      // an error.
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
    at = body + chunkSize + (chunkSize & 1u);
  }
  if (!haveFormat) return Fail(error, "no fmt chunk");
  if (!haveData) return Fail(error, "no data chunk");
  *out = layout;
  return true;
}

bool ReadWaveLayout(const unsigned char* bytes, size_t size, WaveLayout* out,
                    std::string* error) {
  MemoryBytes memory(bytes, size);
  if (!ReadWaveLayout(&memory, out, error)) return false;
  // Points into the caller's bytes, which must outlive the layout.
  out->data = bytes + out->dataOffset;
  return true;
}

bool ReadPcmFormat(const WaveLayout& layout, PcmAudio* out, std::string* error) {
  if (!CheckPcm(layout, error)) return false;
  out->channels = layout.channels;
  out->sampleRate = layout.sampleRate;
  out->bitsPerSample = layout.bitsPerSample;
  out->blockAlign = layout.blockAlign;
  // The layout may come from a file that is not in memory, so the caller supplies the samples;
  // ReadWave sets the pointer itself. In the count below, 10 bytes at 4 per frame give 2 frames
  // and the last 2 bytes are left out.
  out->data = nullptr;
  // A last frame cut short carries no whole sample for every channel.
  out->frameCount = static_cast<size_t>(layout.dataSize / static_cast<uint64_t>(layout.blockAlign));
  out->loops = false;
  return true;
}

bool ReadWave(const unsigned char* bytes, size_t size, PcmAudio* out, std::string* error,
              std::string* note) {
  WaveLayout layout;
  PcmAudio audio;
  if (!ReadWaveLayout(bytes, size, &layout, error) || !ReadPcmFormat(layout, &audio, error)) {
    return false;
  }
  audio.data = layout.data;
  *out = audio;
  // Empty when there was nothing to remark on, so an old note in the caller's string is cleared.
  if (note != nullptr) *note = layout.note;
  return true;
}
