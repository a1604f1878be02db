# The kill rounds over 通达信 custom blocks, sourced by stress-kill.sh: its globals (work, CLI, stocks,
# failures) and now_ms are the caller's.

# The block $blk and its .bak as they are before the round.
keep_block() {
  cp "$blk" "$work/blk-old"
  rm -f "$work/blk-old-bak"
  [[ -e $blk.bak ]] && cp "$blk.bak" "$work/blk-old-bak"
}

# The block $blk and its .bak after the round, against keep_block's copies and the text $new the round
# writes: sets text and bak, and broken unless they are a pair a save may leave, or unless a run to its end
# wrote $new and left no temporary in the folder $blocks (all the caller's).
judge_block() {
  if cmp -s "$blk" "$work/blk-old"; then text=old
  elif cmp -s "$blk" "$new"; then text=new
  else text=other; fi
  if cmp -s "$blk.bak" "$work/blk-old"; then bak=old-text
  elif [[ -e $work/blk-old-bak ]] && cmp -s "$blk.bak" "$work/blk-old-bak"; then bak=previous
  elif [[ ! -e $work/blk-old-bak && ! -e $blk.bak ]]; then bak=previous
  else bak=other; fi
  broken=
  case "$text/$bak" in
    old/previous | old/old-text | new/old-text) ;;
    *) broken="the block or its .bak is neither the old nor the new text ($text/$bak)" ;;
  esac
  if [[ $killed == no || $rc -eq 0 ]]; then
    killed=no
    [[ $rc -eq 0 && $text == new ]] || broken="finished, but not with the new text: $(cat "$work/err")"
    (($(find "$blocks" -maxdepth 1 -name '.tsv-*' | wc -l) == 0)) || broken="temporary files left after a whole run"
  fi
}


# Block rounds: new, rename, delete and the undo of the delete in turn in a blocknew folder of 2,000
# blocks, killed at random moments. After each: the cfg is whole 120-byte records each with its .blk (a
# listing that warns of an unknown layout would mean a record without its file), a block being deleted or
# brought back still has its stocks in the folder or the history, and a run to its end leaves no temporary
# file. An undo may refuse only when the change before it was cut short (its record may be missing).
block_rounds() {
  local n=$1 dir=$work/blocks/T0002/blocknew k i pid rc killed delay broken stem op full before=no
  mkdir -p "$dir"
  local name_pad stem_pad
  name_pad=$(printf '\\0%.0s' {1..45})
  stem_pad=$(printf '\\0%.0s' {1..64})
  for ((i = 1; i <= 2000; i++)); do
    printf "B%04d${name_pad}ZX%04d${stem_pad}" "$i" "$i"
    printf '\r\n1600000\r\n0000001' >"$dir/ZX$(printf %04d "$i").blk"
  done >"$dir/blocknew.cfg"
  printf '\r\n1600519' >"$dir/zxg.blk"
  # A block's stocks worth keeping: 5,000 of them, the bytes 通达信 writes.
  full=$work/full.blk
  for ((i = 0; i < 5000; i++)); do printf '\r\n1%06d' $((600000 + i)); done >"$full"
  local full_sum
  full_sum=$(md5sum <"$full" | cut -d' ' -f1)
  block_cli() { cd "$dir" && exec "${CLI[@]}" "$@"; }
  local begun took
  begun=$(now_ms)
  (block_cli block rename . ZX0001 B0001x >/dev/null)
  took=$(($(now_ms) - begun))
  local -A seen=()
  for ((k = 1; k <= n; k++)); do
    stem=$( (block_cli blocks .) | tail -n 1 | cut -f1)
    case $((k % 4)) in
      0) op=(block new . "N$k") ;;
      1) op=(block rename . "$stem" "R$k") ;;
      2) cp "$full" "$dir/$stem.blk"; op=(block delete . "$stem") ;;
      3) op=(undo ./blocknew.cfg) ;;
    esac
    block_cli "${op[@]}" >/dev/null 2>"$work/err" &
    pid=$!
    kill_sometime "$k" "$took"
    broken=
    (($(stat -c %s "$dir/blocknew.cfg") % 120 == 0)) || broken="the cfg is not whole records"
    if ! (block_cli blocks . >/dev/null 2>"$work/list-err") || [[ -s $work/list-err ]]; then
      broken="the folder does not list cleanly: $(head -n 1 "$work/list-err")"
    fi
    find "$dir" -type f -exec md5sum {} + >"$work/sums"
    if ((k % 4 >= 2)) && ! grep -q "^$full_sum " "$work/sums"; then
      broken="the deleted block's stocks are lost"
    fi
    local what=${op[1]}
    [[ ${op[0]} == undo ]] && what=undo
    if [[ $killed == no || $rc -eq 0 ]]; then
      killed=no
      if ((rc != 0)) && ! [[ $what == undo && $before == yes ]]; then
        broken="$what failed: $(cat "$work/err")"
      fi
      (($(find "$dir" -maxdepth 1 -name '.tsv-*' | wc -l) == 0)) || broken="temporary files left after $what"
    fi
    before=$killed
    seen["block $what killed=$killed"]=$((${seen["block $what killed=$killed"]:-0} + 1))
    if [[ -n $broken ]]; then
      failures=$((failures + 1))
      echo "block round $k: $broken (${op[*]}, killed=$killed)" >&2
    fi
  done
  echo "block rounds: $n (a whole rename among 2,000 blocks: ${took} ms)"
  for state in "${!seen[@]}"; do printf '  %4d  %s\n' "${seen[$state]}" "$state"; done | sort -k2
}

