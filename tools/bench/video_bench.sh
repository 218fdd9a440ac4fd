#!/usr/bin/env bash
# scripts/bench --video: times scripts/video, as whole runs the way a user
# starts it (packages checked, build checked, its own Wine session started
# and ended), against ffmpeg's own waveform video (showwaves) of the same
# song at the same size, rate and encoder settings (640x480, 50 frames a
# second, libx264 veryfast crf 18, AAC 192 kbit/s, faststart), and
# showwaves against itself as the control. The song: 60 s made here (two
# tones, pink noise, a tremolo), encoded with lame -V 2.
#
# Each round runs the three once, the order turned round from one round to
# the next (video, showwaves, control; then control, showwaves, video), so
# that a drift of the machine falls on both sides alike; the control takes
# the video's place in the same order. A round's ratio is the video's time
# over showwaves', the control's the control's over showwaves'; the
# figure is the median of the rounds' ratios with its distribution-free
# interval (tools/bench/summarize.py).
#
#   ZARN_BENCH_VIDEO_ROUNDS   rounds (default 8, at least 6)
#
# Results: out/bench/video/rounds.csv and the summary's lines; about 25 s a
# round on this machine. Exits 1 when the goal (ratio at most 1.5) is missed.
source "$(dirname "$0")/../../scripts/lib.sh"
ROUNDS="${ZARN_BENCH_VIDEO_ROUNDS:-8}"
[ "$ROUNDS" -ge 6 ] || { echo "ZARN_BENCH_VIDEO_ROUNDS must be at least 6" >&2; exit 2; }
ensure_packages
build_project >/dev/null

OUT="$ROOT/out/bench/video"
rm -rf "$OUT"
mkdir -p "$OUT"
SONG="$OUT/song.mp3"
ffmpeg -y -v error -f lavfi -i "sine=frequency=220:duration=60:sample_rate=44100" \
  -f lavfi -i "sine=frequency=331:duration=60:sample_rate=44100" \
  -f lavfi -i "anoisesrc=d=60:c=pink:a=0.2:r=44100" \
  -filter_complex "[0:a][1:a]amerge=inputs=2,volume=0.6[s];[s][2:a]amix=inputs=2,tremolo=f=2:d=0.7" \
  -ac 2 "$OUT/song.wav"
lame --quiet -V 2 "$OUT/song.wav" "$SONG"

showwaves() {
  ffmpeg -y -v error -nostdin -i "$SONG" \
    -filter_complex "[0:a]showwaves=s=640x480:rate=50:mode=line,format=yuv420p[v]" \
    -map "[v]" -map 0:a -r 50 -c:v libx264 -preset veryfast -crf 18 \
    -c:a aac -b:a 192k -movflags +faststart "$1"
}
video() {
  "$ROOT/scripts/video" "$SONG" "$1" </dev/null >>"$OUT/video.log" 2>&1
}
micros() { local t="${EPOCHREALTIME/[.,]/}"; echo "$((10#$t))"; }
declare -A took
timed() {  # timed NAME COMMAND...: the command's wall time in microseconds, in took[NAME]
  local name="$1" start
  shift
  start="$(micros)"
  "$@" || { echo "failed: $*" >&2; exit 1; }
  took[$name]=$(( $(micros) - start ))
}

echo "round,video_us,showwaves_us,control_us" >"$OUT/rounds.csv"
for round in $(seq 1 "$ROUNDS"); do
  if [ $((round % 2)) -eq 1 ]; then
    order="video showwaves control"
  else
    order="control showwaves video"
  fi
  for who in $order; do
    case "$who" in
      video) timed video video "$OUT/video.mp4" ;;
      showwaves) timed showwaves showwaves "$OUT/showwaves.mp4" ;;
      control) timed control showwaves "$OUT/control.mp4" ;;
    esac
  done
  echo "$round,${took[video]},${took[showwaves]},${took[control]}" >>"$OUT/rounds.csv"
  echo "round $round of $ROUNDS ($order): video $((took[video] / 1000)) ms," \
    "showwaves $((took[showwaves] / 1000)) ms, control $((took[control] / 1000)) ms"
done

frames() {
  ffprobe -v error -count_frames -select_streams v:0 \
    -show_entries stream=width,height,nb_read_frames -of csv=p=0 "$1"
}
echo "frames (width,height,count): video $(frames "$OUT/video.mp4"), showwaves $(frames "$OUT/showwaves.mp4")"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')," \
  "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg), $(date -u '+%Y-%m-%d %H:%M UTC')"
python3 "$ROOT/tools/bench/video_summary.py" "$OUT/rounds.csv"
