/*
 * Sets up the sound for the pictures from a file or a built-in signal, and makes further sources
 * over the same sound for the speaker.
 */
#include "demo/player_input.h"

#include <cstdio>
#include <string>

int OpenInput(const Options& options, PlayerInput* input) {
  if (!options.wav.empty()) {
    input->fromFile = true;
    std::string error, note;
    // The file gets a pointer to input->bytes, so the bytes are opened first.
    if (!input->bytes.Open(options.wav, &error) || !input->file.Open(&input->bytes, &error, &note)) {
      return Refuse(options.wav + ": " + error);
    }
    if (!note.empty()) std::fprintf(stderr, "zarn_demo: %s: %s\n", options.wav.c_str(), note.c_str());
    input->pictureSource = input->file.NewSource(&error);
    if (input->pictureSource == nullptr) return Refuse(options.wav + ": " + error);
    return 0;
  }
  std::string name = options.signal.empty() ? "music" : options.signal;
  if (!MakeSignal(name, &input->signal)) {
    return Refuse("unknown signal \"" + name + "\" (" + SignalNames() + ")");
  }
  input->pictureSource = std::make_unique<MemorySource>(input->signal.audio);
  return 0;
}

std::unique_ptr<PcmSource> NewSource(void* context) {
  auto* input = static_cast<PlayerInput*>(context);
  // A new MemorySource has its own read position, so the speaker does not move the pictures' place
  // in the sound.
  if (!input->fromFile) return std::make_unique<MemorySource>(input->signal.audio);
  std::string error;
  return input->file.NewSource(&error);
}
