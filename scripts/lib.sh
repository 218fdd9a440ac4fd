# Shared set-up for scripts/test, scripts/demo and scripts/bench: packages, build, and a
# Wine session (Xvfb display, prefix, persistent wineserver).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"

# One run at a time in a tree. The scripts share build/ and its Wine prefix,
# and each ends its Wine session with 'wineserver -k', which would end the
# programs of another run in the middle. A second run waits for the first
# and says so. The script runs again as the child of a flock process that
# holds the lock: nothing the script leaves running (a wineserver, an X
# server) inherits the lock, so it is free as soon as the run ends, however
# it ends. A script that another one started (scripts/test runs
# scripts/compat) runs inside its parent's lock.
if [ "${ZARN_TREE_LOCK:-}" != "$BUILD" ]; then
  mkdir -p "$BUILD"
  if ! flock -n "$BUILD/.run.lock" true; then
    echo "waiting for $(cat "$BUILD/.run.holder" 2>/dev/null || echo "another run") to finish" \
      "(it holds $BUILD)" >&2
  fi
  export ZARN_TREE_LOCK="$BUILD"
  if [ -f "$0" ]; then
    exec flock -o "$BUILD/.run.lock" bash "$0" "$@"
  fi
  # Sourced by a command line (bash -c '...'): the shell itself holds it.
  exec 9>>"$BUILD/.run.lock"
  flock 9
fi
if [ "${ZARN_LOCK_HOLDER:-}" != "$BUILD" ]; then
  export ZARN_LOCK_HOLDER="$BUILD"
  echo "${0#"$ROOT"/} (pid $$, started $(date +%H:%M:%S))" >"$BUILD/.run.holder"
fi

PACKAGES=(g++-mingw-w64-i686 cmake googletest wine wine32 xvfb xauth
          x11-apps imagemagick libstb-dev zip libgl1:i386 libgl1-mesa-dri:i386
          gnuplot-nox python3 nsis clang-14 libclang-rt-14-dev lame ffmpeg
          xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
          xserver-xephyr x11-utils xdotool)

# Prints, one a line, the names in PACKAGES that are not in the list of
# installed packages read from standard input: dpkg-query's lines of
# "NAME NAME:ARCH STATUS". A name with an architecture (libgl1:i386)
# counts only as that architecture's package.
missing_packages() {
  local -A have=()
  local name qualified status
  while read -r name qualified status; do
    [ "$status" = "install ok installed" ] || continue
    have[$name]=1
    have[$qualified]=1
  done
  local p
  for p in "${PACKAGES[@]}"; do
    [ -n "${have[$p]:-}" ] || echo "$p"
  done
}

ensure_packages() {
  local missing=()
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    missing=("${PACKAGES[@]}")
  else
    # One query for all of them: a query per package costs a third of a
    # second, which every script run pays.
    mapfile -t missing < <(dpkg-query -W -f='${Package} ${Package}:${Architecture} ${Status}\n' \
      "${PACKAGES[@]}" 2>/dev/null | missing_packages)
  fi
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo dpkg --add-architecture i386
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
}

# The build's jobs: one per core, no more than ZARN_BUILD_JOBS when it is
# set, and no more than the memory free now holds at 1 GB a job (one
# compiler of the test framework with debug information takes about half of
# that; on a shared machine a compiler was killed for memory at 15 jobs
# beside other builds). At least one.
#   build_jobs CORES AVAILABLE_KB [CAP]
build_jobs() {
  local cores=$1 available_kb=$2 cap=${3:-} jobs
  jobs=$cores
  if [ -n "$cap" ] && [ "$cap" -lt "$jobs" ]; then jobs=$cap; fi
  local by_memory=$((available_kb / 1048576))
  if [ "$by_memory" -lt "$jobs" ]; then jobs=$by_memory; fi
  if [ "$jobs" -lt 1 ]; then jobs=1; fi
  echo "$jobs"
}

build_project() {
  if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" "$@"
  fi
  local available_kb jobs
  available_kb=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo)
  jobs=$(build_jobs "$(nproc)" "${available_kb:-0}" "${ZARN_BUILD_JOBS:-}")
  cmake --build "$BUILD" -j"$jobs"
}

XVFB_PID=""

stop_wine_session() {
  wineserver -k 2>/dev/null || true
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
  fi
}

# Starts Xvfb on a free display and a persistent wineserver for the
# project's own prefix. Every program runs inside a 1024x768 Wine virtual
# desktop: only there can DirectDraw change the display mode.
start_wine_session() {
  export WINEPREFIX="$BUILD/wineprefix"
  export WINEARCH=win32
  # ZARN_WINEDEBUG turns Wine's debug channels on for a look at one run.
  export WINEDEBUG="${ZARN_WINEDEBUG:--all}"
  export WINEDLLOVERRIDES="mscoree,mshtml="
  trap stop_wine_session EXIT
  if [ -n "${ZARN_DISPLAY:-}" ]; then
    # Show everything on an existing X display instead of a private Xvfb.
    export DISPLAY="$ZARN_DISPLAY"
  else
    local fdfile i
    fdfile="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fdfile" 2>/dev/null &
    XVFB_PID=$!
    for i in $(seq 1 100); do
      [ -s "$fdfile" ] && break
      sleep 0.1
    done
    [ -s "$fdfile" ] || { echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$(head -n1 "$fdfile")"
    rm -f "$fdfile"
  fi
  if [ ! -f "$WINEPREFIX/.zarn-ready" ]; then
    echo "creating Wine prefix (first run only)"
    wineboot -i >/dev/null 2>&1 || true
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
    wineserver -k || true
    touch "$WINEPREFIX/.zarn-ready"
  fi
  if [ ! -f "$WINEPREFIX/.zarn-no-debugger" ]; then
    # A crashing program ends at once with a failure instead of starting
    # Wine's debugger, which would hold a test (and CTest) for minutes.
    local aedebug='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
    wine reg add "$aedebug" /v Debugger /d 'cmd /c exit 1' /f >/dev/null 2>&1
    wine reg add "$aedebug" /v Auto /d 1 /f >/dev/null 2>&1
    # The server these started would make 'wineserver -p' below fail (a
    # server is already running), which ends the script on a fresh prefix.
    wineserver -k || true
    touch "$WINEPREFIX/.zarn-no-debugger"
  fi
  # A server still running for this prefix (from a run that was killed)
  # serves as well as a new one.
  wineserver -p 2>/dev/null || true
  # Start Wine's background services now, detached from our output: a
  # service started by the first test would inherit CTest's output pipe and
  # keep CTest waiting for it to close.
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}
