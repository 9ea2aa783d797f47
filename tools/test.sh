#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

# Where the time goes: each step's wall time, printed as it ends.
step_start=$SECONDS
step_done() {
  echo "== $1: $((SECONDS - step_start)) s"
  step_start=$SECONDS
}

bash tools/install-deps.sh
step_done "packages"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Test
# An incremental Ninja build can miss moc for a newly added Q_OBJECT header;
# dropping the stamp makes automoc rescan (it regenerates only what changed).
rm -f build/src/velunar_*_autogen/timestamp
cmake --build build
step_done "build"
cd build
ctest --output-on-failure --no-tests=error -j"$(nproc)"
step_done "tests"

# The fuzz targets, built with clang under ASan and UBSan, each for a short smoke run
# from its seeds (new inputs go to a temporary folder, the seeds stay as they are);
# fuzz/README.md gives each target's input bound.
cd ..
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Test -DVELUNAR_FUZZ=ON -DVELUNAR_BUILD_TESTS=OFF
rm -f build-fuzz/src/velunar_*_autogen/timestamp
cmake --build build-fuzz --target fuzz_sse_framing fuzz_flv_reader fuzz_va_responses fuzz_edid fuzz_wav_reader \
  fuzz_journal fuzz_settings fuzz_styling fuzz_api_replies fuzz_account_text fuzz_sip_gate fuzz_markup fuzz_mp4_boxes \
  fuzz_picture_check
step_done "fuzz build"
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
# smoke TARGET SEEDS SECONDS MAX_LEN
smoke() {
  mkdir "$corpus/$2"
  QT_QPA_PLATFORM=offscreen "build-fuzz/fuzz/$1" -max_total_time="$3" -rss_limit_mb=4096 -max_len="$4" \
    "$corpus/$2" "fuzz/corpus/$2"
}
smoke fuzz_sse_framing sse_framing 10 65536
smoke fuzz_flv_reader flv_reader 10 65536
smoke fuzz_va_responses va_responses 8 65536
smoke fuzz_edid edid 8 1024
smoke fuzz_wav_reader wav_reader 8 65536
smoke fuzz_journal journal 10 65536
smoke fuzz_settings settings 10 65536
smoke fuzz_styling styling 8 4096
smoke fuzz_api_replies api_replies 10 65536
smoke fuzz_account_text account_text 10 65536
smoke fuzz_sip_gate sip_gate 8 65536
smoke fuzz_markup markup 8 65536
smoke fuzz_mp4_boxes mp4_boxes 8 65536
smoke fuzz_picture_check picture_check 8 65536
step_done "fuzz runs"
