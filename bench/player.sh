#!/usr/bin/env bash
# Player benchmark: bash bench/player.sh [CLIP]
# Builds the benchmark in the build folder (BUILD_DIR, default "build"), makes the
# clips once in "$BUILD_DIR/bench": the default clip (20 s of 1920×1080 25 fps H.264
# in MPEG-TS, no sound, moving noise, GOP 2 s, no B-frames, 4 Mbit/s) or a copy of
# CLIP, its FLV remux (parameter sets in band), and a live clip (10 s of 1280×720,
# or 1920×1080 with LIVE_HEIGHT=1080, 25 fps H.264 with AAC sound) with its FLV
# remux. Each row runs the client and ffmpeg three times, interleaved; the 16 live
# streams print late pictures of both and "late_ratio R". The last line is
# "cpu_per_frame_ratio R" (BENCH_LIVE_ONLY=1: the live rows alone).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake --build "$build" -j2 --target velunar_bench_player >/dev/null
folder="$build/bench"
mkdir -p "$folder"

ff() { ffmpeg -hide_banner -v error -y "$@"; }
# Makes $1 once with the ffmpeg arguments that follow ($1 is written last).
make_once() {
  local target="$1"
  shift
  if [[ ! -f "$target" ]]; then
    local ext="${target##*.}"
    ff "$@" "$target.part.$ext"
    mv "$target.part.$ext" "$target"
  fi
}

if [[ -n "${1:-}" ]]; then
  # The media route serves names of letters, digits, ".", "_" and "-" from one folder.
  clip="$folder/given_clip.ts"
  ff -i "$1" -c copy -f mpegts "$clip"
  rm -f "$folder/given_clip.flv"
else
  clip="$folder/clip_1080p25.ts"
  make_once "$clip" -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=20" \
    -vf "noise=alls=20:allf=t" -c:v libx264 -preset veryfast -g 50 -bf 0 \
    -b:v 4M -maxrate 4M -bufsize 8M -pix_fmt yuv420p -an -f mpegts
fi
flv="${clip%.ts}.flv"
make_once "$flv" -i "$clip" -c copy -an -f flv

# LIVE_HEIGHT=1080 makes the live clip 1920×1080 at 4 Mbit/s (16 × 1080p streams).
if [[ "${LIVE_HEIGHT:-720}" == 1080 ]]; then
  live_size=1920x1080 live_rate=4M live_buffer=8M
else
  live_size=1280x720 live_rate=2M live_buffer=4M
fi
live_ts="$folder/live_${live_size#*x}p25.ts"
make_once "$live_ts" -f lavfi -i "testsrc2=size=$live_size:rate=25:duration=10" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=10" \
  -vf "noise=alls=20:allf=t" -c:v libx264 -preset veryfast -g 50 -bf 0 \
  -b:v "$live_rate" -maxrate "$live_rate" -bufsize "$live_buffer" -pix_fmt yuv420p -c:a aac -ac 1 -ar 48000 -f mpegts
live_flv="${live_ts%.ts}.flv"
make_once "$live_flv" -i "$live_ts" -c copy -f flv

exec "$build/bench/velunar_bench_player" "$clip" "$flv" "$live_ts" "$live_flv" 3 16
