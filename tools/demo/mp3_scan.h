#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "demo/byte_source.h"

// The frames of an MPEG audio Layer III stream (MP3), found in a file, for
// a decoder that takes whole frames. Nothing here decodes: the samples
// come from the system's decoder. The functions on bytes in memory read
// only inside [bytes, bytes + size).

struct Mp3Frame {
  int version = 0;     // 10 for MPEG-1, 20 for MPEG-2, 25 for MPEG-2.5
  int bitrate = 0;     // kbit/s
  int sampleRate = 0;  // Hz
  int channels = 0;    // 1 or 2
  size_t length = 0;   // bytes, header included
  int samples = 0;     // sample frames it decodes to: 1152 or 576
};

// Reads the 4-byte header at 'p'. False when it is no Layer III header
// (no sync, a reserved field, free or bad bit rate).
bool ParseMp3Header(const unsigned char* p, Mp3Frame* frame);

// The longest frame there is (MPEG-1 at 320 kbit/s and 32 kHz, padded).
constexpr size_t kMostMp3FrameBytes = 1441;

// True when 'p' holds a Layer III header of the free format (bit rate
// index 0), whose frame length no header tells; the system's decoder does
// not take it.
bool IsFreeFormatMp3Header(const unsigned char* p);

// True when [bytes, bytes + size) holds two free-format headers alike in
// a row within a frame's reach of each other, in its first 'limit' bytes.
bool HasFreeFormatMp3(const unsigned char* bytes, size_t size, size_t limit);

struct Mp3Stream {
  uint64_t start = 0;   // the first audio frame
  uint64_t end = 0;     // where the frames stop: the file's end less trailing tags
  Mp3Frame first;       // the first audio frame's header
  bool gapless = false;  // an encoder's delay and padding were found
  int encoderDelay = 0;  // samples at the start the encoder added
  int encoderPadding = 0;  // samples at the end the encoder added
  size_t id3v2Bytes = 0;   // the ID3v2 tag at the start, 0 for none
};

// Finds the stream in a file: skips an ID3v2 tag at the start and an
// ID3v1 tag at the end, and the first frame when it is a Xing/Info frame
// (it carries no sound), taking the encoder's delay and padding from the
// LAME tag that follows it. The first audio frame is the first header
// followed by a second that agrees with it (or by the end of the file).
// False with one line in 'error' when there is no such frame.
// Reads the tag at the start, the first 64 KB after it and the last 128
// bytes.
bool OpenMp3(ByteSource* file, Mp3Stream* stream, std::string* error);
bool OpenMp3(const unsigned char* bytes, size_t size, Mp3Stream* stream, std::string* error);

enum class Mp3Step {
  kFrame,      // a whole frame at the position
  kEnd,        // the position is the stream's end
  kDamaged,    // no frame that agrees with the first one starts there
  kTruncated,  // a frame starts there but the file ends inside it
  kUnreadable,  // the file no longer holds the bytes it had when opened
};

// The frame at 'at' (a position from stream.start on, moved on by each
// frame's length), told from its header alone.
Mp3Step NextMp3Frame(ByteSource* file, const Mp3Stream& stream, uint64_t at, Mp3Frame* frame);
Mp3Step NextMp3Frame(const unsigned char* bytes, const Mp3Stream& stream, uint64_t at,
                     Mp3Frame* frame);

// "MPEG-1 Layer III, 44100 Hz, stereo, 128 kbit/s"
std::string DescribeMp3(const Mp3Frame& frame);
