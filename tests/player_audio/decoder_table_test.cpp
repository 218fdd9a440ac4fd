#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo/audio_file.h"
#include "support/build_path.h"
#include "demo/wav_reader.h"

namespace {

// The table that make_audio_table.py wrote for this build (a CTest
// fixture runs it first).
std::string TablePath(const std::string& name) {
  return BuildPath("audio_table/" + name);
}

std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {});
}

std::vector<int16_t> ReadAll(PcmSource* source) {
  std::vector<int16_t> samples;
  std::vector<int16_t> piece(4096 * 2);
  for (;;) {
    size_t got = source->Read(reinterpret_cast<unsigned char*>(piece.data()), 4096);
    if (got == 0) break;
    samples.insert(samples.end(), piece.begin(),
                   piece.begin() + static_cast<long>(got * source->Format().channels));
  }
  return samples;
}

// The normalised correlation of a[i] and b[i + lag] (whole frames) over
// the frames both have, from frame 'from' for 'count' frames of a.
double Correlation(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int channels,
                   long lag, long from, long count) {
  double ab = 0, aa = 0, bb = 0;
  long framesA = static_cast<long>(a.size()) / channels;
  long framesB = static_cast<long>(b.size()) / channels;
  for (long i = from; i < from + count && i < framesA; ++i) {
    long j = i + lag;
    if (j < 0 || j >= framesB) continue;
    for (int c = 0; c < channels; ++c) {
      double x = a[i * channels + c], y = b[j * channels + c];
      ab += x * y;
      aa += x * x;
      bb += y * y;
    }
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// Each encoded file of the table goes through the player's own path (its
// content told apart, the system's decoder, the gapless trim) and comes
// out as its source: correlated above 0.99 once the decoder's delay is
// taken out, as long as the source within one frame of the decoder.
TEST(DecoderTable, EachEncodedFileDecodesToItsSource) {
  std::ifstream table(TablePath("table.txt"));
  ASSERT_TRUE(table.good()) << "no " << TablePath("table.txt") << " (the fixture makes it)";
  std::string line;
  int cases = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string name, sourceName;
    int gapless = 0;
    if (!(fields >> name >> sourceName >> gapless)) continue;
    SCOPED_TRACE(name);
    ++cases;
    std::vector<unsigned char> encoded = ReadBytes(TablePath(name));
    std::vector<unsigned char> original = ReadBytes(TablePath(sourceName));
    PcmAudio reference;
    std::string error, note;
    ASSERT_TRUE(ReadWave(original.data(), original.size(), &reference, &error)) << error;
    AudioFile file;
    ASSERT_TRUE(file.Open(encoded.data(), encoded.size(), &error, &note)) << error;
    EXPECT_EQ(note, "");
    std::unique_ptr<PcmSource> source = file.NewSource(&error);
    ASSERT_NE(source, nullptr) << error;
    EXPECT_EQ(source->Format().channels, reference.channels);
    EXPECT_EQ(source->Format().sampleRate, reference.sampleRate);
    std::vector<int16_t> decoded = ReadAll(source.get());
    EXPECT_EQ(source->Problem(), "");
    std::vector<int16_t> expected(
        reinterpret_cast<const int16_t*>(reference.data),
        reinterpret_cast<const int16_t*>(reference.data) + reference.frameCount * reference.channels);
    int channels = reference.channels;
    long frames = static_cast<long>(reference.frameCount);
    // The lag that lines the two up best, looked for over a quarter of the
    // source from an eighth in (where every source has sound).
    long bestLag = 0;
    double best = -2.0;
    for (long lag = -2400; lag <= 2400; ++lag) {
      double r = Correlation(expected, decoded, channels, lag, frames / 8, frames / 4);
      if (r > best) {
        best = r;
        bestLag = lag;
      }
    }
    double whole = Correlation(expected, decoded, channels, bestLag, 0, frames);
    long decodedFrames = static_cast<long>(decoded.size()) / channels;
    long frameSamples = 1152;
    std::printf("  %-30s %s: lag %ld, correlation %.4f, %ld frames for %ld\n", name.c_str(),
                file.Description().c_str(), bestLag, whole, decodedFrames, frames);
    EXPECT_GT(whole, 0.99);
    if (gapless) {
      EXPECT_EQ(bestLag, 0) << "the first sample is the source's first";
      // The encoder's delay and padding are left out exactly, but where
      // the format rounds a stream up to whole blocks (ADPCM).
      long blocks = gapless == 2 ? frameSamples : 0;
      EXPECT_GE(decodedFrames, frames);
      EXPECT_LE(decodedFrames - frames, blocks) << "the last sample is the source's last";
    } else {
      EXPECT_LE(std::labs(decodedFrames - bestLag - frames), frameSamples);
    }
  }
  EXPECT_GE(cases, 14);
}

}  // namespace
