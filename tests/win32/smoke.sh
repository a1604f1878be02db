#!/usr/bin/env bash
# End-to-end smoke test of tessivar.exe under Wine and Xvfb. Copies of the 通达信 example are dropped on
# the two lists through X11 drag and drop and a 追加 transfer is driven with mouse and keys; the target
# file, its backup and the untouched source are checked and the screenshot is taken. Then the layout is
# switched to 大智慧, its example goes through a 交集 the same way, and Esc closes the window.
#
#   bash tests/win32/smoke.sh [--dpi N] BUILD_DIR [SCREENSHOT]
#
# BUILD_DIR is the Windows cross build holding tessivar.exe; SCREENSHOT (default BUILD_DIR/screenshot.png)
# receives the picture of the window. --dpi runs the screen at N DPI (the Wine prefix's LogPixels, put
# back afterwards); the pictures in docs/ come from
#   bash tests/win32/smoke.sh BUILD_DIR docs/screenshot.png
#   bash tests/win32/smoke.sh --dpi 144 BUILD_DIR docs/screenshot-144dpi.png
# Uses WINEPREFIX when set (a fresh one is made otherwise).
# Every wait is bounded; Xvfb and Wine are ended on every way out.
set -euo pipefail

dpi=96
if [[ ${1:-} == --dpi ]]; then
  dpi=${2:?usage: smoke.sh [--dpi N] BUILD_DIR [SCREENSHOT]}
  shift 2
fi
[[ $dpi =~ ^[0-9]+$ ]] && ((dpi >= 96 && dpi <= 480)) || { echo "smoke: --dpi wants 96 to 480" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: smoke.sh [--dpi N] BUILD_DIR [SCREENSHOT]}" && pwd)
screenshot=${2:-$build/screenshot.png}
exe=$build/tessivar.exe

say() { printf 'smoke: %s\n' "$*" >&2; }
die() {
  say "FAILED: $*"
  exit 1
}

[[ -f $exe ]] || die "$exe not found"
for f in tdx-status-pools.xml dzh-status-pools.xml; do
  [[ -f $root/examples/$f ]] || die "examples/$f not found"
done
for tool in Xvfb wine wineserver xdotool import convert python3 cc timeout; do
  command -v "$tool" >/dev/null || die "$tool is not installed"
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

