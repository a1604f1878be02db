#!/usr/bin/env bash
# Kills `tessivar-cli transfer` (SIGKILL) at random moments of a 100,000-stock transfer and checks after
# each kill that the target is its old or its new text under its own name, that the .bak is the old
# target text or the previous .bak, and that the next save that runs to its end leaves no temporary file.
# The history must agree: a change recorded in the journal was made and its version holds the text from
# before it; a save that ran to its end is recorded; no version changes afterwards.
# Then kills `undo --force` and `restore` the same way (half the transfer rounds' time, at least five
# rounds) and checks that no text is ever lost: each is still in the target, the .bak, a version of the
# history or a temporary the next command settles, and every run to its end leaves target and .bak
# holding the two texts and no temporary file.
# Then as many rounds kill `tessivar-cli export` over an existing list file; as many kill `move`, an edit
# of the pool in place, which must leave the file its old or its new text as a transfer does; and as many
# kill `block new`, `block rename` and `block delete` in a 通达信 block folder of 2,000 blocks: no record is
# ever left without its .blk, the cfg is whole records, and a deleted block's stocks stay in the folder or
# its history; and as many kill a transfer of a 100,000-stock pool into a block, which must leave the
# .blk its old or its new bytes as a pool file is left, and as many a remove or an add of a block's stock,
# which must do the same.
#
#   scripts/stress-kill.sh [--seconds S | --rounds N] [--stocks N] [--wine WIN_BUILD_DIR] [NATIVE_BUILD_DIR]
#
# NATIVE_BUILD_DIR defaults to $TESSIVAR_BUILD/native (or build/native); with --wine the Windows build's
# tessivar-cli.exe runs under Wine and the wine process is what gets killed. Exit 1 on any broken check.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/stress-lib.sh"
source "$here/stress-kill-blocks.sh"

seconds=0
rounds=0
stocks=100000
wine_dir=
native=${TESSIVAR_BUILD:-$here/../build}/native
while (($#)); do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --stocks) stocks=$2; shift 2 ;;
    --wine) wine_dir=$2; shift 2 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) native=$1; shift ;;
  esac
done
((seconds > 0 || rounds > 0)) || rounds=20
cli_command "$native" "$wine_dir"

