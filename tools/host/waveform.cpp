/*
 * Synthesises a test sound for a module's waveform: Signal computes the value for a moment and
 * channel, and HighByte reduces it to the byte stored. Nothing is kept between calls, so the wave
 * is continuous only if the caller's time is.
 */
#include "host/waveform.h"

#include <cmath>

namespace {

constexpr double kSampleRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

signed char HighByte(double value) {
  if (value > 1.0) value = 1.0;
  if (value < -1.0) value = -1.0;
  auto sample = static_cast<short>(std::lround(value * 32767.0));
  // 0.5 becomes 16384, whose high byte is 64.
  return static_cast<signed char>(sample >> 8);
}

double Signal(double t, int channel) {
  // A slow swell keeps the picture moving even on the flat effects.
  double swell = 0.6 + 0.4 * std::sin(2.0 * kPi * 0.25 * t);
  // Channel 1 plays its lowest tone at 111.1 Hz instead of 110, so the two channels drift apart.
  double detune = channel == 0 ? 1.0 : 1.01;
  return swell * (0.55 * std::sin(2.0 * kPi * 110.0 * detune * t) +
                  0.25 * std::sin(2.0 * kPi * 330.0 * t + channel) +
                  0.15 * std::sin(2.0 * kPi * 1375.0 * detune * t));
}

}  // namespace

void FillWaveform(VisModule* module, double time) {
  for (int channel = 0; channel < 2; ++channel) {
    for (int i = 0; i < 576; ++i) {
      // The 576 samples span about 13 ms.
      double t = time + i / kSampleRate;
      module->waveform[channel][i] = static_cast<unsigned char>(HighByte(Signal(t, channel)));
    }
  }
}

void FillConstant(VisModule* module, signed char left, signed char right) {
  for (int i = 0; i < 576; ++i) {
    // The cast keeps the bits: -1 is stored as 255.
    module->waveform[0][i] = static_cast<unsigned char>(left);
    module->waveform[1][i] = static_cast<unsigned char>(right);
  }
}
