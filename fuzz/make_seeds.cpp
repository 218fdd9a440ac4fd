// Writes the test table's files into a folder, one file a case, as the
// fuzzer's starting corpus.

#include <cstdio>
#include <string>

#include "player_audio/decoder_cases.h"
#include "player_audio/wav_cases.h"

namespace {

bool Write(const std::string& path, const Bytes& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  int count = 0;
  bool ok = true;
  for (const GoodWave& c : GoodWaves()) ok = Write(dir + "/wav_good_" + std::to_string(count++), c.file) && ok;
  for (const BadWave& c : BadWaves()) ok = Write(dir + "/wav_bad_" + std::to_string(count++), c.file) && ok;
  // The fmt fields the system's decoders compute with, as the checks
  // before a decoder opens see them.
  for (const DecoderCase& c : DamagedDecoderFormats()) {
    ok = Write(dir + "/decoder_" + std::to_string(count++), DecoderCaseFile(c.fmt)) && ok;
  }
  for (uint32_t average : {0u, 1u, 0xffffffffu}) {
    ok = Write(dir + "/mp3_in_wav_" + std::to_string(count++), DecoderCaseFile(Mp3InWaveBody(average))) &&
         ok;
  }
  // A free-format MP3 stream and MP3 frames after 5 KB of junk.
  Bytes freeFormat, junk(5120, 0x5a);
  for (int i = 0; i < 8; ++i) {
    Bytes frame(500, 0x11);
    frame[0] = 0xff;
    frame[1] = 0xfb;
    frame[2] = 0x00;
    frame[3] = 0x44;
    freeFormat.insert(freeFormat.end(), frame.begin(), frame.end());
    frame[2] = 0x90;  // 128 kbit/s at 44.1 kHz: 417 bytes
    frame.resize(417);
    junk.insert(junk.end(), frame.begin(), frame.end());
  }
  ok = Write(dir + "/mp3_free_format_" + std::to_string(count++), freeFormat) && ok;
  ok = Write(dir + "/mp3_after_junk_" + std::to_string(count++), junk) && ok;
  std::printf("%d seed files in %s\n", count, dir.c_str());
  return ok ? 0 : 1;
}