work=$(mktemp -d "${TMPDIR:-/tmp}/tessivar-stress-kill.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/run" "$work/expect"
pool_file "$work/run/source.xml" 1:A:"$stocks" 2:B:"$stocks"
pool_file "$work/run/target.xml" 5:T:"$stocks" 6:U:10
cp "$work/run/source.xml" "$work/run/target.xml" "$work/expect/"

# transfer FOLDER SOURCE_POOL — bare relative names, as a user in that folder would type them. Run with
# `transfer ... &` the shell forks once and execs, so $! is the transfer itself (or the wine process).
transfer() {
  cd "$1" && exec "${CLI[@]}" transfer --format tdx --mode overwrite source.xml "id:$2" target.xml id:5
}

# The two texts a finished transfer can give, and how long one takes.
start=$(now_ms)
(transfer "$work/expect" 1 >/dev/null)
duration=$(($(now_ms) - start))
cp "$work/expect/target.xml" "$work/new1.xml"
(transfer "$work/expect" 2 >/dev/null)
cp "$work/expect/target.xml" "$work/new2.xml"
echo "one transfer of $stocks stocks: ${duration} ms${wine_dir:+ (under Wine)}"

# Whatever a save left beside the files (the lock file may stay: it is no lock once its holder is gone),
# and inside the history anything but the journal and versions (a half-written copy of a version).
history=$work/run/.tessivar-history
journal=$history/journal.jsonl
temporaries() {
  local beside inside=0
  beside=$(find "$work/run" -mindepth 1 -maxdepth 1 ! -name source.xml ! -name target.xml ! -name target.xml.bak \
    ! -name .tessivar.lock ! -name .tessivar-history | wc -l)
  [[ -d $history ]] && inside=$(find "$history" -mindepth 1 -regextype posix-extended ! -name journal.jsonl \
    ! -regex '.*/[0-9a-f]{16}' | wc -l)
  echo $((beside + inside))
}
records() { if [[ -f $journal ]]; then wc -l <"$journal"; else echo 0; fi; }
# field NAME LINE: a number or a text of the journal's line.
field() { sed -E -n "s/.*\"$1\":\"?([^\",}]*).*/\1/p" <<<"$2"; }
# Every version still there holds as many bytes as its record says the text before had: a version
# that a later save wrote through would differ.
versions_intact() {
  [[ -f $journal ]] || return 0
  local line name size
  while IFS= read -r line; do
    name=$(field versionName "$line")
    [[ -n $name && -f $history/$name ]] || continue
    size=$(stat -c %s "$history/$name")
    [[ $size == "$(field sizeBefore "$line")" ]] || return 1
  done <"$journal"
}
same() { [[ -e $1 && -e $2 ]] && cmp -s "$1" "$2"; }

# Export rounds: `tessivar-cli export` of a 100,000-stock pool into a CSV that already holds a list,
# killed at random moments. After each kill the list file is its old or its new text, never a mix, and
# every version the history keeps is a whole earlier text of it; a run to its end writes the new text.
export_rounds() {
  local n=$1 dir=$work/export
  mkdir -p "$dir/expect"
  # Codes a list can carry: six digits, the two pools' lists told apart by their length.
  pool_file "$dir/source.xml" 1::"$stocks" 2::$((stocks - 1))
  cp "$dir/source.xml" "$dir/expect/"
  list() { cd "$1" && exec "${CLI[@]}" export --format tdx source.xml "id:$2" out.csv; }
  (list "$dir/expect" 1) && cp "$dir/expect/out.csv" "$work/csv1"
  local begun
  begun=$(now_ms)
  (list "$dir/expect" 2) && cp "$dir/expect/out.csv" "$work/csv2"
  local took=$(($(now_ms) - begun)) k pid rc killed delay text broken version
  printf 'SH600000\r\n' >"$dir/out.csv"
  cp "$dir/out.csv" "$work/csv0"
  local -A seen=()
  for ((k = 1; k <= n; k++)); do
    cp "$dir/out.csv" "$work/csv-old"
    if cmp -s "$dir/out.csv" "$work/csv1"; then pool=2; else pool=1; fi
    list "$dir" "$pool" >/dev/null 2>"$work/err" &
    pid=$!
    kill_sometime "$k" "$took"
    if cmp -s "$dir/out.csv" "$work/csv-old"; then text=old
    elif cmp -s "$dir/out.csv" "$work/csv$pool"; then text=new
    else text=other; fi
    broken=
    [[ $text != other ]] || broken="the list file is neither its old nor its new text"
    if [[ $killed == no || $rc -eq 0 ]]; then
      killed=no
      [[ $rc -eq 0 && $text == new ]] || broken="finished, but not with the new text: $(cat "$work/err")"
    fi
    judge_versions "$dir" "$work/csv0" "$work/csv1" "$work/csv2"
    seen["export killed=$killed: $text"]=$((${seen["export killed=$killed: $text"]:-0} + 1))
    if [[ -n $broken ]]; then
      failures=$((failures + 1))
      echo "export round $k: $broken" >&2
    fi
  done
  (list "$dir" 1 >/dev/null && list "$dir" 2 >/dev/null) || {
    echo "the final export failed" >&2
    failures=$((failures + 1))
  }
  echo "export rounds: $n (a whole export: ${took} ms; temporary files beside the list now:" \
    "$(find "$dir" -maxdepth 1 -name '.tsv-*' | wc -l))"
  for state in "${!seen[@]}"; do printf '  %4d  %s\n' "${seen[$state]}" "$state"; done | sort -k2
}

# Edit rounds: `tessivar-cli move` of one stock of a 100,000-stock pool to the end and back to the top,
# killed at random moments. After each kill the pool file is its old or its new text and its .bak the
# old text or the .bak before; every version is a whole earlier text; a run to its end writes the new text.
edit_rounds() {
  local n=$1 dir=$work/edit
  mkdir -p "$dir/expect"
  pool_file "$dir/pool.xml" 1::"$stocks"
  cp "$dir/pool.xml" "$work/edit-raw"
  to() { cd "$1" && exec "${CLI[@]}" move --format tdx pool.xml id:1 SH000001 --to "$2"; }
  # A move to where the stock stands writes the file in the tool's own layout: the text every later
  # move to the top gives again.
  (to "$dir" 1) && cp "$dir/pool.xml" "$work/edit0"
  cp "$dir/pool.xml" "$dir/expect/"
  local begun took
  begun=$(now_ms)
  (to "$dir/expect" "$stocks") && cp "$dir/expect/pool.xml" "$work/edit-end"
  took=$(($(now_ms) - begun))
  (to "$dir/expect" 1) && cp "$dir/expect/pool.xml" "$work/edit-top"
  cmp -s "$work/edit-top" "$work/edit0" || { echo "a move to the top is not the text before" >&2; failures=$((failures + 1)); }
  local k pid rc killed delay text bak broken version position new
  local -A seen=()
  for ((k = 1; k <= n; k++)); do
    cp "$dir/pool.xml" "$work/edit-old"
    rm -f "$work/edit-old-bak"
    [[ -e $dir/pool.xml.bak ]] && cp "$dir/pool.xml.bak" "$work/edit-old-bak"
    if cmp -s "$dir/pool.xml" "$work/edit-end"; then position=1 new=$work/edit-top; else position=$stocks new=$work/edit-end; fi
    to "$dir" "$position" >/dev/null 2>"$work/err" &
    pid=$!
    kill_sometime "$k" "$took"
    if cmp -s "$dir/pool.xml" "$work/edit-old"; then text=old
    elif cmp -s "$dir/pool.xml" "$new"; then text=new
    else text=other; fi
    if cmp -s "$dir/pool.xml.bak" "$work/edit-old"; then bak=old-text
    elif [[ -e $work/edit-old-bak ]] && cmp -s "$dir/pool.xml.bak" "$work/edit-old-bak"; then bak=previous
    elif [[ ! -e $work/edit-old-bak && ! -e $dir/pool.xml.bak ]]; then bak=previous
    else bak=other; fi
    broken=
    case "$text/$bak" in
      old/previous | old/old-text | new/old-text) ;;
      *) broken="the pool file or its .bak is neither the old nor the new text ($text/$bak)" ;;
    esac
    if [[ $killed == no || $rc -eq 0 ]]; then
      killed=no
      [[ $rc -eq 0 && $text == new ]] || broken="finished, but not with the new text: $(cat "$work/err")"
    fi
    judge_versions "$dir" "$work/edit-raw" "$work/edit0" "$work/edit-end"
    seen["move killed=$killed: $text"]=$((${seen["move killed=$killed: $text"]:-0} + 1))
    if [[ -n $broken ]]; then
      failures=$((failures + 1))
      echo "edit round $k: $broken" >&2
    fi
  done
  echo "edit rounds: $n (a whole move: ${took} ms; temporary files beside the pool now:" \
    "$(find "$dir" -maxdepth 1 -name '.tsv-*' | wc -l))"
  for state in "${!seen[@]}"; do printf '  %4d  %s\n' "${seen[$state]}" "$state"; done | sort -k2
}

