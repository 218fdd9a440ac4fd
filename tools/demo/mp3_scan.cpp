/*
 * Finds where the MP3 frames in a file begin and end, then steps through them by their headers.
 * OpenMp3 sets aside the ID3 tags, searches a window after the leading one for a header confirmed
 * by its successor, and fills an Mp3Stream. NextMp3Frame then checks each position against that
 * stream's first frame and end, and the caller moves on by the frame's length. ParseMp3Header does
 * the bit work for both.
 */
#include "demo/mp3_scan.h"

#include <cstring>
#include <vector>

namespace {

// Layer III bit rates in kbit/s by index (0 is "free", 15 is bad).
constexpr int kBitratesMpeg1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr int kBitratesMpeg2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
constexpr int kRatesMpeg1[3] = {44100, 48000, 32000};

// How far the first frame header is looked for past the tag: encoders put
// it at once; a little junk before it is forgiven.
constexpr size_t kSearchBytes = 65536;

uint32_t Be32(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// Bit rate is left out on purpose of the comparison's rule: it may change from frame to frame in a
// variable-rate stream, while these three must hold throughout.
bool Agrees(const Mp3Frame& a, const Mp3Frame& b) {
  return a.version == b.version && a.sampleRate == b.sampleRate && a.channels == b.channels;
}

// An ID3v2 tag's size: 10 header bytes, the body (a 28-bit number in four
// 7-bit bytes) and a 10-byte footer when its flag says so.
// 'bytes' holds the file's first min(size, 10) bytes.
bool Id3v2Size(const unsigned char* bytes, uint64_t size, size_t* tag, std::string* error) {
  *tag = 0;
  if (size < 3 || std::memcmp(bytes, "ID3", 3) != 0) return true;
  if (size < 10) {
    *error = "an ID3v2 tag cut short (" + std::to_string(size) + " bytes)";
    return false;
  }
  // Each size byte carries 7 bits, so a set top bit cannot belong to a valid size.
  if ((bytes[6] | bytes[7] | bytes[8] | bytes[9]) & 0x80) {
    *error = "a damaged ID3v2 tag (its size is not a tag's)";
    return false;
  }
  // Bytes 0, 0, 2, 1 make a body of 2 * 128 + 1 = 257 bytes, hence a tag of 267, or 277 with the
  // footer.
  size_t body = (static_cast<size_t>(bytes[6]) << 21) | (static_cast<size_t>(bytes[7]) << 14) |
                (static_cast<size_t>(bytes[8]) << 7) | bytes[9];
  size_t total = 10 + body + ((bytes[5] & 0x10) ? 10 : 0);
  if (total > size) {
    *error = "the ID3v2 tag claims " + std::to_string(total) + " bytes, the file has " +
             std::to_string(size);
    return false;
  }
  *tag = total;
  return true;
}

// Reads the Xing/Info frame's LAME tag, if 'frame' at 'p' is one.
bool ReadInfoFrame(const unsigned char* p, const Mp3Frame& frame, Mp3Stream* stream) {
  bool mono = frame.channels == 1;
  // The Xing/Info mark sits behind the 4-byte header and the side information, whose size depends
  // on version and channels: offset 36 for MPEG-1 stereo, 21 for mono.
  size_t sideInfo = frame.version == 10 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  size_t at = 4 + sideInfo;
  if (frame.length < at + 8) return false;
  if (std::memcmp(p + at, "Xing", 4) != 0 && std::memcmp(p + at, "Info", 4) != 0) return false;
  uint32_t flags = Be32(p + at + 4);
  // Each flag announces an optional field that pushes the LAME tag back. With all four set in an
  // MPEG-1 stereo frame it starts at 36 + 8 + 112 = 156.
  size_t lame = at + 8 + ((flags & 1) ? 4 : 0) + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) +
                ((flags & 8) ? 4 : 0);
  // The LAME tag: a 9-byte encoder name, then 12 bytes of settings, then
  // the delay and the padding in 12 bits each.
  if (frame.length >= lame + 24) {
    const unsigned char* tag = p + lame;
    bool named = std::memcmp(tag, "LAME", 4) == 0 || std::memcmp(tag, "Lavc", 4) == 0 ||
                 std::memcmp(tag, "Lavf", 4) == 0 || std::memcmp(tag, "L3.9", 4) == 0;
    if (named) {
      // The two 12-bit numbers share the middle byte: 0x24 0x04 0x50 gives a delay of 0x240 = 576
      // and a padding of 0x450 = 1104.
      stream->encoderDelay = (tag[21] << 4) | (tag[22] >> 4);
      stream->encoderPadding = ((tag[22] & 0x0f) << 8) | tag[23];
      stream->gapless = true;
    }
  }
  // True even without a known encoder name, because the frame still has to be skipped as
  // soundless.
  return true;
}

}  // namespace

