// Decodes a sound file as the player does, as fast as it goes and without
// playing it, and prints the process's memory at the start, every SECONDS
// of sound and at its peak: a measurement of whether what the decoder
// holds grows with the song.
//
//   zarn_decode_memory FILE [SECONDS]
//
// The file is mapped, so its own pages are shared, not private: the
// private bytes are the decoder's and the player's.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "demo/audio_file.h"
#include "host/memory.h"

namespace {

struct Peak {
  SIZE_T privateBytes = 0, workingSet = 0;
  void Take(const Memory& m) {
    if (m.privateBytes > privateBytes) privateBytes = m.privateBytes;
    if (m.workingSet > workingSet) workingSet = m.workingSet;
  }
};

void Print(const char* when, double seconds, const Memory& m) {
  std::printf("%s %8.0f s of sound: private %7ld KB, working set %7ld KB\n", when, seconds,
              Kb(m.privateBytes), Kb(m.workingSet));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: zarn_decode_memory FILE [SECONDS]\n");
    return 2;
  }
  double every = argc == 3 ? std::atof(argv[2]) : 60.0;
  if (every <= 0) every = 60.0;
  HANDLE file = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "zarn_decode_memory: cannot open %s\n", argv[1]);
    return 2;
  }
  LARGE_INTEGER size = {};
  GetFileSizeEx(file, &size);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  const void* view =
      mapping != nullptr ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
  if (view == nullptr) {
    std::fprintf(stderr, "zarn_decode_memory: cannot map %s\n", argv[1]);
    return 2;
  }
  AudioFile audio;
  std::string error, note;
  if (!audio.Open(static_cast<const unsigned char*>(view), static_cast<size_t>(size.QuadPart),
                  &error, &note)) {
    std::fprintf(stderr, "zarn_decode_memory: %s\n", error.c_str());
    return 2;
  }
  std::unique_ptr<PcmSource> source = audio.NewSource(&error);
  if (source == nullptr) {
    std::fprintf(stderr, "zarn_decode_memory: %s\n", error.c_str());
    return 2;
  }
  std::printf("%s\n", audio.Description().c_str());
  const size_t block = static_cast<size_t>(source->Format().blockAlign);
  const double rate = source->Format().sampleRate;
  std::vector<unsigned char> piece(4096 * block);
  Memory start = MemoryNow();
  Peak peak;
  peak.Take(start);
  Print("start", 0, start);
  uint64_t frames = 0;
  double next = every;
  size_t got;
  while ((got = source->Read(piece.data(), 4096)) > 0) {
    frames += got;
    Memory now = MemoryNow();
    peak.Take(now);
    if (frames / rate >= next) {
      Print("at   ", frames / rate, now);
      next += every;
    }
  }
  Memory end = MemoryNow();
  Print("end  ", frames / rate, end);
  std::printf("decoded %llu frames (%.1f s); peak private %ld KB (%.2f x the start's), "
              "peak working set %ld KB (%.2f x)\n",
              static_cast<unsigned long long>(frames), frames / rate, Kb(peak.privateBytes),
              static_cast<double>(peak.privateBytes) / start.privateBytes, Kb(peak.workingSet),
              static_cast<double>(peak.workingSet) / start.workingSet);
  if (!source->Problem().empty()) std::printf("problem: %s\n", source->Problem().c_str());
  source.reset();
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  CloseHandle(file);
  return 0;
}
