/*
 * Supplies two tables of in-memory WAV files: ones to be read, with the format, frame count, first
 * bytes and note expected, and ones to be refused, with a part of the message. The files share a
 * few short sample buffers and are either assembled chunk by chunk or made by altering the bytes
 * of a finished file. Each call builds its table anew, so a caller may change the files it gets.
 */
#pragma once

// The table of WAV files the reader is tried on. The tests check each
// case's outcome; the fuzzer (fuzz/) starts from the same files.

#include <vector>

#include "player_audio/wav_builder.h"

// The fields are filled by position in the table, so their order here must match the entries.
struct GoodWave {
  const char* name;
  Bytes file;
  int channels, rate, bits;
  // Whole frames only: 10 bytes of 16-bit stereo, at 4 bytes a frame, count as 2.
  size_t frames;
  Bytes firstBytes;  // the start of the sample data
  const char* note;  // a part of the expected note, or "" for none
};

// Only a part of the message is kept, so the rest of its wording may change without touching the
// table.
struct BadWave {
  const char* name;
  Bytes file;
  const char* error;  // a part of the expected message
};

// Twelve bytes, which make three 16-bit stereo frames or six mono ones. The values include both
// 16-bit extremes and a negative number, so swapped bytes or a lost sign would show.
inline const Bytes& Stereo16() {
  static const Bytes samples = Samples16({0x1234, -2, 0x7fff, -32768, 5, 6});
  return samples;
}

// An odd count on purpose: Chunk has to add a pad byte, and read as 8-bit stereo the five bytes
// make two frames with one byte left over.
inline const Bytes& Mono8() {
  static const Bytes samples = {0x00, 0x80, 0xff, 0x7f, 0x01};
  return samples;
}

// 56 bytes in all: 12 of RIFF header, 24 of fmt chunk, 8 of data header and 12 of samples. The
// tables cut and patch this file at fixed offsets, so a change to its layout moves what those
// entries damage.
inline Bytes GoodStereo16File() {
  return Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16)), Chunk("data", Stereo16())});
}

inline std::vector<GoodWave> GoodWaves() {
  const Bytes& s16 = Stereo16();
  const Bytes& m8 = Mono8();
  Bytes good = GoodStereo16File();
  // A data chunk that claims too much is still read, with a note, up to the last whole frame: the
  // file cut by 3 bytes keeps 9 of its 12 data bytes, which is 2 frames of 4 bytes. An incomplete
  // frame in a chunk whose size is right gets no note. The RIFF size 4 + 24 + 4 covers "WAVE", the
  // fmt chunk and half of the 8-byte data header.
  return {
      {"16-bit stereo", good, 2, 44100, 16, 3, s16, ""},
      {"16-bit mono", Riff({Chunk("fmt ", FormatBody(1, 1, 22050, 16)), Chunk("data", s16)}), 1,
       22050, 16, 6, s16, ""},
      {"8-bit mono, odd data padded",
       Riff({Chunk("fmt ", FormatBody(1, 1, 8000, 8)), Chunk("data", m8)}), 1, 8000, 8, 5, m8, ""},
      {"8-bit stereo", Riff({Chunk("fmt ", FormatBody(1, 2, 11025, 8)), Chunk("data", m8)}), 2,
       11025, 8, 2, m8, ""},
      {"extensible 16-bit stereo",
       Riff({Chunk("fmt ", ExtensibleBody(2, 48000, 16, 1)), Chunk("data", s16)}), 2, 48000, 16, 3,
       s16, ""},
      {"data before fmt, a LIST between",
       Riff({Chunk("data", s16), Chunk("LIST", Bytes(10, 'x')),
             Chunk("fmt ", FormatBody(1, 2, 44100, 16))}),
       2, 44100, 16, 3, s16, ""},
      {"odd chunk with its pad byte before fmt and data",
       Riff({Chunk("junk", Bytes(3, 0xee)), Chunk("fmt ", FormatBody(1, 1, 8000, 8)),
             Chunk("data", m8), Chunk("cue ", Bytes(4, 0))}),
       1, 8000, 8, 5, m8, ""},
      {"odd last chunk without its pad byte",
       Riff({Chunk("fmt ", FormatBody(1, 1, 8000, 8)), Chunk("data", m8, -1, false)}), 1, 8000, 8,
       5, m8, ""},
      {"RIFF size beyond the file",
       Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16)), Chunk("data", s16)}, 1000000), 2, 44100,
       16, 3, s16, ""},
      {"RIFF size ends before trailing bytes",
       [&] {
         Bytes b = good;
         // Added after Riff has set the size, so these bytes lie outside it. Taken for a chunk,
         // they would have the id "garb" and a size far beyond the file, yet no note is expected.
         b.insert(b.end(), {'g', 'a', 'r', 'b', 'a', 'g', 'e', 0xff, 0xff, 0xff});
         return b;
       }(),
       2, 44100, 16, 3, s16, ""},
      {"last frame cut short",
       Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16)),
             Chunk("data", Bytes(s16.begin(), s16.begin() + 10))}),
       2, 44100, 16, 2, Bytes(s16.begin(), s16.begin() + 8), ""},
      {"file cut inside the data", Bytes(good.begin(), good.end() - 3), 2, 44100, 16, 2,
       Bytes(s16.begin(), s16.begin() + 8), "claims 12 bytes but the file has 9"},
      {"data claims more than the file has",
       Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16)), Chunk("data", s16, 100000)}), 2, 44100,
       16, 3, s16, "claims 100000 bytes but the file has 12"},
      // A RIFF size that ends before the chunks that matter is wrong, not
      // the file: the walk goes on to the file's end.
      {"RIFF size 0, as a streaming writer leaves it",
       Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16)), Chunk("data", s16)}, 0), 2, 44100, 16, 3,
       s16, ""},
      {"RIFF size ends inside a chunk header",
       Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16)), Chunk("data", s16)}, 4 + 24 + 4), 2,
       44100, 16, 3, s16, ""},
      {"data size unknown, as a streaming writer leaves it",
       Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16)), Chunk("data", s16, 0xffffffff)},
            0xffffffff),
       2, 44100, 16, 3, s16, "not given (0xFFFFFFFF)"},
  };
}

