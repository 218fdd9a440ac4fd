#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The format tags whose fields the system's decoders compute with.
constexpr uint16_t kWaveFormatMsAdpcm = 0x0002;
constexpr uint16_t kWaveFormatImaAdpcm = 0x0011;
constexpr uint16_t kWaveFormatMpegLayer3 = 0x0055;

// The lowest average rate of an MP3 stream: 8 kbit/s.
constexpr uint32_t kLeastMp3BytesPerSecond = 1000;

// Makes a compressed format block (a WAVEFORMATEX and its extra bytes,
// from a fmt chunk or built for an MP3 stream) fit to hand to the system's
// decoders, which divide by its fields and size their buffers from them
// without a check: pads it to a whole WAVEFORMATEX, keeps cbSize inside
// it, and checks the fields each decoder computes with (the ADPCM block
// sizes). An MP3 stream's average rate only advises (a variable bit rate
// stream in a WAV often has 0): one below the format's lowest is replaced
// by that. False with one line in 'error', naming the format as 'name'.
bool PrepareDecoderFormat(std::vector<unsigned char>* format, const std::string& name,
                          std::string* error);
