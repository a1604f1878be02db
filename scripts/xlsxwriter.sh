#!/usr/bin/env bash
# Builds libxlsxwriter for the Windows build, static, from Debian's own source package of the release the
# native build links (1.1.4), and installs it under PREFIX (PREFIX/include, PREFIX/lib/libxlsxwriter.a).
#   scripts/xlsxwriter.sh PREFIX TOOLCHAIN_FILE [C_FLAGS]
# The source is fetched once with apt-get source through a source list of its own under PREFIX (the
# machine's lists name no deb-src) and kept there; nothing lands in the repository. C_FLAGS are the
# project's own (its -ffile-prefix-map options); the library's folders get a map of their own, so that no
# build path gets into the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:?PREFIX}
toolchain=$(realpath "${2:?TOOLCHAIN_FILE}")
flags=${3:-}
version=1.1.4
debian_version=$version-2

mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
if [[ -f $prefix/lib/libxlsxwriter.a && -f $prefix/.built-$debian_version ]]; then
  exit 0
fi
# Two builds configuring at once would fetch into one folder.
exec 8>"$prefix/.lock"
flock 8
if [[ -f $prefix/lib/libxlsxwriter.a && -f $prefix/.built-$debian_version ]]; then
  exit 0
fi

apt_dir=$prefix/apt
source_dir=$prefix/src/libxlsxwriter-$version
if [[ ! -f $prefix/src/.fetched-$debian_version ]]; then
  rm -rf "$prefix/src" "$apt_dir"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$prefix/src"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
    >"$apt_dir/sources.list"
  apt_options=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o Debug::NoLocking=1
    -o APT::Sandbox::User="$(id -un)"
  )
  apt-get "${apt_options[@]}" -qq update
  (cd "$prefix/src" && apt-get "${apt_options[@]}" -qq source "libxlsxwriter=$debian_version" >/dev/null)
  [[ -d $source_dir ]] || { echo "xlsxwriter: apt-get source gave no $source_dir" >&2; exit 1; }
  # Under MinGW 1.1.4 opens its files through the narrow API, in the ANSI code page: a Chinese name comes
  # out garbled and a name outside GBK cannot be opened. Its own wide-character code (MultiByteToWideChar,
  # _wfopen, minizip's iowin32) is what the MSVC build uses; this takes it for MinGW too.
  patch -d "$source_dir" -p1 --quiet <"$root/scripts/xlsxwriter-mingw-wide-names.patch"
  touch "$prefix/src/.fetched-$debian_version"
fi

build_dir=$prefix/build
rm -rf "$build_dir"
maps="-ffile-prefix-map=$source_dir/=libxlsxwriter-$version/ -ffile-prefix-map=$build_dir/=libxlsxwriter-build/"
cmake -S "$source_dir" -B "$build_dir" -G Ninja --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_C_FLAGS="$flags $maps" \
  -DBUILD_SHARED_LIBS=OFF -DUSE_SYSTEM_MINIZIP=OFF -DZLIB_USE_STATIC_LIBS=ON >/dev/null
cmake --build "$build_dir" -j "${TESSIVAR_JOBS:-4}" >/dev/null
cmake --install "$build_dir" >/dev/null
touch "$prefix/.built-$debian_version"
