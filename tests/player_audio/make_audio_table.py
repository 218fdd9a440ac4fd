#!/usr/bin/env python3
"""Makes the table of compressed test files from known WAV sources with
Debian's lame and ffmpeg, into the folder given (run at test time: no
encoded file is kept in the tree). Each source is written here, sample by
sample, at its own rate and channel count, so that a decoded file can be
compared with its source without resampling. table.txt lists one case a
line: FILE SOURCE GAPLESS (1 when the decoder's output should start at the
source's first sample and end at its last, 2 when it starts there and ends
within its last block of samples).
"""
import math
import os
import random
import struct
import subprocess
import sys

SECONDS = 2.0


def source(path, rate, channels, quiet=None):
    """Tones that change loudness and pitch, and a low-passed noise, so
    that the correlation of two copies peaks at one lag only; silence for
    the seconds from quiet[0] to quiet[1] (a variable bit rate encoder
    makes its smallest frames there)."""
    rng = random.Random(rate * 10 + channels)
    frames = int(SECONDS * rate)
    noise = [0.0, 0.0]
    data = bytearray()
    for n in range(frames):
        t = n / rate
        envelope = 0.55 + 0.45 * math.sin(2 * math.pi * 1.3 * t)
        sweep = 2 * math.pi * (150 * t + 120 * t * t)
        for c in range(channels):
            noise[c] = 0.97 * noise[c] + 0.03 * rng.uniform(-1, 1)
            v = (0.35 * envelope * math.sin(2 * math.pi * (220 + 110 * c) * t)
                 + 0.25 * math.sin(sweep + c) + 0.15 * math.sin(2 * math.pi * 554 * t)
                 * (1 - envelope) + 2.0 * noise[c])
            if quiet and quiet[0] <= t < quiet[1]:
                v = 0.0
            data += struct.pack('<h', max(-32767, min(32767, int(v * 20000))))
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVE')
        f.write(b'fmt ' + struct.pack('<IHHIIHH', 16, 1, channels, rate,
                                      rate * channels * 2, channels * 2, 16))
        f.write(b'data' + struct.pack('<I', len(data)) + data)


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    sources = {}
    for rate, channels in [(44100, 2), (44100, 1), (22050, 1), (22050, 2), (48000, 2)]:
        name = 'src_%d_%d.wav' % (rate, channels)
        source(os.path.join(out, name), rate, channels)
        sources[(rate, channels)] = name
    source(os.path.join(out, 'src_44100_2_quiet.wav'), 44100, 2, quiet=(0.8, 1.9))
    sources['quiet'] = 'src_44100_2_quiet.wav'
    p = lambda name: os.path.join(out, name)
    ffmpeg = ['ffmpeg', '-y', '-loglevel', 'error', '-i']
    cases = [
        # lame: constant and variable bit rate, MPEG-1 and MPEG-2, tags.
        ('cbr_44100_stereo.mp3', (44100, 2), 1,
         ['lame', '--quiet', '-b', '192']),
        ('vbr_44100_stereo_id3.mp3', (44100, 2), 1,
         ['lame', '--quiet', '-V', '2', '--add-id3v2', '--tt', 'Table', '--ta', 'Zarn',
          '--tl', 'Tests', '--ty', '2026']),
        ('cbr_44100_mono.mp3', (44100, 1), 1, ['lame', '--quiet', '-b', '128', '-m', 'm']),
        ('cbr_22050_mono.mp3', (22050, 1), 1, ['lame', '--quiet', '-b', '64', '-m', 'm']),
        ('vbr_22050_stereo.mp3', (22050, 2), 1, ['lame', '--quiet', '-V', '2']),
        ('vbr_48000_stereo_id3v1.mp3', (48000, 2), 1,
         ['lame', '--quiet', '-V', '3', '--id3v1-only', '--tt', 'Table']),
        # Small silent frames after loud ones: more of them than the first
        # frame's rate says fit one conversion.
        ('vbr_44100_stereo_quiet_middle.mp3', 'quiet', 1, ['lame', '--quiet', '-V', '2']),
        # No Xing/LAME frame: the decoder's and encoder's delays stay in.
        ('cbr_44100_stereo_notag.mp3', (44100, 2), 0, ['lame', '--quiet', '-b', '160', '-t']),
    ]
    lines = []
    for name, key, gapless, command in cases:
        run(*command, p(sources[key]), p(name))
        lines.append('%s %s %d' % (name, sources[key], gapless))
    wav_cases = [
        ('ffmpeg_cbr_48000_stereo.mp3', (48000, 2), 1, ['-c:a', 'libmp3lame', '-b:a', '160k']),
        ('mp3_in_wav_44100_stereo.wav', (44100, 2), 0, ['-c:a', 'libmp3lame', '-b:a', '192k']),
        ('ima_adpcm_44100_stereo.wav', (44100, 2), 2, ['-c:a', 'adpcm_ima_wav']),
        ('ms_adpcm_22050_mono.wav', (22050, 1), 2, ['-c:a', 'adpcm_ms']),
        ('mulaw_22050_mono.wav', (22050, 1), 1, ['-c:a', 'pcm_mulaw']),
        ('alaw_44100_stereo.wav', (44100, 2), 1, ['-c:a', 'pcm_alaw']),
    ]
    for name, key, gapless, codec in wav_cases:
        run(*ffmpeg, p(sources[key]), *codec, p(name))
        lines.append('%s %s %d' % (name, sources[key], gapless))
    with open(p('table.txt'), 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
