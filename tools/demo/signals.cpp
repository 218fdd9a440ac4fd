/*
 * Synthesizes the built-in test signals as 16-bit stereo loops. MakeSignal looks the name up in a
 * table and calls that entry's generator once per frame, in order from 0, then packs the two
 * values into bytes. Generators work from the frame number alone, except for the noise state,
 * whose values depend on the order of the draws.
 */
#include "demo/signals.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// The fixed seed makes each signal's noise the same on every run. The multiplication wraps at 32
// bits by design, and the upper 24 bits, 0 to 16777215, are scaled to the range.
struct Noise {
  uint32_t state = 0x2545f491u;
  double Next() {  // uniform in [-1, 1)
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
  }
};

// Clamping first keeps the result within 16 bits; 0.7 becomes 22937 and -1.0 becomes -32767.
int16_t ToSample(double value) {
  if (value > 1.0) value = 1.0;
  if (value < -1.0) value = -1.0;
  return static_cast<int16_t>(std::lround(value * 32767.0));
}

using Generator = void (*)(int frame, Noise* noise, double* left, double* right);

void Silence(int, Noise*, double* left, double* right) {
  *left = *right = 0.0;
}

void Sine(int frame, Noise*, double* left, double* right) {
  double phase = 2.0 * kPi * 220.0 * frame / kRate;
  *left = 0.7 * std::sin(phase);
  *right = 0.7 * std::sin(phase - kPi / 2.0);
}

void Sweep(int frame, Noise*, double* left, double* right) {
  // Phase of a sweep whose frequency grows as f0 * k^t.
  const double f0 = 40.0, f1 = 5000.0, length = 8.0;
  double t = static_cast<double>(frame) / kRate;
  double k = std::log(f1 / f0) / length;
  // The integral of the rising frequency; multiplying the current frequency by t would sweep too
  // fast. Halfway, at 4 s, the pitch is about 447 Hz.
  double phase = 2.0 * kPi * f0 * (std::exp(k * t) - 1.0) / k;
  *left = *right = 0.7 * std::sin(phase);
}

void WhiteNoise(int, Noise* noise, double* left, double* right) {
  *left = 0.6 * noise->Next();
  *right = 0.6 * noise->Next();
}

void Square(int frame, Noise*, double* left, double* right) {
  // Integer division gives 400 frames, 200 high and 200 low, so the exact pitch is 110.25 Hz.
  int period = kRate / 110;
  *left = *right = (frame % period) < period / 2 ? 0.75 : -0.75;
}

