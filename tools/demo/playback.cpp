#include "demo/playback.h"

bool Playback::Start(const PcmAudio& audio, std::string* error) {
  if (waveOutGetNumDevs() == 0) {
    *error = "no audio device";
    return false;
  }
  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(audio.channels);
  format.nSamplesPerSec = static_cast<DWORD>(audio.sampleRate);
  format.nBlockAlign = static_cast<WORD>(audio.blockAlign);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  format.wBitsPerSample = static_cast<WORD>(audio.bitsPerSample);
  MMRESULT result = waveOutOpen(&out_, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
  if (result != MMSYSERR_NOERROR) {
    out_ = nullptr;
    *error = "the audio device refuses the format (waveOutOpen error " + std::to_string(result) +
             ")";
    return false;
  }
  blockAlign_ = audio.blockAlign;
  header_ = {};
  header_.lpData = reinterpret_cast<LPSTR>(const_cast<unsigned char*>(audio.data));
  header_.dwBufferLength = static_cast<DWORD>(audio.frameCount * audio.blockAlign);
  if (audio.loops) {
    header_.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    header_.dwLoops = 0x7fffffff;
  }
  result = waveOutPrepareHeader(out_, &header_, sizeof(header_));
  if (result == MMSYSERR_NOERROR) result = waveOutWrite(out_, &header_, sizeof(header_));
  if (result != MMSYSERR_NOERROR) {
    *error = "the audio device does not play (error " + std::to_string(result) + ")";
    Stop();
    return false;
  }
  return true;
}

bool Playback::Position(uint64_t* frames) {
  if (out_ == nullptr) return false;
  MMTIME time = {};
  time.wType = TIME_SAMPLES;
  if (waveOutGetPosition(out_, &time, sizeof(time)) != MMSYSERR_NOERROR) return false;
  if (time.wType == TIME_SAMPLES) {
    *frames = time.u.sample;
    return true;
  }
  if (time.wType == TIME_BYTES) {
    *frames = time.u.cb / static_cast<DWORD>(blockAlign_);
    return true;
  }
  return false;
}

void Playback::Stop() {
  if (out_ == nullptr) return;
  waveOutReset(out_);
  if (header_.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(out_, &header_, sizeof(header_));
  waveOutClose(out_);
  out_ = nullptr;
}