aim=$((duration * 9 / 10))
aimed=no
declare -A outcome=()
failures=0
round=0
left_after_kill=0
deadline=$(($(date +%s) + seconds))
while :; do
  if ((rounds > 0)); then ((round < rounds)) || break; else (($(date +%s) < deadline)) || break; fi
  round=$((round + 1))
  t=$work/run/target.xml
  b=$t.bak
  cp "$t" "$work/old-target"
  rm -f "$work/old-bak"
  [[ -e $b ]] && cp "$b" "$work/old-bak"
  records_before=$(records)
  # Always a transfer that changes the text, so that it has something to save.
  if same "$t" "$work/new1.xml"; then pool=2; else pool=1; fi
  new=$work/new$pool.xml

  began=$(now_ms)
  transfer "$work/run" "$pool" >/dev/null 2>"$work/err" &
  pid=$!
  # Every fifth round runs to its end: the save that must clear what the killed ones left.
  killed=no
  aimed=no
  if ((round % 5 != 0)); then
    # Half the kills anywhere in the run; half aimed at the moment the save happens, found by moving
    # the aim later after a kill that came before the save and earlier after one that came too late.
    spread=$((RANDOM * 32768 + RANDOM))
    if ((RANDOM % 2)); then
      aimed=no
      delay=$((spread % (duration * 12 / 10 + 1)))
    else
      aimed=yes
      delay=$((aim - 20 + spread % 41))
      ((delay > 0)) || delay=0
    fi
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    kill -KILL "$pid" 2>/dev/null && killed=yes
  fi
  rc=0
  wait "$pid" 2>/dev/null || rc=$?
  # The length of a whole run drifts (caches, the machine's load): follow it.
  if [[ $killed == no ]]; then
    duration=$(((duration + $(now_ms) - began) / 2))
  fi

  if same "$t" "$work/old-target"; then target=old; elif same "$t" "$new"; then target=new; else target=other; fi
  if same "$b" "$work/old-target"; then bak=old-target
  elif [[ -e $work/old-bak ]] && same "$b" "$work/old-bak"; then bak=previous
  elif [[ ! -e $work/old-bak && ! -e $b ]]; then bak=previous
  else bak=other; fi
  left=$(temporaries)
  added=$(($(records) - records_before))
  if ((added == 1)); then
    last=$(tail -n 1 "$journal")
    version=$history/$(field versionName "$last")
    if [[ $target != new ]]; then recorded="recorded without its change"
    elif ! same "$version" "$work/old-target"; then recorded="recorded, its version not the text before"
    elif [[ $(stat -c %s "$t") != "$(field sizeAfter "$last")" ]]; then recorded="recorded, not the size written"
    else recorded=yes; fi
  elif ((added == 0)); then recorded=no
  else recorded="$added records"; fi

  state="target=$target bak=$bak recorded=$recorded"
  broken=
  case "$target/$bak" in
    old/previous | old/old-target | new/old-target) ;;
    *) broken="target or .bak is neither the old nor the new text" ;;
  esac
  case "$target/$recorded" in
    old/no | new/yes | new/no) ;;
    *) broken="the journal does not tell this change: $recorded" ;;
  esac
  versions_intact || broken="a version no longer holds the text from before its change"
  if [[ $killed == yes && $rc -ne 0 ]]; then
    state="killed: $state"
    [[ $aimed == yes && $target/$bak == old/previous && $left -eq 0 ]] && aim=$((aim + 5))
    [[ $aimed == yes && $target == new ]] && aim=$((aim - 5))
    ((left > 0)) && left_after_kill=$((left_after_kill + 1))
  else
    state="finished (exit $rc): $state"
    [[ ${aimed:-no} == yes ]] && aim=$((aim - 10))
    [[ $recorded == yes ]] || broken="finished, but the change is not recorded ($recorded)"
    [[ $rc -eq 0 && $target/$bak == new/old-target ]] || broken="finished, but not with the new text and its undo copy: $(cat "$work/err")"
    ((left == 0)) || broken="$left temporary files left after a save that ran to its end"
  fi
  outcome[$state]=$((${outcome[$state]:-0} + 1))
  if [[ -n $broken ]]; then
    failures=$((failures + 1))
    echo "round $round: $broken ($state)" >&2
  fi
