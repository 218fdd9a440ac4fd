/*
 * Keeps a wave-out device fed from a PCM source with a small ring of buffers. Start opens the
 * device and queues the first pieces, Pump refills the buffers the device has finished, and Stop
 * takes them back and closes it. A null out_ means closed: Pump, Position and Stop then do nothing
 * to the device.
 */
#include "demo/playback.h"

bool Playback::Start(std::unique_ptr<PcmSource> source, std::string* error) {
  if (waveOutGetNumDevs() == 0) {
    *error = "no audio device";
    return false;
  }
  const PcmAudio& audio = source->Format();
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
  // Moves the pointer, not the source itself, so 'audio' still refers to a live format below.
  source_ = std::move(source);
  blockAlign_ = audio.blockAlign;
  ended_ = false;
  for (int i = 0; i < kBuffers; ++i) {
    buffers_[i].resize(kBufferFrames * static_cast<size_t>(blockAlign_));
    headers_[i] = {};
    // An empty source sets ended_ and is no error; a first buffer the device does not take is one.
    if (!Queue(i) && i == 0 && !ended_) {
      *error = "the audio device does not play";
      Stop();
      return false;
    }
  }
  return true;
}

bool Playback::Queue(int index) {
  if (ended_) return false;
  WAVEHDR& header = headers_[index];
  // Must come before the header is cleared, which would lose the prepared flag.
  if (header.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(out_, &header, sizeof(header));
  size_t frames = source_->Read(buffers_[index].data(), kBufferFrames);
  if (frames == 0) {
    ended_ = true;
    return false;
  }
  header = {};
  header.lpData = reinterpret_cast<LPSTR>(buffers_[index].data());
  header.dwBufferLength = static_cast<DWORD>(frames * static_cast<size_t>(blockAlign_));
  return waveOutPrepareHeader(out_, &header, sizeof(header)) == MMSYSERR_NOERROR &&
         waveOutWrite(out_, &header, sizeof(header)) == MMSYSERR_NOERROR;
}

void Playback::Pump() {
  if (out_ == nullptr) return;
  for (int i = 0; i < kBuffers; ++i) {
    // Data is read when a buffer is queued, so the order of the slots does not matter: if 3 and 0
    // are both done, 0 gets the earlier piece and plays first.
    if (headers_[i].dwFlags & WHDR_DONE) Queue(i);
  }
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
  // The device may answer in another unit than the one asked for; 176400 bytes at 4 per frame are
  // 44100 frames.
  if (time.wType == TIME_BYTES) {
    *frames = time.u.cb / static_cast<DWORD>(blockAlign_);
    return true;
  }
  return false;
}

void Playback::Stop() {
  if (out_ == nullptr) return;
  // Makes the device return its buffers; one still queued could be neither unprepared nor left
  // behind at closing.
  waveOutReset(out_);
  for (WAVEHDR& header : headers_) {
    if (header.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(out_, &header, sizeof(header));
  }
  waveOutClose(out_);
  out_ = nullptr;
}
