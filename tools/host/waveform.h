#pragma once

#include "base/vis_module.h"

// Fills both waveform channels of a module record as the player does:
// 576 samples per channel, each the signed high byte of a 16-bit sample.
// The signal is a mix of sines whose phase runs on with 'time' (seconds),
// slightly different in the two channels.
void FillWaveform(VisModule* module, double time);

// Fills every sample of channel 0 with 'left' and of channel 1 with 'right'.
void FillConstant(VisModule* module, signed char left, signed char right);
