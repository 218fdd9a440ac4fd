#pragma once

// fmt chunks whose fields the system's decoders compute with, damaged as
// hostile or careless writers leave them. The tests check that each is
// refused with one line before a decoder sees it; the fuzzer (fuzz/)
// starts from the same files.

#include <vector>

#include "player_audio/wav_builder.h"

// IMA ADPCM: cbSize 2, then the samples per block.
inline Bytes ImaAdpcmBody(int channels, int blockAlign, int samplesPerBlock) {
  Bytes b = FormatBody(0x0011, channels, 44100, 4, blockAlign);
  Put16(&b, 2);
  Put16(&b, static_cast<uint32_t>(samplesPerBlock));
  return b;
}

// Microsoft ADPCM: cbSize, the samples per block, and 'pairs' coefficient
// pairs (the seven standard ones first).
inline Bytes MsAdpcmBody(int channels, int blockAlign, int samplesPerBlock, int pairs = 7) {
  Bytes b = FormatBody(0x0002, channels, 22050, 4, blockAlign);
  Put16(&b, static_cast<uint32_t>(4 + 4 * pairs));
  Put16(&b, static_cast<uint32_t>(samplesPerBlock));
  Put16(&b, static_cast<uint32_t>(pairs));
  const int coefficients[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64},
                                  {240, 0}, {460, -208}, {392, -232}};
  for (int i = 0; i < pairs; ++i) {
    Put16(&b, static_cast<uint32_t>(static_cast<uint16_t>(coefficients[i % 7][0])));
    Put16(&b, static_cast<uint32_t>(static_cast<uint16_t>(coefficients[i % 7][1])));
  }
  return b;
}

// MPEG Layer-3 in a WAV, with the average byte rate 'average'.
inline Bytes Mp3InWaveBody(uint32_t average) {
  Bytes b = FormatBody(0x0055, 2, 44100, 0, 1);
  for (int k = 0; k < 4; ++k) b[8 + k] = static_cast<unsigned char>(average >> (8 * k));
  Put16(&b, 12);
  Put16(&b, 1);     // wID: MPEG
  Put32(&b, 2);     // fdwFlags: padding off
  Put16(&b, 626);   // nBlockSize
  Put16(&b, 1);     // nFramesPerBlock
  Put16(&b, 0);     // nCodecDelay
  return b;
}

struct DecoderCase {
  const char* name;
  Bytes fmt;
  const char* error;  // a part of the expected message
};

inline std::vector<DecoderCase> DamagedDecoderFormats() {
  return {
      {"IMA ADPCM, block align 0", ImaAdpcmBody(2, 0, 2041), "IMA ADPCM (format tag 0x0011) with block align 0"},
      {"IMA ADPCM, 65533 samples in blocks of 1", ImaAdpcmBody(2, 1, 65533), "with block align 1"},
      {"IMA ADPCM, 65533 samples in blocks of 4", ImaAdpcmBody(1, 4, 65533), "with block align 4"},
      {"IMA ADPCM, 65533 samples in blocks of 2048", ImaAdpcmBody(2, 2048, 65533),
       "65533 samples per block of 2048 bytes"},
      {"IMA ADPCM, blocks not whole words", ImaAdpcmBody(2, 2050, 2043), "whole 4-byte words"},
      {"IMA ADPCM, no samples per block", FormatBody(0x0011, 2, 44100, 4, 2048),
       "without its samples-per-block field"},
      {"IMA ADPCM, 3-bit samples",
       [] {
         Bytes b = ImaAdpcmBody(2, 2048, 2041);
         b[14] = 3;
         return b;
       }(),
       "3-bit samples"},
      {"MS ADPCM, 0 samples per block", MsAdpcmBody(1, 1024, 0), "0 samples per block of 1024 bytes"},
      {"MS ADPCM, block align 1", MsAdpcmBody(1, 1, 2036), "with block align 1"},
      {"MS ADPCM, block align 0", MsAdpcmBody(2, 0, 1012), "with block align 0"},
      {"MS ADPCM, too few coefficient pairs", MsAdpcmBody(1, 1024, 2036, 3),
       "7 or more coefficient pairs"},
      {"MS ADPCM, six channels", MsAdpcmBody(6, 1024, 2036), "6 channels"},
      // The count says 7, the bytes hold 3: the decoder would read 4 pairs
      // past the header.
      {"MS ADPCM, 7 pairs claimed, the bytes of 3",
       [] {
         Bytes b = MsAdpcmBody(1, 1024, 2036, 3);
         b[20] = 7;
         return b;
       }(),
       "7 or more coefficient pairs"},
      // cbSize claims the 7 pairs' bytes, the chunk ends after 3 of them.
      {"MS ADPCM, cbSize past the fmt chunk",
       [] {
         Bytes b = MsAdpcmBody(1, 1024, 2036, 3);
         b[16] = 4 + 4 * 7;
         b[20] = 7;
         return b;
       }(),
       "7 or more coefficient pairs"},
  };
}

// A WAV of 'fmt' and 4 KB of zeros.
inline Bytes DecoderCaseFile(const Bytes& fmt) {
  return Riff({Chunk("fmt ", fmt), Chunk("data", Bytes(4096, 0))});
}
