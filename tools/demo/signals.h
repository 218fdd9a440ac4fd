#pragma once

#include <string>
#include <vector>

#include "demo/wav_reader.h"

// The built-in signals: 16-bit stereo at 44100 Hz, generated once as a loop
// that repeats seamlessly.
//   silence  all zero
//   sine     220 Hz, the right channel a quarter period behind
//   sweep    a logarithmic sweep from 40 Hz to 5 kHz in 8 s
//   noise    white noise, a fixed sequence
//   square   110 Hz square wave, 3/4 of full scale
//   music    an 8-second loop at 120 beats per minute: kick, snare and
//            hi-hat, a bass line and an arpeggio over four chords, panned
//            apart, so that loudness, shape and the two channels all move
struct Signal {
  std::vector<unsigned char> bytes;  // owns the samples 'audio' points to
  PcmAudio audio;
};

// False for an unknown name.
bool MakeSignal(const std::string& name, Signal* out);
// The names of the signals, in the table's order, joined by '|'
// ("silence|sine|sweep|noise|square|music").
const char* SignalNames();
