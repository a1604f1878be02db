#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
# formatting, native tests, clang-tidy, sanitizer tests, the fuzz targets, the Windows build under Wine, and the
# portable package.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh

out=${TESSIVAR_BUILD:-$root/build}
jobs=${TESSIVAR_JOBS:-$(nproc)}
fuzz_seconds=${TESSIVAR_FUZZ_SECONDS:-60}
stress_seconds=${TESSIVAR_STRESS_SECONDS:-8}
mkdir -p "$out"

step() { printf '\n=== %s\n' "$*"; }

step "formatting"
mapfile -t sources < <(git ls-files -co --exclude-standard '*.cpp' '*.h')
clang-format-16 --dry-run --Werror "${sources[@]}"

step "native build and tests"
cmake -S . -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSIVAR_BENCH=ON >/dev/null
cmake --build "$out/native" -j "$jobs"
ctest --test-dir "$out/native" --output-on-failure -j "$jobs"

step "clang-tidy over the portable code"
TESSIVAR_JOBS=$jobs bash scripts/tidy.sh "$out/native"

step "saves killed at random moments, and concurrent transfers (native)"
bash scripts/stress-kill.sh --seconds "$stress_seconds" "$out/native"
bash scripts/stress-concurrent.sh --pairs 20 "$out/native"

step "AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B "$out/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all" >/dev/null
cmake --build "$out/asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir "$out/asan" --output-on-failure -j "$jobs"

# Every fuzz target at once, each from its own seeds (fuzz/NAME_corpus, else fuzz/corpus); new units go
# to the build folder, never into the repository.
mapfile -t fuzzers < <(cd fuzz && ls *_fuzz.cpp | sed 's/\.cpp$//')
step "fuzzing (${fuzz_seconds}s): ${fuzzers[*]}"
cmake -S . -B "$out/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTESSIVAR_TESTS=OFF -DTESSIVAR_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" >/dev/null
cmake --build "$out/fuzz" -j "$jobs" --target "${fuzzers[@]}"
pids=()
for name in "${fuzzers[@]}"; do
  seeds="$root/fuzz/${name%_fuzz}_corpus"
  [[ -d "$seeds" ]] || seeds="$root/fuzz/corpus"
  mkdir -p "$out/fuzz/$name-corpus"
  "$out/fuzz/fuzz/$name" -max_total_time="$fuzz_seconds" -max_len=4096 -print_final_stats=0 \
    "$out/fuzz/$name-corpus" "$seeds" 2>"$out/fuzz/$name-log.txt" &
  pids+=($!)
done
for i in "${!fuzzers[@]}"; do
  name=${fuzzers[$i]}
  if ! wait "${pids[$i]}"; then
    tail -n 60 "$out/fuzz/$name-log.txt"
    exit 1
  fi
  printf '%s: %s\n' "$name" "$(tail -n 1 "$out/fuzz/$name-log.txt")"
done

step "Windows build under Wine"
cmake -S . -B "$out/win" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DTESSIVAR_GTEST_FROM_SOURCE=ON >/dev/null
cmake --build "$out/win" -j "$jobs"
export WINEPREFIX="$out/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
wineboot -i >/dev/null 2>&1 || true
ctest --test-dir "$out/win" --output-on-failure -L core -j 4
if [[ -f tests/win32/run.sh ]]; then
  bash tests/win32/run.sh "$out/win"
fi

step "saves killed at random moments (Windows build under Wine)"
bash scripts/stress-kill.sh --seconds "$stress_seconds" --wine "$out/win" "$out/native"

# Twice from clean build folders: the same commit must give the same zip.
step "portable package, built twice"
rm -rf "$out/package" "$out/package-again"
first=$(TESSIVAR_BUILD=$out TESSIVAR_JOBS=$jobs bash scripts/package.sh | tail -n 1)
second=$(TESSIVAR_BUILD=$out/package-again TESSIVAR_JOBS=$jobs bash scripts/package.sh | tail -n 1)
rm -rf "$out/package-again"
if [[ $first != "$second" ]]; then
  printf 'the two packages differ:\n  %s\n  %s\n' "$first" "$second" >&2
  exit 1
fi
echo "$first"

step "all tests passed"
