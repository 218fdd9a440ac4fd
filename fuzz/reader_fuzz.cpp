// libFuzzer target for every reader of outside bytes in the player: each
// input goes through all of them. Built natively with AddressSanitizer and
// UndefinedBehaviorSanitizer by scripts/fuzz, so that any read outside the
// input, any overflow or any crash is a finding.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "demo/decoder_format.h"
#include "demo/library_check.h"
#include "demo/mp3_scan.h"
#include "demo/sniff.h"
#include "demo/wav_reader.h"

namespace {

// Touches every byte a reader hands back as inside the input, so that a
// pointer or size past its end shows up under AddressSanitizer.
unsigned Touch(const unsigned char* data, size_t size) {
  unsigned sum = 0;
  for (size_t i = 0; i < size; ++i) sum += data[i];
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  // A copy of exactly 'size' bytes: libFuzzer's own buffer may be larger.
  std::vector<unsigned char> bytes(input, input + size);
  const unsigned char* data = bytes.empty() ? nullptr : bytes.data();
  static volatile unsigned sink = 0;

  WaveLayout layout;
  std::string error;
  if (ReadWaveLayout(data, size, &layout, &error)) {
    sink = sink + Touch(layout.format.data(), layout.format.size()) +
           Touch(layout.data, static_cast<size_t>(layout.dataSize));
    // The fields the system's decoders compute with, checked as the player
    // checks them before it opens a decoder.
    std::vector<unsigned char> format = layout.format;
    if (PrepareDecoderFormat(&format, "fuzz", &error)) sink = sink + Touch(format.data(), format.size());
  }
  PcmAudio audio;
  std::string note;
  if (ReadWave(data, size, &audio, &error, &note)) {
    sink = sink + Touch(audio.data, audio.frameCount * static_cast<size_t>(audio.blockAlign));
  }
  std::string problem, what;
  CheckLibraryImage(data, size, &problem);
  SniffAudio(data, size, &what);

  // The frame walk the decoder's input makes, to the stream's end or the
  // first damaged frame.
  Mp3Stream stream;
  if (OpenMp3(data, size, &stream, &error)) {
    Mp3Frame frame;
    uint64_t at = stream.start;
    while (NextMp3Frame(data, stream, at, &frame) == Mp3Step::kFrame) {
      sink = sink + Touch(data + static_cast<size_t>(at), frame.length);
      at += frame.length;
    }
    sink = sink + static_cast<unsigned>(DescribeMp3(stream.first).size());
  }
  return 0;
}
