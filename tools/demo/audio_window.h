#pragma once

#include <cstdint>

#include "demo/wav_reader.h"

constexpr int kWindowSamples = 576;

// Fills the two waveform channels the player hands a visualization (576
// bytes each) with the frames of 'audio' that start at frame 'position',
// converted as the player converts them: each byte is a signed 8-bit
// sample, the high byte of a 16-bit sample or an 8-bit sample re-centred
// (byte - 128); a mono source fills both channels alike. Frames past the
// end are silence (0), except for a looping source, which wraps around.
// Returns false when 'position' lies at or past the end of a source that
// does not loop: the audio is over.
bool FillAudioWindow(const PcmAudio& audio, uint64_t position,
                     unsigned char (&waveform)[2][kWindowSamples]);

// The signed 8-bit sample the player makes of one stored sample.
signed char ConvertSample(const unsigned char* sample, int bitsPerSample);