# Block transfer rounds: `tessivar-cli transfer` of a pool of $stocks stocks into a block by 覆盖,
# alternating between two pools, killed at random moments. After each kill the .blk is its old or its new
# bytes and its .bak the old bytes or the .bak before; every version is a whole earlier text of the block;
# a run to its end writes the new bytes and leaves no temporary file.
block_transfer_rounds() {
  local n=$1 dir=$work/block-transfer k pid rc killed delay text bak broken version pool new
  mkdir -p "$dir/T0002/blocknew"
  pool_file "$dir/source.xml" 1::"$stocks" 2::$((stocks - 1))
  local blocks=$dir/T0002/blocknew blk=$dir/T0002/blocknew/zxg.blk
  printf '\r\n1600519' >"$blk"
  cp "$blk" "$work/blk0"
  into() { cd "$dir" && exec "${CLI[@]}" transfer --format tdx --mode overwrite source.xml "id:$1" . block:zxg; }
  local begun took
  begun=$(now_ms)
  (into 1 >/dev/null) && cp "$blk" "$work/blk1"
  took=$(($(now_ms) - begun))
  (into 2 >/dev/null) && cp "$blk" "$work/blk2"
  cmp -s "$work/blk1" "$work/blk2" && { echo "the two block texts are alike" >&2; failures=$((failures + 1)); }
  local -A seen=()
  for ((k = 1; k <= n; k++)); do
    keep_block
    if cmp -s "$blk" "$work/blk1"; then pool=2; else pool=1; fi
    new=$work/blk$pool
    into "$pool" >/dev/null 2>"$work/err" &
    pid=$!
    kill_sometime "$k" "$took"
    judge_block
    judge_versions "$blocks" "$work/blk0" "$work/blk1" "$work/blk2"
    seen["block transfer killed=$killed: $text"]=$((${seen["block transfer killed=$killed: $text"]:-0} + 1))
    if [[ -n $broken ]]; then
      failures=$((failures + 1))
      echo "block transfer round $k: $broken" >&2
    fi
  done
  echo "block transfer rounds: $n (a whole transfer of $stocks stocks into a block: ${took} ms)"
  for state in "${!seen[@]}"; do printf '  %4d  %s\n' "${seen[$state]}" "$state"; done | sort -k2
}

# Block edit rounds: `tessivar-cli remove` and `add` of the block's last stock in turn, over a block of
# $stocks stocks, killed at random moments: the two edits take the block between two texts. After each
# kill the .blk is its old or its new text and its .bak the old text or the .bak before; every version is
# one of the two texts; a run to its end writes the new text and leaves no temporary file.
block_edit_rounds() {
  local n=$1 dir=$work/block-edit k pid rc killed delay text bak broken version op new last
  mkdir -p "$dir/T0002/blocknew"
  local blocks=$dir/T0002/blocknew blk=$dir/T0002/blocknew/zxg.blk
  seq 600000 $((600000 + stocks - 1)) | awk '{ printf "\r\n1%s", $1 }' >"$work/edit-full"
  head -c -9 "$work/edit-full" >"$work/edit-less"
  last=$((600000 + stocks - 1))
  cp "$work/edit-full" "$blk"
  edit() { cd "$dir" && exec "${CLI[@]}" "$1" . block:zxg "SH$last"; }
  local begun took
  begun=$(now_ms)
  (edit remove >/dev/null) && cmp -s "$blk" "$work/edit-less" ||
    { echo "remove did not leave the block less its last stock" >&2; failures=$((failures + 1)); }
  took=$(($(now_ms) - begun))
  (edit add >/dev/null) && cmp -s "$blk" "$work/edit-full" ||
    { echo "add did not give the block its last stock back" >&2; failures=$((failures + 1)); }
  local -A seen=()
  for ((k = 1; k <= n; k++)); do
    keep_block
    if cmp -s "$blk" "$work/edit-full"; then op=remove new=$work/edit-less; else op=add new=$work/edit-full; fi
    edit "$op" >/dev/null 2>"$work/err" &
    pid=$!
    kill_sometime "$k" "$took"
    judge_block
    judge_versions "$blocks" "$work/edit-full" "$work/edit-less"
    seen["block $op killed=$killed: $text"]=$((${seen["block $op killed=$killed: $text"]:-0} + 1))
    if [[ -n $broken ]]; then
      failures=$((failures + 1))
      echo "block edit round $k: $broken" >&2
    fi
  done
  echo "block edit rounds: $n (a whole remove from a block of $stocks stocks: ${took} ms)"
  for state in "${!seen[@]}"; do printf '  %4d  %s\n' "${seen[$state]}" "$state"; done | sort -k2
}
