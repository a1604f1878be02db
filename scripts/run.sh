#!/usr/bin/env bash
# Installs what is missing, builds tessivar.exe and starts it (under Wine on Linux), with the
# example pool files copied to a folder from which they can be dragged onto the window.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh run

out=${TESSIVAR_BUILD:-$root/build}/win-release
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSIVAR_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" >/dev/null
cmake --build "$out" --target tessivar tessivar-cli

examples=${TESSIVAR_EXAMPLES:-$HOME/Tessivar-examples}
mkdir -p "$examples"
for f in examples/*.xml; do
  [[ -e "$examples/$(basename "$f")" ]] || cp "$f" "$examples/"
done
echo "Built $out/tessivar.exe (copy it to any Windows machine as it is)."
echo "Example pool files to drag onto the lists: $examples"

if [[ -z ${DISPLAY:-} ]]; then
  echo "No display (DISPLAY is not set): start it from a desktop session:  wine $out/tessivar.exe" >&2
  exit 1
fi
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec wine "$out/tessivar.exe"
