/*
 * Each output byte takes one frame of the source, whose channels ConvertSample reduces to eight
 * bits.
 */
#include "demo/audio_window.h"

signed char ConvertSample(const unsigned char* sample, int bitsPerSample) {
  if (bitsPerSample == 16) return static_cast<signed char>(sample[1]);  // little-endian high byte
  // Unsigned 0, 128 and 255 become -128, 0 and 127.
  return static_cast<signed char>(static_cast<int>(sample[0]) - 128);
}

bool FillAudioWindow(const PcmAudio& audio, uint64_t position,
                     unsigned char (&waveform)[2][kWindowSamples]) {
  // An empty source counts as over even when it loops.
  bool playing = audio.frameCount > 0 && (audio.loops || position < audio.frameCount);
  int bytesPerSample = audio.bitsPerSample / 8;
  for (int i = 0; i < kWindowSamples; ++i) {
    uint64_t frame = position + static_cast<uint64_t>(i);
    // The frameCount test keeps the modulo from dividing by zero. With 1000 frames and position
    // 900, i = 100 shows frame 0.
    if (audio.loops && audio.frameCount > 0) frame %= audio.frameCount;
    signed char left = 0, right = 0;
    if (frame < audio.frameCount) {
      const unsigned char* p = audio.data + frame * static_cast<uint64_t>(audio.blockAlign);
      left = ConvertSample(p, audio.bitsPerSample);
      right = audio.channels == 2 ? ConvertSample(p + bytesPerSample, audio.bitsPerSample) : left;
    }
    waveform[0][i] = static_cast<unsigned char>(left);
    waveform[1][i] = static_cast<unsigned char>(right);
  }
  return playing;
}
