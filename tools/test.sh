#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Test
# An incremental Ninja build can miss moc for a newly added Q_OBJECT header;
# dropping the stamp makes automoc rescan (it regenerates only what changed).
rm -f build/src/velunar_*_autogen/timestamp
cmake --build build
cd build
ctest --output-on-failure --no-tests=error -j"$(nproc)"

# The fuzz targets, built with clang under ASan and UBSan, each for a short smoke run
# from its seeds (new inputs go to a temporary folder, the seeds stay as they are).
cd ..
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Test -DVELUNAR_FUZZ=ON -DVELUNAR_BUILD_TESTS=OFF
rm -f build-fuzz/src/velunar_*_autogen/timestamp
cmake --build build-fuzz --target fuzz_sse_framing fuzz_flv_reader fuzz_va_responses fuzz_edid fuzz_wav_reader \
  fuzz_journal fuzz_settings fuzz_styling fuzz_api_replies
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
mkdir "$corpus/sse"
QT_QPA_PLATFORM=offscreen build-fuzz/fuzz/fuzz_sse_framing -max_total_time=10 -rss_limit_mb=4096 -max_len=65536 \
  "$corpus/sse" fuzz/corpus/sse_framing
mkdir "$corpus/flv"
QT_QPA_PLATFORM=offscreen build-fuzz/fuzz/fuzz_flv_reader -max_total_time=15 -rss_limit_mb=4096 -max_len=65536 \
  "$corpus/flv" fuzz/corpus/flv_reader
mkdir "$corpus/va"
QT_QPA_PLATFORM=offscreen build-fuzz/fuzz/fuzz_va_responses -max_total_time=10 -rss_limit_mb=4096 -max_len=65536 \
  "$corpus/va" fuzz/corpus/va_responses
mkdir "$corpus/edid"
build-fuzz/fuzz/fuzz_edid -max_total_time=10 -rss_limit_mb=4096 -max_len=1024 "$corpus/edid" fuzz/corpus/edid
mkdir "$corpus/wav"
build-fuzz/fuzz/fuzz_wav_reader -max_total_time=10 -rss_limit_mb=4096 -max_len=65536 "$corpus/wav" fuzz/corpus/wav_reader
mkdir "$corpus/journal"
build-fuzz/fuzz/fuzz_journal -max_total_time=10 -rss_limit_mb=4096 -max_len=65536 "$corpus/journal" fuzz/corpus/journal
mkdir "$corpus/styling"
build-fuzz/fuzz/fuzz_styling -max_total_time=10 -rss_limit_mb=4096 -max_len=65536 "$corpus/styling" fuzz/corpus/styling
mkdir "$corpus/api"
QT_QPA_PLATFORM=offscreen build-fuzz/fuzz/fuzz_api_replies -max_total_time=10 -rss_limit_mb=4096 -max_len=65536 \
  "$corpus/api" fuzz/corpus/api_replies
# The settings manager runs Qt's JSON parser inside our code: the leak that parser
# has of its own is suppressed by name (fuzz/lsan.supp), which needs whole
# allocation stacks, so mallocs unwind slowly in this one.
mkdir "$corpus/settings"
ASAN_OPTIONS=fast_unwind_on_malloc=0 LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan.supp \
  build-fuzz/fuzz/fuzz_settings -max_total_time=10 -rss_limit_mb=4096 -max_len=65536 "$corpus/settings" fuzz/corpus/settings
