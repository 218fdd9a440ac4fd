// A small stand-alone player for the plug-in: it loads the DLL, drives one
// module the way the player does (own thread, one message per pass, else
// render and sleep renderDelay; WM_QUIT or a nonzero render ends the loop,
// quit follows; no quit after a failed init), feeds it the 576 samples per
// channel at the play position of a WAV file or a built-in signal, can play
// the sound, send keys and write the presented frames as PNG.
//
// Exit status: 0 after a run (also one ended by Escape), 1 when init fails
// or a capture cannot be written, 2 for bad arguments, a DLL that cannot be
// used or a WAV file that cannot be read.

#include "demo/player.h"
#include "demo/player_options.h"

int main() {
  Options options;
  int status = ParseOptions(CommandLineArguments(), &options);
  if (status != 0) return status < 0 ? 0 : status;
  return RunPlayer(options);
}
