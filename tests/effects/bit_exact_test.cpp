#include <cstdint>
#include <cstdio>
#include <string>

#include "effects/effects_fixture.h"

// The vertices every effect hands the device, hashed over a run of frames
// for each x87 control word a host may leave the plug-in's thread in, and
// compared with hashes recorded from the effects as they were before their
// per-vertex arithmetic was taken out of the frame loop. The x87 unit rounds
// every product and sum to the precision and in the direction the control
// word names, so the same formula gives other bits under another control
// word: the effects must give the bits the old per-vertex code gave in each.

namespace {

enum Effect { kOscilloscope, kRibbon, kColorCircle, kCarpet, kEffects };
const char* const kEffectNames[kEffects] = {"oscilloscope", "ribbon", "color circle", "carpet"};

struct ModeCase {
  unsigned short controlWord;
  const char* what;
  std::uint64_t hashes[kEffects];
};

// Recorded from the effects before the change, one line per control word.
// The ribbon's and the carpet's were recorded again when their draws gave
// up D3DDP_DONOTCLIP (flags 4, now 0), after checking that the old hashes
// came out of the new draws with only that flag put back into the hash: the
// vertices did not change.
// The first is the test program's own (a mingw program's main thread starts
// with 64-bit precision), so that the one-time tables the effects build on
// their first frame come out the same whether or not another test drew first.
const ModeCase kModes[] = {
    {0x037f, "64-bit precision, to nearest",
     {0x2174fb6ec3b18b8cull, 0x9b4cccc96f81a289ull, 0xa2b5a7f5002b134bull, 0xcc40ec0f507f4df4ull}},
    {0x027f, "53-bit precision, to nearest (a Windows thread's default)",
     {0x2174fb6ec3b18b8cull, 0x9b4cccc96f81a289ull, 0xa2b5a7f5002b134bull, 0xcc40ec0f507f4df4ull}},
    {0x007f, "24-bit precision, to nearest (Direct3D's single-precision setting)",
     {0x7067b83f66a1858full, 0x8a14e0738e62fb84ull, 0xd880c9de1437cf42ull, 0x84d4e984f86875d6ull}},
    {0x0e7f, "53-bit precision, towards zero",
     {0x45aa6369e323a69bull, 0x9e0e2b7563dbfaffull, 0x8a377a7a83346ba1ull, 0x0d4e9687d62ca8a0ull}},
    {0x047f, "24-bit precision, downwards",
     {0x45aa6369e323a69bull, 0xf7a72e7aa90a4a70ull, 0x2d40a34ede7c3198ull, 0x22a0104cbdcda627ull}},
};

unsigned short ControlWord() {
  unsigned short word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

void LoadControlWord(unsigned short word) {
  __asm__ volatile("fldcw %0" : : "m"(word));
}

// FNV-1a, 64 bits.
class Hash {
 public:
  void Add(const void* data, std::size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      value_ = (value_ ^ bytes[i]) * 0x100000001b3ull;
    }
  }
  template <typename T>
  void AddValue(const T& value) {
    Add(&value, sizeof value);
  }
  std::uint64_t Value() const { return value_; }

 private:
  std::uint64_t value_ = 0xcbf29ce484222325ull;
};

// A waveform byte for channel 'channel', sample 's' of frame 'frame': a
// different shape every frame, all in integers so that the run does not
// depend on the C library's sine. Over the run every byte value 0..255
// reaches every effect, on both channels, as do the extremes and silence.
unsigned char WaveByte(int frame, int channel, int s) {
  const unsigned seed = static_cast<unsigned>(frame * 2 + channel);
  switch (frame % 8) {
    case 0:  // silence
      return 0x00;
    case 1:  // the extremes, one channel each
      return channel == 0 ? 0x80 : 0x7f;
    case 2:  // a rising ramp through every byte, shifted per frame
      return static_cast<unsigned char>(s + 7 * frame + 101 * channel);
    case 3: {  // noise
      unsigned x = (seed + 1) * 2654435761u + static_cast<unsigned>(s) * 40503u;
      x ^= x >> 13;
      x *= 0x5bd1e995u;
      return static_cast<unsigned char>(x >> 15);
    }
    case 4:  // a square wave
      return (s / (9 + frame % 5)) % 2 ? 0x60 : 0xa0;
    case 5: {  // a triangle over the full range
      const int t = (s * (3 + channel) + frame) % 512;
      return static_cast<unsigned char>((t < 256 ? t : 511 - t) ^ 0x80);
    }
    case 6:  // every second sample apart (the ribbon reads only the even ones)
      return s % 2 ? 0x80 : static_cast<unsigned char>(s / 2 + frame);
    default:  // a falling ramp
      return static_cast<unsigned char>(255 - s - 3 * frame - 57 * channel);
  }
}

// 64 frames of every effect under the current control word, one hash per
// effect over every draw call (its type, vertex type, count, flags and the
// vertex bytes).
class BitExactTest : public EffectTest {
 protected:
  static constexpr int kFrames = 64;

