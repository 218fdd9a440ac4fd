#pragma once

#include <cstddef>
#include <string>

// How far into a file MP3 frames are looked for (what the MP3 reader
// searches), and the bytes SniffAudio needs to see to look that far.
constexpr size_t kSniffBytes = 65536;
constexpr size_t kSniffHeadBytes = kSniffBytes + 2 * 1441 + 8;

enum class AudioKind { kWave, kMp3, kOther };

// What a file holds, told from its first bytes, not its name: a RIFF WAVE
// file, an MP3 stream (an ID3v2 tag, or MPEG Layer III frames within the
// first 64 KB), or something else, then named in 'what' where it is a kind
// people often have ("a FLAC file"), else "not an audio file the player
// reads". Reads only [bytes, bytes + size).
AudioKind SniffAudio(const unsigned char* bytes, size_t size, std::string* what);
