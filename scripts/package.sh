#!/usr/bin/env bash
# Builds the Windows release and writes dist/Tessivar-<version>-win64.zip: tessivar.exe, tessivar-cli.exe,
# 使用说明.html (the guide with its pictures inside), the example files and SHA256SUMS of them all.
# The same commit gives the same zip, byte for byte: times come from the commit, and no build path,
# link time or file order gets into the programs or the zip.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh package

# Debian's interpreter, with Debian's python3-markdown and zlib, whichever python3 comes first on PATH.
python=/usr/bin/python3
out=${TESSIVAR_BUILD:-$root/build}/package
stage=$out/stage
mkdir -p "$out"
# Two runs at once would build in one folder.
exec 9>"$out/.package-lock"
flock -n 9 || { echo "package: another package.sh is building in $out" >&2; exit 1; }

# The commit's time, whatever the environment says, so that a commit has one zip; outside git the
# environment's SOURCE_DATE_EPOCH.
commit=$(git rev-parse --short=7 HEAD 2>/dev/null || true)
if [[ -n $commit ]]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct HEAD)
  if [[ -n $(git status --porcelain) ]]; then
    echo "package: warning: the tree has changes that are not in commit $commit; the zip is not that commit's" >&2
  fi
elif [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  echo "package: not a git checkout: set SOURCE_DATE_EPOCH (seconds since 1970) for the zip's times" >&2
  exit 1
fi
export SOURCE_DATE_EPOCH

# Build paths out of the programs (file names in messages, debug sections): the source and the build
# folder as fixed names. A library built from source here gets its own map beside these.
prefix_maps="-ffile-prefix-map=$root/=tessivar/ -ffile-prefix-map=$out/=build/"
cmake -S . -B "$out" -G Ninja --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release -DTESSIVAR_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_C_FLAGS="$prefix_maps" -DCMAKE_CXX_FLAGS="$prefix_maps" \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,--no-insert-timestamp -s" >/dev/null
cmake --build "$out" -j "${TESSIVAR_JOBS:-$(nproc)}" --target tessivar tessivar-cli
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$out/CMakeCache.txt")
[[ -n $version ]] || { echo "package: no project version in $out/CMakeCache.txt" >&2; exit 1; }

rm -rf "$stage"
mkdir -p "$stage/示例"
cp "$out/tessivar.exe" "$out/tessivar-cli.exe" "$stage/"
cp examples/tdx-status-pools.xml examples/dzh-status-pools.xml examples/zxg.blk examples/list.csv "$stage/示例/"
cp -r examples/blocknew "$stage/示例/"
"$python" scripts/package.py guide docs/使用说明.md "$stage/使用说明.html" "Tessivar $version 使用说明"
(
  cd "$stage"
  find . -type f | sed 's|^\./||' | LC_ALL=C sort | xargs -d '\n' sha256sum >"$out/SHA256SUMS"
)
mv "$out/SHA256SUMS" "$stage/SHA256SUMS"

mkdir -p dist
zip=dist/Tessivar-$version-win64.zip
mapfile -t names < <(cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
entries=()
for name in "${names[@]}"; do
  entries+=("$name=$stage/$name")
done
"$python" scripts/package.py zip "$zip" "${entries[@]}"
echo "Wrote $zip ($(stat -c %s "$zip") bytes), commit ${commit:-unknown}"
sha256sum "$zip"