double Midi(int note) {
  return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

void Music(int frame, Noise* noise, double* left, double* right) {
  const double beat = 0.5;  // seconds at 120 bpm
  double t = static_cast<double>(frame) / kRate;
  // At t = 5.2 s this is beat 10, 0.2 s into it, in bar 2, the C major one.
  int beatIndex = static_cast<int>(t / beat);
  double inBeat = t - beatIndex * beat;
  int bar = (beatIndex / 4) % 4;
  // A minor, F major, C major, G major: root and the chord's three notes.
  static const int roots[4] = {45, 41, 48, 43};
  static const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {60, 64, 67}, {55, 59, 62}};

  // The integral of a pitch that drops from 150 Hz towards 50 Hz within each beat.
  double kickPhase = 2.0 * kPi * (50.0 * inBeat + 100.0 * (1.0 - std::exp(-inBeat * 30.0)) / 30.0);
  double kick = 0.9 * std::exp(-inBeat * 9.0) * std::sin(kickPhase);
  bool backbeat = beatIndex % 2 == 1;
  double snare = backbeat ? 0.45 * std::exp(-inBeat * 18.0) * noise->Next() : 0.0;
  double eighth = std::fmod(t, beat / 2.0);
  double hat = 0.12 * std::exp(-eighth * 60.0) * noise->Next();

  // An octave below the root, except on a bar's last beat: for A minor 55 Hz, then 110 Hz.
  double bassFreq = Midi(roots[bar] - 12 + ((beatIndex % 4 == 3) ? 12 : 0));
  double bassPhase = 2.0 * kPi * bassFreq * t;
  double bass = 0.35 * (std::sin(bassPhase) + 0.5 * std::sin(2.0 * bassPhase) +
                        0.25 * std::sin(3.0 * bassPhase)) *
                (0.6 + 0.4 * std::exp(-inBeat * 4.0));

  double sixteenth = beat / 4.0;
  int step = static_cast<int>(t / sixteenth);
  double inStep = t - step * sixteenth;
  // Climbs the chord, then repeats it an octave up: steps 0 to 5 over A minor play notes 57, 60,
  // 64, 69, 72 and 76.
  double arpFreq = Midi(chords[bar][step % 3] + ((step / 3) % 2) * 12);
  double arpPhase = 2.0 * kPi * arpFreq * t;
  double arp = 0.22 * std::exp(-inStep * 14.0) *
               (std::sin(arpPhase) + 0.3 * std::sin(2.0 * arpPhase));

  double pad = 0.0;
  for (int n : chords[bar]) pad += 0.05 * std::sin(2.0 * kPi * Midi(n - 12) * 1.003 * t);
  // The whole loop swells in and out over its eight seconds.
  double swell = 0.75 + 0.25 * std::sin(2.0 * kPi * t / 8.0);
  // What both channels share equally; the other voices are weighted per side. tanh then rounds off
  // loud peaks, where ToSample would cut them flat.
  double common = kick + bass + pad;
  *left = std::tanh(swell * (common + 0.8 * snare + 0.4 * hat + 1.2 * arp));
  *right = std::tanh(swell * (common + 0.6 * snare + 1.1 * hat + 0.5 * arp));
}

struct SignalEntry {
  const char* name;
  Generator generate;
  double seconds;
};

// Every signal the player offers, by the name --signal takes; the usage
// text and the refusal of an unknown name list them from here. Lengths
// chosen so each loop closes on a whole period.
const SignalEntry kSignals[] = {{"silence", Silence, 1.0}, {"sine", Sine, 1.0},
                                {"sweep", Sweep, 8.0},     {"noise", WhiteNoise, 4.0},
                                {"square", Square, 401.0 * (kRate / 110) / kRate},
                                {"music", Music, 8.0}};

}  // namespace

const char* SignalNames() {
  static const std::string names = [] {
    std::string joined;
    for (const SignalEntry& entry : kSignals) {
      if (!joined.empty()) joined += '|';
      joined += entry.name;
    }
    return joined;
  }();
  return names.c_str();
}

bool MakeSignal(const std::string& name, Signal* out) {
  for (const SignalEntry& entry : kSignals) {
    if (name != entry.name) continue;
    // Rounded, so that a tiny floating-point error cannot cost a frame: the square wave gets
    // exactly 401 * 400 = 160400 frames.
    int frames = static_cast<int>(std::lround(entry.seconds * kRate));
    out->bytes.assign(static_cast<size_t>(frames) * 4, 0);
    Noise noise;
    for (int i = 0; i < frames; ++i) {
      double left = 0.0, right = 0.0;
      entry.generate(i, &noise, &left, &right);
      int16_t l = ToSample(left), r = ToSample(right);
      unsigned char* p = &out->bytes[static_cast<size_t>(i) * 4];
      // Low byte first, whatever the machine's own order: 22937 (0x5999) is stored as 0x99, 0x59.
      p[0] = static_cast<unsigned char>(l & 0xff);
      p[1] = static_cast<unsigned char>((l >> 8) & 0xff);
      p[2] = static_cast<unsigned char>(r & 0xff);
      p[3] = static_cast<unsigned char>((r >> 8) & 0xff);
    }
    out->audio.channels = 2;
    out->audio.sampleRate = kRate;
    out->audio.bitsPerSample = 16;
    out->audio.blockAlign = 4;
    // Points into 'bytes', so that buffer must outlive the audio and not be resized.
    out->audio.data = out->bytes.data();
    out->audio.frameCount = static_cast<size_t>(frames);
    out->audio.loops = true;
    return true;
  }
  return false;
}
