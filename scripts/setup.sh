#!/usr/bin/env bash
# Installs what the build and the tests need and is not there yet (Debian 12, apt-get).
# Called by run.sh and test.sh; safe to run again.
set -euo pipefail

# "run": what building and starting the tool needs; "package": what building the portable package needs;
# "test" (the default): everything the tests need too.
mode=${1:-test}
packages=(cmake ninja-build g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libxxhash-dev libcli11-dev nlohmann-json3-dev)
# libxlsxwriter for Windows is built from Debian's source package (scripts/xlsxwriter.sh): apt-get source
# unpacks it with dpkg-source, and it links MinGW's static zlib.
packages+=(dpkg-dev patch libz-mingw-w64-dev)
if [[ $mode == package ]]; then
  packages+=(git python3 python3-markdown)
else
  packages+=(wine wine64 fonts-wqy-microhei)
fi
if [[ $mode == test ]]; then
  packages+=(
    g++ clang clang-format-16 clang-tidy-16 libclang-rt-14-dev libxlsxwriter-dev zlib1g-dev
    libgtest-dev googletest libbenchmark-dev libpugixml-dev
    xvfb xauth x11-utils libx11-dev xdotool imagemagick locales python3
    git python3-markdown
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them as root:  sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The window is tested in a Chinese locale and in a neutral one.
if [[ $mode == test ]] && ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf8$'; then
  if [[ $(id -u) -ne 0 ]]; then
    echo "Missing locale zh_CN.UTF-8: run as root:  sed -i 's/^# *zh_CN.UTF-8/zh_CN.UTF-8/' /etc/locale.gen && locale-gen" >&2
    exit 1
  fi
  sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' >>/etc/locale.gen
  locale-gen >/dev/null
fi