done

# One last save that runs to its end clears whatever the last kills left.
if same "$work/run/target.xml" "$work/new1.xml"; then pool=2; else pool=1; fi
(transfer "$work/run" "$pool" >/dev/null) || { echo "the final save failed" >&2; failures=$((failures + 1)); }
if (($(temporaries) > 0)); then
  echo "temporary files left after the final save" >&2
  failures=$((failures + 1))
fi

export_rounds "$round"
edit_rounds "$round"
block_rounds "$round"
block_transfer_rounds "$round"
block_edit_rounds "$round"

echo "rounds: $round, failures: $failures, rounds that left temporary files after the kill: $left_after_kill" \
  "(a whole run: ${duration} ms, the aimed kills ended at ${aim} ms)"
for state in "${!outcome[@]}"; do printf '  %4d  %s\n' "${outcome[$state]}" "$state"; done | sort -k2

# Undo and restore, killed. Two texts of one file, A and B, with A in the .bak: a forced undo swaps them
# (and is recorded), a restore puts back a version; each is a commit with a version and a record.
mkdir "$work/undo"
u=$work/undo/target.xml
cp "$work/new1.xml" "$u"
cp "$work/new2.xml" "$u.bak"
text_a=$(md5sum <"$work/new2.xml" | cut -d' ' -f1)
text_b=$(md5sum <"$work/new1.xml" | cut -d' ' -f1)
held_texts() { find "$work/undo" -type f -exec md5sum {} + 2>/dev/null | cut -d' ' -f1 | sort -u; }
pair_is_whole() {
  local t b
  t=$(md5sum <"$u" | cut -d' ' -f1)
  b=$(md5sum <"$u.bak" | cut -d' ' -f1)
  [[ ($t == "$text_a" && $b == "$text_b") || ($t == "$text_b" && $b == "$text_a") ]]
}
# The history's checks of the transfer rounds, over this folder's history.
history=$work/undo/.tessivar-history
journal=$history/journal.jsonl
undo_left() {
  local beside inside=0
  beside=$(find "$work/undo" -mindepth 1 -maxdepth 1 -name '.tsv-*' | wc -l)
  [[ -d $history ]] && inside=$(find "$history" -mindepth 1 -regextype posix-extended ! -name journal.jsonl \
    ! -regex '.*/[0-9a-f]{16}' | wc -l)
  echo $((beside + inside))
}
# undo_command FOLDER WHICH — a forced undo, or a restore of version 1 to 3.
undo_command() {
  cd "$1"
  if (($2 == 0)); then exec "${CLI[@]}" undo --force target.xml; fi
  exec "${CLI[@]}" restore target.xml "$2"
}
for _ in 1 2; do
  (undo_command "$work/undo" 0 >/dev/null) || { echo "the first undos failed" >&2; failures=$((failures + 1)); }
