// Writes the test table's files into a folder, one file a case, as the
// fuzzer's starting corpus.

#include <cstdio>
#include <string>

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
  std::printf("%d seed files in %s\n", count, dir.c_str());
  return ok ? 0 : 1;
}
