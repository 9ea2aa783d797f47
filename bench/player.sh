#!/usr/bin/env bash
# Player benchmark: bash bench/player.sh [CLIP]
# Builds the benchmark in the build folder (BUILD_DIR, default "build"), makes the
# default clip once (20 s of 1920×1080 25 fps H.264 in MPEG-TS, no sound, moving
# noise, GOP 2 s, no B-frames, 4 Mbit/s) and runs client and ffmpeg three times
# each, interleaved. The last line is "cpu_per_frame_ratio R".
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake --build "$build" -j4 --target velunar_bench_player >/dev/null
clip="${1:-}"
if [[ -z "$clip" ]]; then
  clip="$build/bench/clip_1080p25.ts"
  if [[ ! -f "$clip" ]]; then
    mkdir -p "$(dirname "$clip")"
    ffmpeg -hide_banner -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=20" \
      -vf "noise=alls=20:allf=t" -c:v libx264 -preset veryfast -g 50 -bf 0 \
      -b:v 4M -maxrate 4M -bufsize 8M -pix_fmt yuv420p -an -f mpegts "$clip.part"
    mv "$clip.part" "$clip"
  fi
fi
exec "$build/bench/velunar_bench_player" "$clip" 3
