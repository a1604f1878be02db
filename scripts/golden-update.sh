#!/usr/bin/env bash
# Writes the golden outputs (tests/golden/expected/) anew from the current build. Run it only when an
# output is meant to change, read `git diff tests/golden` before committing, and say in the commit and the
# issue which outputs changed and why. The test command compares against what is committed.
#
#   scripts/golden-update.sh [BUILD_FOLDER]     default build/native; configured if need be, then built
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j "${TESSIVAR_JOBS:-4}" --target tessivar_golden_tests
program=$build/tests/tessivar_golden_tests

# Cases since removed from cases.txt must not leave their goldens behind.
rm -rf tests/golden/expected
TESSIVAR_GOLDEN_UPDATE=1 "$program" --gtest_brief=1
# What was written must pass as it stands, twice: a golden that differs from run to run is no golden.
"$program" --gtest_brief=1
"$program" --gtest_brief=1
git status --short tests/golden