  void Run(std::uint64_t hashes[kEffects]) {
    // The carpet's ring and row as after load, so that its run does not
    // depend on the frames other tests drew.
    std::memset(g_carpetHistory, 0, sizeof g_carpetHistory);
    g_carpetRow = 0;
    g_carpetPrimitiveType = D3DPT_LINESTRIP;
    void (*const draw[kEffects])(IDirect3DDevice2*) = {DrawOscilloscope, DrawRibbon,
                                                        DrawColorCircle, DrawCarpet};
    for (int effect = 0; effect < kEffects; ++effect) {
      Hash hash;
      for (int frame = 0; frame < kFrames; ++frame) {
        for (int channel = 0; channel < 2; ++channel) {
          for (int s = 0; s < 576; ++s) module_.waveform[channel][s] = WaveByte(frame, channel, s);
        }
        device_->ClearDraws();
        draw[effect](device_);
        for (const FakeDraw& d : device_->Draws()) {
          hash.AddValue(d.primitiveType);
          hash.AddValue(d.vertexType);
          hash.AddValue(d.vertexCount);
          hash.AddValue(d.flags);
          hash.Add(d.tlVertices.data(), d.tlVertices.size() * sizeof(D3DTLVERTEX));
          hash.Add(d.lVertices.data(), d.lVertices.size() * sizeof(D3DLVERTEX));
        }
      }
      hashes[effect] = hash.Value();
    }
  }
};

TEST_F(BitExactTest, SameVerticesAsRecordedUnderEachControlWord) {
  const unsigned short saved = ControlWord();
  std::string table;
  bool allSame = true;
  for (const ModeCase& mode : kModes) {
    std::uint64_t hashes[kEffects];
    LoadControlWord(mode.controlWord);
    const unsigned short inForce = ControlWord();
    Run(hashes);
    const unsigned short after = ControlWord();
    LoadControlWord(saved);
    ASSERT_EQ(inForce, mode.controlWord) << "the control word did not take";
    EXPECT_EQ(after, mode.controlWord) << "an effect left the control word changed";
    char line[256];
    std::snprintf(line, sizeof line, "    {0x%04x, \"%s\", {0x%016llxull, 0x%016llxull, 0x%016llxull, 0x%016llxull}},\n",
                  mode.controlWord, mode.what, static_cast<unsigned long long>(hashes[0]),
                  static_cast<unsigned long long>(hashes[1]),
                  static_cast<unsigned long long>(hashes[2]),
                  static_cast<unsigned long long>(hashes[3]));
    table += line;
    for (int effect = 0; effect < kEffects; ++effect) {
      if (hashes[effect] != mode.hashes[effect]) allSame = false;
      EXPECT_EQ(hashes[effect], mode.hashes[effect])
          << kEffectNames[effect] << " under control word 0x" << std::hex << mode.controlWord
          << " (" << mode.what << ")";
    }
  }
  if (!allSame) std::printf("hashes of this build:\n%s", table.c_str());
}

}  // namespace
