/*
 * Builds WAV files in memory, well formed or deliberately wrong. Little-endian writers append to a
 * byte vector, Chunk wraps a body such as a format body, and Riff joins finished chunks behind the
 * file header. Sizes follow from the bytes given unless a caller declares another, so a header can
 * lie while the content stays intact.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

inline void Put16(Bytes* b, uint32_t v) {
  b->push_back(static_cast<unsigned char>(v & 0xff));
  b->push_back(static_cast<unsigned char>((v >> 8) & 0xff));
}

inline void Put32(Bytes* b, uint32_t v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}

// Takes exactly four characters, so a short id carries its own spaces, as "fmt " does.
inline void PutId(Bytes* b, const char* id) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<unsigned char>(id[i]));
}

// A chunk: id, size (the body's unless 'declared' says otherwise), body,
// and the pad byte of an odd body unless 'pad' is false.
inline Bytes Chunk(const char* id, const Bytes& body, int64_t declared = -1, bool pad = true) {
  Bytes b;
  PutId(&b, id);
  // Only a negative 'declared' means unset; the 64-bit type lets both 0 and 0xffffffff through as
  // sizes to write.
  Put32(&b, declared >= 0 ? static_cast<uint32_t>(declared) : static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  // The size field leaves this byte out: a body of 5 bytes says 5 and takes up 6.
  if (pad && (body.size() & 1)) b.push_back(0);
  return b;
}

inline Bytes FormatBody(uint16_t tag, int channels, int rate, int bits, int blockAlign = -1) {
  Bytes b;
  // 16-bit stereo gives 2 * 16 / 8 = 4. An explicit 0 is written as it is.
  if (blockAlign < 0) blockAlign = channels * bits / 8;
  Put16(&b, tag);
  Put16(&b, static_cast<uint32_t>(channels));
  Put32(&b, static_cast<uint32_t>(rate));
  Put32(&b, static_cast<uint32_t>(rate * blockAlign));
  Put16(&b, static_cast<uint32_t>(blockAlign));
  Put16(&b, static_cast<uint32_t>(bits));
  return b;
}

// WAVE_FORMAT_EXTENSIBLE with the sub-format GUID {tag-0000-0010-8000-00aa00389b71}.
inline Bytes ExtensibleBody(int channels, int rate, int bits, uint16_t subFormat) {
  Bytes b = FormatBody(0xFFFE, channels, rate, bits);
  // cbSize counts what follows it: 2 bytes of valid bits, 4 of channel mask and 16 of GUID.
  Put16(&b, 22);
  Put16(&b, static_cast<uint32_t>(bits));
  Put32(&b, channels == 2 ? 3u : 4u);
  Put16(&b, subFormat);
  const unsigned char tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                  0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
  b.insert(b.end(), tail, tail + 14);
  return b;
}

// "RIFF", size, "WAVE" and the chunks; the RIFF size is the true one
// unless 'declared' says otherwise.
inline Bytes Riff(std::initializer_list<Bytes> chunks, int64_t declared = -1) {
  Bytes body;
  PutId(&body, "WAVE");
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes b;
  PutId(&b, "RIFF");
  // The size covers "WAVE" and the chunks, not the 8 bytes of id and size before them.
  Put32(&b, declared >= 0 ? static_cast<uint32_t>(declared) : static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

inline Bytes Samples16(std::initializer_list<int> values) {
  Bytes b;
  for (int v : values) Put16(&b, static_cast<uint32_t>(static_cast<uint16_t>(v)));
  return b;
}
