# Shared by the stress scripts: status-pool files of any size, and how to run the command line natively
# or under Wine. Sourced, not run.

# pool_file OUT ID:PREFIX:COUNT ... — a 通达信 file with one pool per argument; pool ID holds COUNT stocks
# whose codes are PREFIX followed by a number, and a header child.
pool_file() {
  local out=$1
  shift
  awk -v specs="$*" 'BEGIN {
    printf "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<root><blocks><setting ver=\"2\"/><cells>\r\n"
    n = split(specs, list, " ")
    for (i = 1; i <= n; i++) {
      split(list[i], part, ":")
      printf "<cell id=\"%s\" type=\"8\" text=\"pool %s\"><head ver=\"1\"/>\r\n", part[1], part[1]
      for (k = 1; k <= part[3]; k++)
        printf "<stk setcode=\"%d\" code=\"%s%06d\" indate=\"20240412\" intime=\"0935\" inprice=\"10.52\" income=\"3.80\" now=\"%d.%02d\" rise=\"0.83\" volume=\"%d\"/>\r\n", k % 2, part[2], k, k % 97, k % 100, k * 7
      printf "</cell>\r\n"
    }
    printf "</cells></blocks></root>\r\n"
  }' >"$out"
}

# cli_command BUILD_DIR [WINE_BUILD_DIR] — sets the array CLI to the command that runs tessivar-cli.
cli_command() {
  local native=$1 wine_dir=${2:-}
  if [[ -n $wine_dir ]]; then
    [[ -x $wine_dir/tessivar-cli.exe || -f $wine_dir/tessivar-cli.exe ]] || {
      echo "no $wine_dir/tessivar-cli.exe" >&2
      return 1
    }
    export WINEPREFIX=${WINEPREFIX:-$wine_dir/../wineprefix} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    # Keep the server up between rounds, so that every round does not pay for its start.
    wineserver -p 60 >/dev/null 2>&1 || true
    CLI=(wine "$(cd "$wine_dir" && pwd)/tessivar-cli.exe")
  else
    [[ -x $native/tessivar-cli ]] || {
      echo "no $native/tessivar-cli (build it first, or name the build folder)" >&2
      return 1
    }
    CLI=("$(cd "$native" && pwd)/tessivar-cli")
  fi
}

# now_ms — milliseconds since the epoch.
now_ms() { date +%s%3N; }

# The round's command runs in the background as $pid: killed at a random moment within 1.2 times a whole
# run of $2 ms, except every fifth round ($1), which runs to its end. Sets killed, rc and delay (the caller's).
kill_sometime() {
  killed=no
  if (($1 % 5 != 0)); then
    delay=$(((RANDOM * 32768 + RANDOM) % ($2 * 12 / 10 + 1)))
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    kill -KILL "$pid" 2>/dev/null && killed=yes
  fi
  rc=0
  wait "$pid" 2>/dev/null || rc=$?
}

# Every version in the history of folder $1 is one of the whole texts given after it; else sets broken.
judge_versions() {
  local folder=$1 version text
  shift
  for version in "$folder"/.tessivar-history/*; do
    [[ -f $version && $(basename "$version") != journal* ]] || continue
    for text in "$@"; do
      cmp -s "$version" "$text" && continue 2
    done
    broken="the version $(basename "$version") is no whole earlier text"
  done
}