work=$(mktemp -d "${TMPDIR:-/tmp}/tessivar-smoke.XXXXXX")
xvfb_pid='' wine_pid='' own_prefix='' restore_prefix=''
x11_key='HKCU\Software\Wine\X11 Driver'
desktop_key='HKCU\Control Panel\Desktop'
had_dpi=none
cleanup() {
  local status=$?
  if [[ -n $wine_pid ]] && kill -0 "$wine_pid" 2>/dev/null; then
    kill "$wine_pid" 2>/dev/null || true
  fi
  if [[ -n ${WINEPREFIX:-} ]]; then
    timeout 20 wineserver -k 2>/dev/null || true
  fi
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  if [[ -n $own_prefix ]]; then
    rm -rf "$WINEPREFIX"
  elif [[ -n $restore_prefix ]]; then
    # A prefix we were given goes back as it was.
    if [[ $had_decorated == none ]]; then
      timeout 60 wine reg delete "$x11_key" /v Decorated /f >/dev/null 2>&1 || true
    else
      timeout 60 wine reg add "$x11_key" /v Decorated /t REG_SZ /d "$had_decorated" /f >/dev/null 2>&1 || true
    fi
    [[ -n $added_font ]] && rm -f "$added_font"
    if [[ $had_dpi == none ]]; then
      ((dpi == 96)) || timeout 60 wine reg delete "$desktop_key" /v LogPixels /f >/dev/null 2>&1 || true
    else
      timeout 60 wine reg add "$desktop_key" /v LogPixels /t REG_DWORD /d "$had_dpi" /f >/dev/null 2>&1 || true
    fi
    timeout 60 wineserver -w || true
  fi
  if ((status != 0)); then
    [[ -s $work/wine.log ]] && { say "wine output:"; tail -n 40 "$work/wine.log" >&2; }
    say "left for inspection: $work"
  else
    rm -rf "$work"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [[ -z ${WINEPREFIX:-} ]]; then
  export WINEPREFIX=$work/prefix
  own_prefix=yes
  say "making a Wine prefix"
  timeout 300 wineboot -i >/dev/null 2>&1 || die "wineboot did not finish"
fi
# Without a window manager Wine leaves the frame to nobody; let it draw the title bar itself (with its
# Marlett glyphs, which Debian's Wine does not find on its own), so the picture looks like the window.
had_decorated=$(timeout 60 wine reg query "$x11_key" /v Decorated 2>/dev/null | tr -d '\r' |
  awk '$1 == "Decorated" { print $3 }' || true)
had_decorated=${had_decorated:-none} added_font=''
restore_prefix=yes
wine_reg add "$x11_key" /v Decorated /t REG_SZ /d N /f || die "cannot set Wine's X11 driver options"
if ((dpi != 96)); then
  had_dpi=$(timeout 60 wine reg query "$desktop_key" /v LogPixels 2>/dev/null | tr -d '\r' |
    awk '$1 == "LogPixels" { print $3 }' || true)
  [[ $had_dpi =~ ^(0x[0-9a-fA-F]+|[0-9]+)$ ]] && had_dpi=$((had_dpi)) || had_dpi=none
  wine_reg add "$desktop_key" /v LogPixels /t REG_DWORD /d "$dpi" /f || die "cannot set the DPI of the Wine prefix"
  say "screen at $dpi DPI"
fi
fonts=$WINEPREFIX/drive_c/windows/Fonts
if [[ ! -e $fonts/marlett.ttf ]]; then
  for f in /usr/share/wine/fonts/marlett.ttf /usr/lib/wine/fonts/marlett.ttf; do
    if [[ -f $f ]]; then
      mkdir -p "$fonts" && cp "$f" "$fonts/" && added_font=$fonts/marlett.ttf
      break
    fi
  done
fi
timeout 30 wineserver -w || true

xdnd=$build/xdnd_drop
cc -O2 -o "$xdnd" "$here/xdnd_drop.c" -lX11 || die "cannot build the XDND client"

# A folder name with CJK characters and a blank: the drop must carry wide paths intact.
files="$work/状态池 样例"
mkdir -p "$files"
cp "$root/examples/tdx-status-pools.xml" "$files/来源.xml"
cp "$root/examples/tdx-status-pools.xml" "$files/目标.xml"
cp "$root/examples/dzh-status-pools.xml" "$files/大智慧来源.xml"
cp "$root/examples/dzh-status-pools.xml" "$files/大智慧目标.xml"
mkdir "$work/before"
cp "$files"/*.xml "$work/before/"

cat >"$work/check.py" <<'PY'
import re, sys
import xml.etree.ElementTree as ET

FORMATS = {
    "tdx": dict(catalogue=lambda r: r[0] if len(r) else None, pool_type="8", header=True,
                fields="setcode,code,indate,intime,inprice,income,now,rise,volume".split(","),
                key=lambda e: (e.get("setcode", ""), e.get("code", ""))),
    "dzh": dict(catalogue=lambda r: r, pool_type="200", header=False, fields="p,t,label".split(","),
                key=lambda e: ("", e.get("label", ""))),
}

def parse(path):
    data = open(path, "rb").read()
    m = re.match(rb'\s*<\?xml[^>]*encoding=["\']([^"\']+)', data)
    codec = m.group(1).decode().lower() if m else "utf-8"
    if codec in ("gb2312", "gbk", "gb18030", "cp936"):
        codec = "gb18030"
    text = re.sub(r'^\s*<\?xml[^>]*\?>', '', data.decode(codec), count=1)
    return ET.fromstring(text)

def pools(tree, fmt):
    f = FORMATS[fmt]
    cat = f["catalogue"](tree)
    cells = next((c for c in cat if c.tag == "cells"), None) if cat is not None else None
    return [c for c in cells if c.get("type") == f["pool_type"]] if cells is not None else []

def stocks(pool, fmt):
    entries = list(pool)
    if FORMATS[fmt]["header"] and entries and entries[0].tag != "stk":
        entries = entries[1:]
    return entries

def sig(e):
    return (e.tag, list(e.attrib.items()), (e.text or "").strip(), [sig(c) for c in e], (e.tail or "").strip())

def plan(fmt, path):
    # Source: the fullest pool; target: another pool, best one holding stocks the source lacks and
    # some it shares, so that 追加 differs visibly from 覆盖 and from 交集.
    ps = pools(parse(path), fmt)
    if len(ps) < 2:
        sys.exit("the example has fewer than two pools")
    key = FORMATS[fmt]["key"]
    keys = [set(key(e) for e in stocks(p, fmt)) for p in ps]
    s = max(range(len(ps)), key=lambda i: len(keys[i]))
    t = max((i for i in range(len(ps)) if i != s),
            key=lambda i: (bool(keys[i] - keys[s]), len(keys[i] & keys[s]), len(keys[i])))
    print(s, t, len(keys[s]), len(keys[t]), len(keys[s] & keys[t]))

def expected_pool(fmt, mode, old_pool, src_pool):
    f = FORMATS[fmt]
    old = [("old", e) for e in old_pool]
    copies = [("copy", e) for e in stocks(src_pool, fmt)]
    if mode == "overwrite":
        keep = [old[0]] if f["header"] and old and old[0][1].tag != "stk" else []
        return keep + copies
    if mode == "append":
        combined = old + copies
        keys = [f["key"](e) for _, e in combined]
        return [c for i, c in enumerate(combined) if keys[i] not in keys[i + 1:]]
    if not old or not list(src_pool):
        return old
    wanted = set(f["key"](e) for e in stocks(src_pool, fmt))
    return [c for i, c in enumerate(old)
            if f["key"](c[1]) in wanted or (i == 0 and f["header"] and c[1].tag != "stk")]

def verify(fmt, mode, source_path, before_path, after_path, s, t):
    s, t = int(s), int(t)
    source, before, after = parse(source_path), parse(before_path), parse(after_path)
    src_pools, old_pools, new_pools = pools(source, fmt), pools(before, fmt), pools(after, fmt)
    if len(new_pools) != len(old_pools):
        sys.exit(f"the target file lists {len(new_pools)} pools, it had {len(old_pools)}")
    fields = FORMATS[fmt]["fields"]
    want = expected_pool(fmt, mode, old_pools[t], src_pools[s])
    got = list(new_pools[t])
    problems = []
    if len(got) != len(want):
        problems.append(f"target pool has {len(got)} entries, expected {len(want)}")
    def show(e):
        return f"{e.tag} {FORMATS[fmt]['key'](e)}"
    for i, ((origin, w), g) in enumerate(zip(want, got)):
        if origin == "old":
            if sig(g)[:4] != sig(w)[:4]:
                problems.append(f"entry {i + 1} is {show(g)}, expected the target's own {show(w)}")
        else:
            attrs = [(n, w.get(n)) for n in fields if w.get(n) is not None]
            if g.tag != "stk" or list(g.attrib.items()) != attrs or len(g) or (g.text or "").strip():
                problems.append(f"entry {i + 1} is {show(g)} {list(g.attrib.items())}, expected a copy {attrs}")
    if problems:
        sys.exit("; ".join(problems[:3]))
    # Everything outside the target pool must come back as it was.
    for pool in (old_pools[t], new_pools[t]):
        for child in list(pool):
            pool.remove(child)
    if sig(before) != sig(after):
        sys.exit("the target file changed outside the target pool")
    print(f"target pool: {len(got)} entries as expected")

def screen(path, width, height):
    data = open(path, "rb").read()
    return lambda x, y: tuple(data[3 * (y * width + x):3 * (y * width + x) + 3])

def scale(dpi):
    return lambda v: (v * int(dpi) + 48) // 96

def locate(path, width, height, dpi):
    # The source heading is the topmost run of magenta (255, 0, 255); it sits at (24, 87) of the client area
    # (at 96 DPI, and scaled at any other).
    s = scale(dpi)
    px = screen(path, int(width), int(height))
    width, height = int(width), int(height)
    for y in range(height):
        row = [px(x, y) == (255, 0, 255) for x in range(width)]
        for x in range(width - 40):
            if all(row[x:x + 40]):
                ox, oy = x - s(24), y - s(87)
                if px(ox + s(336 + 100), oy + s(88 + 2)) != (255, 0, 0):
                    sys.exit("the target heading is not red where it belongs")
                print(ox, oy)
                return
    sys.exit("no source heading on the screen")

def filled(path, width, height, ox, oy, dpi):
    # Both lists must show drawn lines: dark pixels inside their client areas.
    s = scale(dpi)
    px = screen(path, int(width), int(height))
    ox, oy = int(ox), int(oy)
    for name, left in (("source", 24), ("target", 336)):
        dark = sum(1 for y in range(oy + s(108 + 4), oy + s(108 + 256))
                   for x in range(ox + s(left + 4), ox + s(left + 220)) if sum(px(x, y)) < 300)
        if dark < 100:
            sys.exit(f"the {name} list shows no lines")
    print("both lists show lines")

{"plan": plan, "verify": verify, "locate": locate, "filled": filled}[sys.argv[1]](*sys.argv[2:])
PY
check() { python3 "$work/check.py" "$@"; }

width=$((1024 * dpi / 96)) height=$((768 * dpi / 96))
# A place in the client area, given at 96 DPI, on this screen.
sc() { echo $((($1 * dpi + 48) / 96)); }
: >"$work/display"
Xvfb -displayfd 3 -screen 0 ${width}x${height}x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for ((i = 0; i < 100; i++)); do
  [[ -s $work/display ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || die "Xvfb did not start: $(cat "$work/xvfb.log")"
  sleep 0.1
done
[[ -s $work/display ]] || die "Xvfb did not get ready"
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY
say "Xvfb on $DISPLAY"

# A copy of its own: the tool keeps tessivar.ini beside itself, and every run must start as a first one.
mkdir -p "$work/tool"
cp "$exe" "$work/tool/tessivar.exe"
(cd "$work" && LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 exec wine "$work/tool/tessivar.exe") >"$work/wine.log" 2>&1 &
wine_pid=$!

read -r _ win_x win_y win_w win_h < <("$xdnd" -w 60) || die "the window did not appear"
say "X window at $win_x,$win_y size ${win_w}x$win_h"

grab() { timeout 20 import -window root -depth 8 "rgb:$work/screen.rgb"; }
origin=
for ((i = 0; i < 30; i++)); do
  grab && origin=$(check locate "$work/screen.rgb" $width $height $dpi 2>/dev/null) && break
  sleep 0.5
done
[[ -n $origin ]] || die "cannot find the window's headings on the screen: $(check locate "$work/screen.rgb" $width $height $dpi 2>&1)"
read -r ox oy <<<"$origin"
say "client area at $ox,$oy"

# Drops aim at the middle of a list; coordinates for xdnd_drop are relative to its X window.
drop_on() {
  local left=$1
  shift
  timeout 30 "$xdnd" -w 20 -x $((ox + $(sc $((left + 124))) - win_x)) -y $((oy + $(sc $((108 + 130))) - win_y)) "$@"
}
click() { timeout 10 xdotool mousemove $((ox + $(sc $1))) $((oy + $(sc $2))) click 1; }
keys() { timeout 10 xdotool key --delay 80 "$@"; }
downs() {
  local -a k=()
  for ((n = 0; n < $1; n++)); do k+=(Down); done
  ((${#k[@]} == 0)) || keys "${k[@]}"
}
# A click near a list's top edge selects its first line whatever the font's line height; Down moves on.
pick_line() {
  click $(($1 + 60)) $((108 + 6))
  sleep 0.2
  downs "$2"
  sleep 0.3
}
# An open drop-down list takes Down and Return; both lists only ever move forward here.
pick_entry() {
  click "$1" "$2"
  sleep 0.3
  downs "$3"
  keys Return
  sleep 0.3
}

# One transfer through the window: drop both files, select the planned lines, 执行, then check the files.
transfer() {
  local format=$1 mode=$2 source=$3 target=$4
  local src_line tgt_line src_count tgt_count shared
  read -r src_line tgt_line src_count tgt_count shared < <(check plan "$format" "$files/$source") ||
    die "cannot plan the $format transfer"
  say "$format $mode: source line $src_line ($src_count stocks), target line $tgt_line ($tgt_count, $shared shared)"
  drop_on 24 "$files/$source" || die "the drop on the source list failed"
  drop_on 336 "$files/$target" || die "the drop on the target list failed"
  sleep 0.5
  pick_line 24 "$src_line"
  pick_line 336 "$tgt_line"
  LC_ALL=C ls "$files" >"$work/files-before"
  click $((496 + 44)) $((20 + 16)) # 执行

  local bak=
  for ((i = 0; i < 100; i++)); do
    bak=$(LC_ALL=C comm -13 "$work/files-before" <(LC_ALL=C ls "$files"))
    [[ -n $bak ]] && break
    sleep 0.2
  done
  [[ -n $bak ]] || die "执行 left no backup of $target"
  sleep 1
  [[ $bak == *.bak && $bak != *$'\n'* ]] || die "执行 left unexpected files: $bak"
  cmp -s "$files/$bak" "$work/before/$target" || die "the backup $bak is not $target's previous content"
  cmp -s "$files/$source" "$work/before/$source" || die "the source file $source changed"
  check verify "$format" "$mode" "$files/$source" "$work/before/$target" "$files/$target" "$src_line" "$tgt_line" >&2 ||
    die "$target is not what $mode should give"
  grab || die "cannot grab the screen"
  check filled "$work/screen.rgb" $width $height "$ox" "$oy" $dpi >&2 || die "the lists are not filled"
}

pick_entry $((393 + 40)) $((27 + 10)) 1 # 操作方式: 覆盖 -> 追加
transfer tdx append 来源.xml 目标.xml
mkdir -p "$(dirname "$screenshot")"
timeout 20 convert -size ${width}x${height} -depth 8 "rgb:$work/screen.rgb" \
  -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage -strip "$screenshot" || die "cannot write $screenshot"
say "screenshot: $screenshot"

pick_entry $((67 + 60)) $((28 + 10)) 1  # 类型: 通达信 -> 大智慧
pick_entry $((393 + 40)) $((27 + 10)) 1 # 操作方式: 追加 -> 交集
transfer dzh intersect 大智慧来源.xml 大智慧目标.xml

# Esc right after a transfer, as a user would press it.
keys Escape
status=
for ((i = 0; i < 150; i++)); do
  if ! kill -0 "$wine_pid" 2>/dev/null; then
    wait "$wine_pid" && status=0 || status=$?
    break
  fi
  sleep 0.1
done
[[ -n $status ]] || die "Esc did not close the window"
wine_pid=
((status == 0)) || die "tessivar.exe ended with exit status $status"
say "passed"
