#!/usr/bin/env bash
# clang-tidy with the project's .clang-tidy over the portable code, from a native build's
# compile_commands.json, several files at once; fails on any finding.
#
#   scripts/tidy.sh [BUILD_DIR]      (default build/native, configured by cmake already)
#
# A file that passed is not checked again until its preprocessed text, the checks or clang-tidy
# change: each pass leaves a stamp named by their hash in BUILD_DIR/tidy-passed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [[ ${1:-} == --one ]]; then
  # One file: $2 the source, $3 the command that preprocesses it as the build compiles it; the build
  # folder and the stamps' folder in TIDY_BUILD and TIDY_STAMPS.
  file=$2
  # The preprocessed text stands for the file and every header it reads, with the flags that shape them.
  # A file the preprocessor refuses has no key: it is checked, and no stamp stands for it.
  if key=$( { (cd "$TIDY_BUILD" && sh -c "$3") 2>/dev/null && printf '%s\n' "$file" &&
    cat "$TIDY_STAMPS/.checks"; } | sha256sum); then
    key=${key%% *}
  else
    key=
  fi
  if [[ -n $key && -e $TIDY_STAMPS/$key ]]; then
    exit 0
  fi
  if out=$(clang-tidy-16 -p "$TIDY_BUILD" --quiet --warnings-as-errors='*' "$root/$file" 2>&1); then
    if [[ -n $key ]]; then
      touch "$TIDY_STAMPS/$key"
    fi
    exit 0
  fi
  # The findings and the lines that show them, without the count of those it filtered out.
  grep -v -E '^[0-9]+ (warning|error)s? (generated|treated as errors)' <<<"$out" >&2 || true
  exit 1
fi

build=${1:-$root/build/native}
build=$(cd "$build" && pwd)
db=$build/compile_commands.json
if [[ ! -f $db ]]; then
  echo "no $db: configure the native build first (cmake -S . -B build/native -G Ninja)" >&2
  exit 1
fi
jobs=${TESSIVAR_JOBS:-$(nproc)}
stamps=$build/tidy-passed
mkdir -p "$stamps"
{
  clang-tidy-16 --version
  git ls-files -co --exclude-standard '.clang-tidy' '*/.clang-tidy' | sort | xargs cat
} >"$stamps/.checks"

# The portable code: the core, the window's handlers (not ui/win32) and the command line, each file
# as the build for this platform compiles it; the tests are not held to it.
mapfile -t files < <(git ls-files -co --exclude-standard 'platform/*.cpp' 'xml/*.cpp' 'pools/*.cpp' \
  'transfer/*.cpp' 'ui/*.cpp' 'app/cli/*.cpp' | grep -v -E '^ui/win32/|_win\.cpp$' | sort)

# Each file and the command that preprocesses it, NUL-separated, for every file the build compiles.
list=$(mktemp)
trap 'rm -f "$list"' EXIT
python3 - "$db" "$root" "${files[@]}" >"$list" <<'PY'
import json, shlex, sys
db, root, wanted = sys.argv[1], sys.argv[2], sys.argv[3:]
commands = {}
for entry in json.load(open(db)):
    words = entry.get("arguments") or shlex.split(entry["command"])
    pre, skip = [], False
    for word in words:
        if skip:
            skip = False
        elif word == "-o":
            skip = True
        elif word != "-c":
            pre.append(word)
    commands[entry["file"]] = shlex.join(pre + ["-E", "-o", "-"])
missing = [f for f in wanted if f"{root}/{f}" not in commands]
if missing:
    sys.exit("clang-tidy: not in the build (configure it again): " + " ".join(missing))
for f in wanted:
    sys.stdout.write(f"{f}\0{commands[f'{root}/{f}']}\0")
PY

export TIDY_BUILD=$build TIDY_STAMPS=$stamps
if ! xargs -0 -n 2 -P "$jobs" bash "$root/scripts/tidy.sh" --one <"$list"; then
  echo "clang-tidy: findings above (${#files[@]} files checked)" >&2
  exit 1
fi
echo "clang-tidy: no findings in ${#files[@]} files"