done
start=$(now_ms)
(undo_command "$work/undo" 0 >/dev/null)
undo_duration=$(($(now_ms) - start))
undo_rounds=$((rounds > 0 ? rounds : 0))
undo_deadline=$(($(date +%s) + seconds / 2))
declare -A undo_outcome=()
undo_round=0
while :; do
  if ((undo_rounds > 0)); then ((undo_round < undo_rounds)) || break
  else ((undo_round < 5 || $(date +%s) < undo_deadline)) || break; fi
  undo_round=$((undo_round + 1))
  which=$((RANDOM % 4))
  undo_command "$work/undo" "$which" >/dev/null 2>"$work/err" &
  pid=$!
  kill_sometime "$undo_round" "$undo_duration"
  [[ $which == 0 ]] && command=undo || command="restore $which"
  broken=
  held=$(held_texts)
  grep -qx "$text_a" <<<"$held" && grep -qx "$text_b" <<<"$held" || broken="a text is lost"
  versions_intact || broken="a version is not the size its record says"
  if [[ $killed == yes && $rc -ne 0 ]]; then
    state="killed: $command"
  else
    state="finished (exit $rc): $command"
    [[ $rc -eq 0 ]] || broken="$command failed: $(cat "$work/err")"
    pair_is_whole || broken="$command ran to its end, but target and .bak are not the two texts"
    (($(undo_left) == 0)) || broken="temporary files left after $command ran to its end"
  fi
  undo_outcome[$state]=$((${undo_outcome[$state]:-0} + 1))
  if [[ -n $broken ]]; then
    failures=$((failures + 1))
    echo "undo round $undo_round: $broken ($state)" >&2
  fi
done
(undo_command "$work/undo" 0 >/dev/null) || { echo "the final undo failed" >&2; failures=$((failures + 1)); }
pair_is_whole || { echo "after the final undo, target and .bak are not the two texts" >&2; failures=$((failures + 1)); }
(($(undo_left) == 0)) || { echo "temporary files left after the final undo" >&2; failures=$((failures + 1)); }
echo "undo and restore rounds: $undo_round (a whole undo: ${undo_duration} ms), failures so far: $failures"
for state in "${!undo_outcome[@]}"; do printf '  %4d  %s\n' "${undo_outcome[$state]}" "$state"; done | sort -k2
((failures == 0))