bool ParseMp3Header(const unsigned char* p, Mp3Frame* frame) {
  // A frame starts with eleven set bits: the whole first byte and the top three of the second.
  if (p[0] != 0xff || (p[1] & 0xe0) != 0xe0) return false;
  int versionBits = (p[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: 2, 3: 1
  int layerBits = (p[1] >> 1) & 3;    // 1: Layer III
  int bitrateIndex = p[2] >> 4;
  int rateIndex = (p[2] >> 2) & 3;
  if (versionBits == 1 || layerBits != 1 || bitrateIndex == 0 || bitrateIndex == 15 ||
      rateIndex == 3 || (p[3] & 3) == 2) {
    return false;
  }
  bool mpeg1 = versionBits == 3;
  Mp3Frame f;
  f.version = mpeg1 ? 10 : (versionBits == 2 ? 20 : 25);
  f.bitrate = mpeg1 ? kBitratesMpeg1[bitrateIndex] : kBitratesMpeg2[bitrateIndex];
  // MPEG-2 halves the MPEG-1 rates and MPEG-2.5 quarters them: 44100 becomes 22050 or 11025.
  f.sampleRate = kRatesMpeg1[rateIndex] / (mpeg1 ? 1 : (versionBits == 2 ? 2 : 4));
  f.channels = (p[3] >> 6) == 3 ? 1 : 2;
  int padding = (p[2] >> 1) & 1;
  // The division rounds down before the padding byte is added: 128 kbit/s at 44100 Hz gives 417
  // bytes, or 418 padded.
  f.length = static_cast<size_t>((mpeg1 ? 144000 : 72000) * f.bitrate / f.sampleRate + padding);
  f.samples = mpeg1 ? 1152 : 576;
  *frame = f;
  return true;
}

bool IsFreeFormatMp3Header(const unsigned char* p) {
  if (p[0] != 0xff || (p[1] & 0xe0) != 0xe0) return false;
  int versionBits = (p[1] >> 3) & 3;
  int layerBits = (p[1] >> 1) & 3;
  return versionBits != 1 && layerBits == 1 && (p[2] >> 4) == 0 && ((p[2] >> 2) & 3) != 3;
}

bool HasFreeFormatMp3(const unsigned char* bytes, size_t size, size_t limit) {
  if (limit > size) limit = size;
  // The limit binds the first header of a pair; its partner may lie beyond it, up to size.
  for (size_t at = 0; at + 4 <= limit; ++at) {
    if (!IsFreeFormatMp3Header(bytes + at)) continue;
    // The next frame starts with the same header but for its padding bit;
    // a free-format frame is no longer than the longest of any rate.
    size_t reach = at + 4 + 2 * kMostMp3FrameBytes;
    for (size_t next = at + 24; next + 4 <= size && next < reach; ++next) {
      if (bytes[next] == bytes[at] && bytes[next + 1] == bytes[at + 1] &&
          (bytes[next + 2] & 0xfd) == (bytes[at + 2] & 0xfd) &&
          (bytes[next + 3] & 0xc0) == (bytes[at + 3] & 0xc0)) {
        return true;
      }
    }
  }
  return false;
}

bool OpenMp3(ByteSource* file, Mp3Stream* stream, std::string* error) {
  Mp3Stream s;
  uint64_t size = file->Size();
  unsigned char head[10] = {};
  file->ReadAt(0, head, sizeof(head));
  if (!Id3v2Size(head, size, &s.id3v2Bytes, error)) return false;
  s.end = size;
  unsigned char tail[3];
  // Measuring from the end of the ID3v2 tag keeps the two tags from overlapping, and keeps size -
  // 128 from wrapping on a short file.
  if (size - s.id3v2Bytes >= 128 && file->ReadAt(size - 128, tail, 3) == 3 &&
      std::memcmp(tail, "TAG", 3) == 0) {
    s.end -= 128;
  }
  // The first 64 KB after the tag, and enough after them for two frames.
  uint64_t from = s.id3v2Bytes;
  uint64_t want = s.end > from ? s.end - from : 0;
  if (want > kSearchBytes + 2 * kMostMp3FrameBytes + 8) {
    want = kSearchBytes + 2 * kMostMp3FrameBytes + 8;
  }
  std::vector<unsigned char> window(static_cast<size_t>(want));
  size_t got = want > 0 ? file->ReadAt(from, window.data(), window.size()) : 0;
  // After a short read the stream ends where the bytes did, so the search below stays inside the
  // window.
  if (got < want && from + got < s.end) s.end = from + got;
  const unsigned char* w = window.data();
  uint64_t limit = from + kSearchBytes;
  bool found = false;
  for (uint64_t at = from; at + 4 <= s.end && at < limit && !found; ++at) {
    Mp3Frame frame, next;
    if (!ParseMp3Header(w + (at - from), &frame)) continue;
    uint64_t after = at + frame.length;
    if (after > s.end) continue;
    // A lone sync pattern can occur by chance in other data, so a candidate needs an agreeing
    // header right behind it. A frame ending exactly at s.end passes without one; one to three
    // leftover bytes rule it out.
    if (after + 4 <= s.end) {
      if (!ParseMp3Header(w + (after - from), &next) || !Agrees(frame, next)) continue;
    } else if (after != s.end) {
      continue;
    }
    found = true;
    s.start = at;
    s.first = frame;
    if (ReadInfoFrame(w + (at - from), frame, &s)) {
      // The info frame is stepped over, and the next header becomes the reference for later
      // comparisons. If nothing follows, start equals end and the first step reports kEnd.
      s.start = after;
      if (after + 4 <= s.end) s.first = next;
    }
  }
  if (!found) {
    if (s.id3v2Bytes > 0 && s.id3v2Bytes + 4 > s.end) {
      *error = "an ID3v2 tag and no MPEG audio after it";
    } else if (HasFreeFormatMp3(w, got, kSearchBytes)) {
      *error = "a free-format MP3 stream (no bit rate in its frame headers), which the "
               "system's MP3 decoder does not read";
    } else {
      *error = "no MPEG Layer III frame found";
    }
    return false;
  }
  *stream = s;
  return true;
}

bool OpenMp3(const unsigned char* bytes, size_t size, Mp3Stream* stream, std::string* error) {
  MemoryBytes memory(bytes, size);
  return OpenMp3(&memory, stream, error);
}

Mp3Step NextMp3Frame(ByteSource* file, const Mp3Stream& stream, uint64_t at, Mp3Frame* frame) {
  if (at >= stream.end) return Mp3Step::kEnd;
  if (stream.end - at < 4) return Mp3Step::kTruncated;
  unsigned char header[4];
  // The header lies within the recorded end, so a short read means the file has changed or cannot
  // be read, not that the stream is over.
  if (file->ReadAt(at, header, 4) < 4) return Mp3Step::kUnreadable;
  if (!ParseMp3Header(header, frame) || !Agrees(*frame, stream.first)) {
    return Mp3Step::kDamaged;
  }
  // The subtraction cannot wrap, since at is below the end by now. The frame's body is not read
  // here, so its bytes may still prove unreadable later.
  if (frame->length > stream.end - at) return Mp3Step::kTruncated;
  return Mp3Step::kFrame;
}

Mp3Step NextMp3Frame(const unsigned char* bytes, const Mp3Stream& stream, uint64_t at,
                     Mp3Frame* frame) {
  // The stream's end serves as the buffer's size, so 'bytes' must be the same file image that
  // OpenMp3 was given.
  MemoryBytes memory(bytes, static_cast<size_t>(stream.end));
  return NextMp3Frame(&memory, stream, at, frame);
}

std::string DescribeMp3(const Mp3Frame& frame) {
  const char* version = frame.version == 10 ? "MPEG-1" : frame.version == 20 ? "MPEG-2" : "MPEG-2.5";
  return std::string(version) + " Layer III, " + std::to_string(frame.sampleRate) + " Hz, " +
         (frame.channels == 1 ? "mono" : "stereo");
}
