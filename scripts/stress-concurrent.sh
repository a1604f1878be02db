#!/usr/bin/env bash
# Starts pairs of `tessivar-cli transfer` into one target file at the same moment and checks that the
# two never both report success when one of their changes is lost.
#
#   scripts/stress-concurrent.sh [--pairs N] [--stocks N] [--wine WIN_BUILD_DIR] [NATIVE_BUILD_DIR]
#
# Each pair appends two different pools (codes A… and B…) to the same target pool. Exit 1 when a pair
# both exits 0 and the target lacks one of the two pools' stocks, or when the history's journal does not
# hold one record for each run that reported success.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/stress-lib.sh"

pairs=100
stocks=20000
wine_dir=
native=${TESSIVAR_BUILD:-$here/../build}/native
while (($#)); do
  case $1 in
    --pairs) pairs=$2; shift 2 ;;
    --stocks) stocks=$2; shift 2 ;;
    --wine) wine_dir=$2; shift 2 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) native=$1; shift ;;
  esac
done
cli_command "$native" "$wine_dir"

work=$(mktemp -d "${TMPDIR:-/tmp}/tessivar-stress-concurrent.XXXXXX")
trap 'rm -rf "$work"' EXIT
pool_file "$work/source.xml" 1:A:"$stocks" 2:B:"$stocks"
pool_file "$work/target.xml" 5:T:10

append() {  # append SOURCE_POOL — run with & so that $! is the transfer itself
  cd "$work/run" && exec "${CLI[@]}" transfer --format tdx --mode append source.xml "id:$1" target.xml id:5
}

declare -A outcome=()
lost=0
unrecorded=0
for ((pair = 1; pair <= pairs; pair++)); do
  rm -rf "$work/run"
  mkdir "$work/run"
  cp "$work/source.xml" "$work/target.xml" "$work/run/"
  append 1 >/dev/null 2>"$work/err1" &
  first=$!
  append 2 >/dev/null 2>"$work/err2" &
  second=$!
  rc1=0 rc2=0
  wait "$first" || rc1=$?
  wait "$second" || rc2=$?
  has_a=no has_b=no
  grep -q 'code="A000001"' "$work/run/target.xml" && has_a=yes
  grep -q 'code="B000001"' "$work/run/target.xml" && has_b=yes
  journal=$work/run/.tessivar-history/journal.jsonl
  recorded=0
  [[ -f $journal ]] && recorded=$(wc -l <"$journal")
  state="exit $rc1/$rc2, A kept: $has_a, B kept: $has_b, records: $recorded"
  if ((rc1 != 0)); then state+=" ($(head -n1 "$work/err1"))"; fi
  if ((rc2 != 0)); then state+=" ($(head -n1 "$work/err2"))"; fi
  outcome[$state]=$((${outcome[$state]:-0} + 1))
  if { ((rc1 == 0)) && [[ $has_a == no ]]; } || { ((rc2 == 0)) && [[ $has_b == no ]]; }; then
    lost=$((lost + 1))
  fi
  if ((recorded != (rc1 == 0) + (rc2 == 0))); then
    unrecorded=$((unrecorded + 1))
  fi
done

echo "pairs: $pairs, a reported success whose change is lost: $lost, whose record is missing: $unrecorded"
for state in "${!outcome[@]}"; do printf '  %4d  %s\n' "${outcome[$state]}" "$state"; done | sort -k2
((lost == 0 && unrecorded == 0))
