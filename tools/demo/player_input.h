#pragma once

#include <memory>

#include "demo/audio_file.h"
#include "demo/file_bytes.h"
#include "demo/pcm_source.h"
#include "demo/player_options.h"
#include "demo/signals.h"

// The sound the player shows: a file (FILE or --wav), else a built-in
// signal.
struct PlayerInput {
  bool fromFile = false;
  FileBytes bytes;
  AudioFile file;
  Signal signal;
  std::unique_ptr<PcmSource> pictureSource;  // what the pictures are made from
};

// Opens the sound that 'options' names. 0 when it is open, else the exit
// status, with the line for the user printed.
int OpenInput(const Options& options, PlayerInput* input);

// A second pass over the sound, for the speaker; 'context' is the
// PlayerInput. Null when the file cannot be opened again.
std::unique_ptr<PcmSource> NewSource(void* context);
