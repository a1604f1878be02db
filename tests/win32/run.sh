#!/usr/bin/env bash
# The Windows tests that need more than ctest gives them:
#   bash tests/win32/run.sh BUILD_DIR
# BUILD_DIR is the mingw-w64 cross build. Checks that tessivar.exe is one GUI program that needs no DLL
# beyond those Windows ships, runs the window test program under Wine and Xvfb in a Chinese and in a
# neutral locale, the command line's tests while a stand-in TdxW.exe runs, then the end-to-end smoke test
# when it is there. Uses WINEPREFIX as it is set.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)
exe=$build/tessivar.exe
tests=$build/tests/tessivar_win32_tests.exe
tdx_tests=$build/tests/tessivar_tdx_running_tests.exe

say() { printf 'win32: %s\n' "$*" >&2; }
die() {
  say "FAILED: $*"
  exit 1
}

[[ -f $exe ]] || die "$exe not found"
[[ -f $tests ]] || die "$tests not found"
[[ -f $tdx_tests ]] || die "$tdx_tests not found"
for tool in x86_64-w64-mingw32-objdump wine wineserver xvfb-run timeout; do
  command -v "$tool" >/dev/null || die "$tool is not installed"
done
locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$' || die "the locale zh_CN.UTF-8 is missing (scripts/setup.sh makes it)"

# The DLLs every Windows has; anything else (libstdc++, libgcc, libwinpthread ...) would have to be
# shipped beside the .exe.
say "imports of tessivar.exe"
dump=$(x86_64-w64-mingw32-objdump -p "$exe")
grep -q 'Subsystem.*(Windows GUI)' <<<"$dump" || die "tessivar.exe is not a Windows GUI program"
mapfile -t dlls < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")
((${#dlls[@]})) || die "no imports found in tessivar.exe"
for dll in "${dlls[@]}"; do
  case ${dll,,} in
    kernel32.dll | user32.dll | gdi32.dll | ole32.dll | oleaut32.dll | shell32.dll | comctl32.dll | \
      advapi32.dll | comdlg32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll)
      say "  $dll" ;;
    *) die "tessivar.exe needs $dll, which Windows does not ship" ;;
  esac
done

# wine reg, tried again once the server has settled: on a loaded machine a call can fail while the
# server of the previous run is still going away.
wine_reg() {
  local attempt
  for attempt in 1 2 3; do
    timeout 120 wine reg "$@" >/dev/null 2>&1 && return 0
    timeout 60 wineserver -w || true
  done
  return 1
}

# A Wine server left from runs without a display (ctest) would serve the windows below without one.
timeout 60 wineserver -w || true

# Unmanaged top-level windows: without a window manager, Wine waits two seconds on every managed
# window that goes away. Put back afterwards, so that later users of the prefix see it as it was.
key='HKCU\Software\Wine\X11 Driver'
had_managed=$(timeout 60 wine reg query "$key" /v Managed 2>/dev/null | tr -d '\r' | awk '$1 == "Managed" { print $3 }' || true)
wine_reg add "$key" /v Managed /t REG_SZ /d N /f || die "cannot set up the Wine prefix"
restore() {
  timeout 60 wineserver -w || true
  if [[ -n $had_managed ]]; then
    timeout 60 wine reg add "$key" /v Managed /t REG_SZ /d "$had_managed" /f >/dev/null 2>&1 || true
  else
    timeout 60 wine reg delete "$key" /v Managed /f >/dev/null 2>&1 || true
  fi
  timeout 60 wineserver -w || true
}
trap restore EXIT
timeout 60 wineserver -w || true

# The texts must come out right whatever the system's language and code page.
for lang in zh_CN.UTF-8 C.UTF-8; do
  say "window tests, LANG=$lang"
  LANG=$lang LC_ALL=$lang timeout 900 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    wine "$tests" --gtest_brief=1 || die "window tests failed with LANG=$lang"
  timeout 60 wineserver -w || true
done

restore
trap - EXIT

# Every process of the prefix sees the stand-in TdxW.exe, so these run alone; the stand-in ends with the
# test program however that ends, and the wait below lets no process of it reach the smoke test.
say "command line while TdxW.exe runs"
LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 timeout 600 wine "$tdx_tests" --gtest_brief=1 ||
  die "the command line's tests while TdxW.exe runs failed"
timeout 60 wineserver -w || true

if [[ -f $here/smoke.sh ]]; then
  bash "$here/smoke.sh" "$build"
fi
