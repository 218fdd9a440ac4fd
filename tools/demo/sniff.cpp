/*
 * Tells the kind of an audio file by trying the surest signs first. Fixed marks at known offsets
 * come before the byte-by-byte search for MPEG frames, and the free-format test runs only when
 * that search finds nothing. 'what' is written only for kOther.
 */
#include "demo/sniff.h"

#include <cstring>

#include "demo/mp3_scan.h"

namespace {

bool StartsWith(const unsigned char* bytes, size_t size, size_t at, const char* text) {
  size_t length = std::strlen(text);
  return size >= at + length && std::memcmp(bytes + at, text, length) == 0;
}

// Two Layer III headers in a row, the second where the first one ends.
bool FramesAt(const unsigned char* bytes, size_t size, size_t at) {
  Mp3Frame first, second;
  if (size - at < 4 || !ParseMp3Header(bytes + at, &first)) return false;
  size_t next = at + first.length;
  // A single frame that ends exactly at the end of the data is accepted, as no second header can
  // follow it.
  if (next == size) return true;
  return next <= size && size - next >= 4 && ParseMp3Header(bytes + next, &second) &&
         second.version == first.version && second.sampleRate == first.sampleRate;
}

}  // namespace

AudioKind SniffAudio(const unsigned char* bytes, size_t size, std::string* what) {
  // Must come before the table, whose RIFF entry would otherwise claim WAVE files too.
  if (StartsWith(bytes, size, 0, "RIFF") && StartsWith(bytes, size, 8, "WAVE")) {
    return AudioKind::kWave;
  }
  if (StartsWith(bytes, size, 0, "ID3")) return AudioKind::kMp3;
  struct Known {
    size_t at;
    const char* magic;
    const char* name;
  };
  static const Known known[] = {
      {0, "fLaC", "a FLAC file"},           {0, "OggS", "an Ogg file (Vorbis or Opus)"},
      {4, "ftyp", "an MP4/M4A file"},       {0, "FORM", "an AIFF file"},
      {0, "RIFF", "a RIFF file but not WAVE"}, {0, "MThd", "a MIDI file"},
      {0, "\x30\x26\xb2\x75", "a Windows Media file"}};
  for (const Known& k : known) {
    if (StartsWith(bytes, size, k.at, k.magic)) {
      *what = std::string(k.name) + ", which the player does not read (WAV and MP3 only)";
      return AudioKind::kOther;
    }
  }
  // Frames may follow junk; look through as far as the MP3 reader does.
  size_t limit = size < kSniffBytes ? size : kSniffBytes;
  for (size_t at = 0; at + 4 <= limit; ++at) {
    // Gets the full size, not the limit: a frame that starts just before the limit has its second
    // header beyond it.
    if (FramesAt(bytes, size, at)) return AudioKind::kMp3;
  }
  if (HasFreeFormatMp3(bytes, size, limit)) {
    *what = "a free-format MP3 stream (no bit rate in its frame headers), which the system's "
            "MP3 decoder does not read";
    return AudioKind::kOther;
  }
  *what = "not an audio file the player reads (neither a WAV file nor an MP3 stream)";
  return AudioKind::kOther;
}
