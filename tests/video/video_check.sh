#!/usr/bin/env bash
# scripts/video on a 5 s MP3 made here: ffprobe must show 250 frames
# (50 per second) of 640x480 H.264 and an AAC stream of the song's length;
# a file that is no song is refused with exit 2 and a line naming it.
# Runs inside the tests' Wine session (ZARN_USE_SESSION=1).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
OUT="$1"
mkdir -p "$OUT"
ffmpeg -y -v error -f lavfi -i "sine=frequency=220:duration=5:sample_rate=44100" \
  -f lavfi -i "sine=frequency=330:duration=5:sample_rate=44100" \
  -filter_complex "[0:a][1:a]amerge=inputs=2,volume=0.8" "$OUT/song.wav"
lame --quiet -V 2 "$OUT/song.wav" "$OUT/song.mp3"
rm -f "$OUT/song.mp4"
# A file that is no song is refused before anything starts.
echo "not a song" >"$OUT/text.mp3"
refused=0
ZARN_USE_SESSION=1 "$ROOT/scripts/video" "$OUT/text.mp3" "$OUT/text.mp4" </dev/null \
  >/dev/null 2>"$OUT/refused.txt" || refused=$?
if [ "$refused" -ne 2 ] || ! grep -q "cannot read $OUT/text.mp3" "$OUT/refused.txt"; then
  echo "a file that is no song: exit $refused, said: $(cat "$OUT/refused.txt")" >&2
  exit 1
fi
ZARN_USE_SESSION=1 "$ROOT/scripts/video" "$OUT/song.mp3" "$OUT/song.mp4" --module ribbon \
  </dev/null 2>"$OUT/progress.txt"
video="$(ffprobe -v error -count_frames -select_streams v:0 \
  -show_entries stream=codec_name,width,height,nb_read_frames -of csv=p=0 "$OUT/song.mp4")"
audio="$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,duration \
  -of csv=p=0 "$OUT/song.mp4")"
echo "video: $video; audio: $audio"
fail=0
[ "$video" = "h264,640,480,250" ] || { echo "expected h264,640,480,250" >&2; fail=1; }
python3 -c "
import sys
codec, duration = '$audio'.split(',')
sys.exit(0 if codec == 'aac' and abs(float(duration) - 5.0) < 0.05 else 1)" ||
  { echo "expected an AAC stream of 5.0 s" >&2; fail=1; }
grep -q "frame 250 of 250" "$OUT/progress.txt" || { echo "no progress shown" >&2; fail=1; }
exit "$fail"