inline std::vector<BadWave> BadWaves() {
  const Bytes& s16 = Stereo16();
  Bytes good = GoodStereo16File();
  // Unlike data, other chunks may not claim more than the file has. The cut at 30 bytes leaves 10
  // of the 16 that fmt claims, since its body starts at byte 20; the LIST chunk is refused
  // although a whole data chunk follows it.
  std::vector<BadWave> cases = {
      {"empty", {}, "empty file"},
      {"truncated RIFF header", Bytes(good.begin(), good.begin() + 9), "truncated RIFF header"},
      {"not RIFF", [&] { Bytes b = good; b[3] = 'X'; return b; }(), "not a RIFF WAVE"},
      {"not WAVE", [&] { Bytes b = good; b[8] = 'A'; return b; }(), "not a RIFF WAVE"},
      {"fmt chunk cut", Bytes(good.begin(), good.begin() + 30), "fmt  chunk claims 16 bytes"},
      {"unknown chunk claims too much",
       Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16)), Chunk("LIST", Bytes(4, 0), 0xfffffff0),
             Chunk("data", s16)}),
       "LIST chunk claims"},
      {"IEEE float", Riff({Chunk("fmt ", FormatBody(3, 2, 44100, 32)), Chunk("data", s16)}),
       "format tag 3 is not PCM"},
      {"MPEG layer 3", Riff({Chunk("fmt ", FormatBody(0x55, 2, 44100, 16)), Chunk("data", s16)}),
       "format tag 85 is not PCM"},
      {"extensible float",
       Riff({Chunk("fmt ", ExtensibleBody(2, 44100, 16, 3)), Chunk("data", s16)}),
       "sub-format 3, not PCM"},
      {"extensible with an extension shorter than 22 bytes",
       [] {
         Bytes body = ExtensibleBody(2, 44100, 16, 1);
         // The low byte of the field right after the 16 common bytes. The body itself keeps its 40
         // bytes, so only the stated length is wrong.
         body[16] = 10;  // cbSize
         return Riff({Chunk("fmt ", body), Chunk("data", Stereo16())});
       }(),
       "extension is 10 bytes, 22 needed"},
      {"extensible too short",
       Riff({Chunk("fmt ", FormatBody(0xFFFE, 2, 44100, 16)), Chunk("data", s16)}),
       "WAVE_FORMAT_EXTENSIBLE fmt chunk too short"},
      {"fmt too short", Riff({Chunk("fmt ", Bytes(14, 1)), Chunk("data", s16)}),
       "fmt chunk of 14 bytes"},
      {"24-bit", Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 24)), Chunk("data", s16)}),
       "24-bit samples"},
      {"six channels", Riff({Chunk("fmt ", FormatBody(1, 6, 44100, 16)), Chunk("data", s16)}),
       "6 channels"},
      {"block align wrong",
       Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16, 3)), Chunk("data", s16)}), "block align 3"},
      {"no data", Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16))}), "no data chunk"},
      {"no fmt", Riff({Chunk("data", s16)}), "no fmt chunk"},
      {"two fmt chunks",
       Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16)), Chunk("fmt ", FormatBody(1, 1, 8000, 8)),
             Chunk("data", s16)}),
       "two fmt chunks"},
  };
  // A RIFF size of 0 to 3 does not cover "WAVE": the walk goes on to the
  // file's end, and a file of 12 to 19 bytes holds no whole chunk header.
  static const char* const kNames[4] = {"RIFF size 0", "RIFF size 1", "RIFF size 2",
                                        "RIFF size 3"};
  for (uint32_t riff = 0; riff < 4; ++riff) {
    for (size_t length : {12u, 19u}) {
      Bytes b = Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16))}, riff);
      // Cuts the 36-byte file after its RIFF header, or 7 bytes further on, one short of a chunk
      // header. The fmt chunk is gone either way, so both lengths expect the same message.
      b.resize(length);
      cases.push_back({kNames[riff], b, "no fmt chunk"});
    }
  }
  // Sample rates no recording has, 2^31 and beyond among them: said as
  // they stand, not as a number they wrapped to.
  static const char* const kRates[4] = {"sample rate 0 Hz", "sample rate 1000001 Hz",
                                        "sample rate 2147483648 Hz", "sample rate 4294967295 Hz"};
  // The first is zero, the second is just above a million, and the last two do not fit a signed
  // 32-bit integer.
  static const uint32_t kRateValues[4] = {0, 1000001, 0x80000000u, 0xffffffffu};
  for (int i = 0; i < 4; ++i) {
    Bytes body = FormatBody(1, 2, 44100, 16);
    // The rate is patched in at bytes 4 to 7, low byte first, because FormatBody takes an int and
    // could not be given 2^31. 1000001 is 0x000F4241 and is stored as 41 42 0F 00. The byte rate
    // still belongs to 44100 Hz, so the message has to be about the sample rate itself.
    for (int k = 0; k < 4; ++k) body[4 + k] = static_cast<unsigned char>(kRateValues[i] >> (8 * k));
    // The same text serves as the case's name and as the message expected, so kRates and
    // kRateValues must stay in step.
    cases.push_back({kRates[i], Riff({Chunk("fmt ", body), Chunk("data", s16)}), kRates[i]});
  }
  return cases;
}
