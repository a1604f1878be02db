#!/usr/bin/env bash
# Runs the command line of an earlier commit and of this build side by side over a generated corpus and
# stops at the first run whose standard output, exit status or written files differ, byte for byte.
# Standard error is not compared; the times history and undo print are masked, the history folder and the
# folder lock are left out (history's own output covers them).
#
# Each seed makes two 通达信 and two 大智慧 pool files (pools of 0 to ~2,000 entries; header children,
# duplicates, missing and extra attributes, entity references, CDATA, comments, GBK names, empty pools,
# duplicate ids), three code lists, and a script of pools / count / stocks / transfer and import (dry run,
# its JSON, for real) / export / history / undo / restore in random modes. Seed "golden" runs the golden
# cases (tests/golden/cases.txt on tests/golden/inputs).
#
#   scripts/differential.sh [--commit C] [--new CLI] [--seeds "1 2 golden" | --count N] [--keep]
#
#   --commit  the build before (default 76fad09): its sources are exported with git archive into
#             build/differential/src-C and its tessivar-cli built in build/differential/build-C, once
#   --new     the program to compare (default: build/native/tessivar-cli, built first)
#   --seeds   the seeds to run, e.g. the one a failure named; --count N runs golden and 1..N (default 200)
#   --keep    keep every seed's folders, not only a failing one's
#
# A failure names its seed, run and command, the first difference, and keeps both folders under
# build/differential/seed-S/{old,new}. Not part of the test command: about three minutes for the default seeds on a loaded machine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

commit=76fad09
new=
seeds=
count=200
keep=0
while (($#)); do
  case $1 in
    --commit) commit=$2; shift 2 ;;
    --new) new=$2; shift 2 ;;
    --seeds) seeds=$2; shift 2 ;;
    --count) count=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
[[ -n $seeds ]] || seeds="golden $(seq -s ' ' 1 "$count")"
jobs=${TESSIVAR_JOBS:-4}
out=$root/build/differential
mkdir -p "$out"

full=$(git rev-parse --verify "$commit^{commit}")
short=$(git rev-parse --short=7 "$full")
src=$out/src-$short
old_build=$out/build-$short
if [[ ! -f $src/CMakeLists.txt ]]; then
  rm -rf "$src"
  mkdir -p "$src"
  git archive "$full" | tar -x -C "$src"
fi
if [[ ! -f $old_build/CMakeCache.txt ]]; then
  cmake -S "$src" -B "$old_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSIVAR_TESTS=OFF \
    -DTESSIVAR_COMMIT="$short" >/dev/null
fi
cmake --build "$old_build" -j "$jobs" --target tessivar-cli >/dev/null
old=$old_build/tessivar-cli

if [[ -z $new ]]; then
  if [[ ! -f build/native/CMakeCache.txt ]]; then
    cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build build/native -j "$jobs" --target tessivar-cli >/dev/null
  new=$root/build/native/tessivar-cli
fi
echo "old: $old ($short)"
echo "new: $new"

exec python3 - "$old" "$new" "$out" "$root/tests/golden" "$keep" $seeds <<'PY'
import os, random, re, shutil, subprocess, sys

old_cli, new_cli, out, golden, keep = sys.argv[1:6]
seeds = sys.argv[6:]
keep = keep == "1"

TDX_FIELDS = ["setcode", "code", "indate", "intime", "inprice", "income", "now", "rise", "volume"]
DZH_FIELDS = ["p", "t", "label"]
NAMES = ["自选股", "短线观察", "白马股", "北交所精选", "空池", "导出，\"引号\"", "A&B <C>", ""]
VALUES = ["10.52", "-0.35", "20240412", "0935", "1256300", "", "3.80 &amp; 4", "&quot;x&quot;", "a&lt;b&gt;c",
          "浦发银行", "1,5", "&#x4E2D;", "0"]
MASK = re.compile(rb"\d{4}-\d\d-\d\d[T ]\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)?")


def gbk(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace('"', "&quot;").encode("gbk")


class Corpus:
    """One seed's files and the script run over them."""

    def __init__(self, seed):
        self.r = random.Random(seed)
        self.files = {}
        self.pools = {}  # file -> list of (id, path)
        self.runs = []
        self.awkward = True  # this pool's entries may lack a key or spell one oddly (export refuses those)

    def size(self):
        x = self.r.random()
        if x < 0.15:
            return 0
        if x < 0.55:
            return self.r.randint(1, 12)
        if x < 0.85:
            return self.r.randint(13, 300)
        return self.r.randint(300, 2000)

    def universe(self, n):
        # A key range a little wider than the pool, so that pools overlap and hold duplicates.
        return max(3, n + n // 2)

    def attrs(self, pairs):
        r = self.r
        parts = []
        for name, value in pairs:
            x = r.random()
            if x < 0.01 and " " not in value and '"' not in value and value:
                parts.append(f"{name}={value}")  # unquoted
            elif x < 0.015:
                parts.append(name)  # no value: reads as "1"
            else:
                parts.append(f'{name}="{value}"')
        if r.random() < 0.05:
            parts.append(f'extra="{r.choice(VALUES)}"')
        return (" " if r.random() < 0.95 else "  ").join(parts)

    def body(self):
        r = self.r
        x = r.random()
        if x < 0.02:
            return "说明"
        if x < 0.03:
            return "<![CDATA[ <不是元素> & ]]>"
        if x < 0.035:
            return "<child/>"
        return None

    def element(self, name, pairs):
        a = self.attrs(pairs)
        b = self.body()
        head = f"<{name} {a}" if a else f"<{name}"
        return head + "/>" if b is None else f"{head}>{b}</{name}>"

    def tdx_entry(self, u):
        r = self.r
        setcode = r.choice(["0", "1", "2"]) if not self.awkward or r.random() > 0.01 else r.choice(["", "'0'"])
        pairs = [("setcode", setcode), ("code", f"{r.randrange(u) * 7 % 1000000:06d}")]
        pairs += [(f, r.choice(VALUES)) for f in TDX_FIELDS[2:]]
        pairs = [p for p in pairs if (p[0] in ("setcode", "code") and not self.awkward) or r.random() > 0.05]
        if r.random() < 0.1:
            r.shuffle(pairs)
        name = "stk" if r.random() > 0.01 else r.choice(["item", "STK"])
        return self.element(name, pairs), pairs

    def dzh_entry(self, u):
        r = self.r
        market = r.choice(["SH", "SZ", "BJ", "sh"]) if not self.awkward or r.random() > 0.02 else ""
        pairs = [("p", r.choice(VALUES)), ("t", r.choice(VALUES)),
                 ("label", f"{market}{r.randrange(u) * 7 % 1000000:06d}")]
        pairs = [p for p in pairs if (p[0] == "label" and not self.awkward) or r.random() > 0.05]
        if r.random() < 0.1:
            r.shuffle(pairs)
        name = r.choice(["item"] * 8 + ["stk", "other"])
        return self.element(name, pairs), pairs

    def pool_file(self, name, layout):
        r = self.r
        nl = "\r\n" if r.random() < 0.7 else "\n"
        tab = "\t" if r.random() < 0.8 else ""
        pool_type = "8" if layout == "tdx" else "200"
        cells = []
        ids = []
        for j in range(r.randint(1, 5)):
            if r.random() < 0.2:
                cells.append(f'<cell id="{j}" type="{r.choice(["1", "2", "08", "100", " 8"])}" text="不是池"/>')
                continue
            pid = str(r.randint(1, 30)) if r.random() < 0.9 else ""
            ids.append((pid, len(cells) + 1))
            n = self.size()
            self.awkward = r.random() < 0.5
            u = self.universe(n)
            entries = []
            if layout == "tdx" and r.random() < 0.4:
                x = r.random()
                if x < 0.15:
                    entries.append(f'<head setcode="1" code="{(r.randrange(u) * 7) % 1000000:06d}"/>')
                elif x < 0.25:
                    entries.append('<STK setcode="0" code="000007"/>')
                else:
                    entries.append('<head ver="1" sort="0"/>')
            for _ in range(n):
                entry, _pairs = self.tdx_entry(u) if layout == "tdx" else self.dzh_entry(u)
                entries.append(entry)
                if r.random() < 0.01:
                    entries.append("<!-- 注释 -->")
            text = gbk(r.choice(NAMES)).decode("gbk")
            cell = f'<cell id="{pid}" type="{pool_type}" text="{text}"'
            if entries:
                inner = (nl + tab * 4).join(entries)
                cell += f">{nl}{tab * 4}{inner}{nl}{tab * 3}</cell>"
            else:
                cell += "/>" if r.random() < 0.5 else "></cell>"
            cells.append(cell)
        cells_text = (nl + tab * 3).join(cells)
        catalogue = f"<cells>{nl}{tab * 3}{cells_text}{nl}{tab * 2}</cells>"
        before = ['<setting ver="2"/>'] if r.random() < 0.5 else []
        if layout == "tdx":
            doc = (f"<root>{nl}{tab}<blocks>{nl}{tab * 2}" + "".join(b + nl + tab * 2 for b in before) + catalogue +
                   f"{nl}{tab}</blocks>{nl}</root>{nl}")
            base = f"@1/@1/@{len(before) + 1}"
        else:
            doc = (f"<dzh>{nl}{tab * 2}" + "".join(b + nl + tab * 2 for b in before) + catalogue + f"{nl}</dzh>{nl}")
            base = f"@1/@{len(before) + 1}"
        decl = r.choice(['<?xml version="1.0" encoding="gb2312"?>', '<?xml version="1.0" encoding="gb18030"?>'])
        lead = "<!-- 状态池 -->" + nl if r.random() < 0.2 else ""
        self.files[name] = (decl + nl + lead + doc).encode("gbk")
        self.pools[name] = [(pid, f"{base}/@{pos}") for pid, pos in ids]

    def code_lists(self):
        r = self.r
        forms = [lambda m, c: f"{m}{c}", lambda m, c: f"{c}.{m}", lambda m, c: f"{m.lower()}{c}",
                 lambda m, c: c, lambda m, c: f"{'1' if m == 'SH' else '0' if m == 'SZ' else '2'}{c}"]
        codes = [(r.choice(["SH", "SZ", "BJ"]), f"{r.randrange(3000) * 7 % 1000000:06d}")
                 for _ in range(r.randint(0, 40))]
        seps = [" ", ",", "\t", "\n", "\r\n"]
        txt = "".join(r.choice(forms)(m, c) + r.choice(seps) for m, c in codes)
        if r.random() < 0.1:
            txt += "1.600519\n"  # a form no reader takes
        self.files["list.txt"] = txt.encode("gbk")
        rows = "".join(f"{c},{r.choice(['浦发银行', '平安银行', ''])},{ {'SH': '上海', 'SZ': '深圳', 'BJ': '北京'}[m]}\r\n"
                       for m, c in codes)
        self.files["list.csv"] = ("代码,名称,市场\r\n" + rows).encode("gbk")
        digit = {"SH": "1", "SZ": "0", "BJ": "2"}
        self.files["list.blk"] = "".join(f"\r\n{digit[m]}{c}" for m, c in codes).encode()

    def pool_arg(self, f):
        r = self.r
        pools = self.pools[f]
        if not pools or r.random() < 0.03:
            return "id:99"
        pid, path = r.choice(pools)
        return path if r.random() < 0.3 else f"id:{pid}"

    def build(self):
        r = self.r
        for layout in ("tdx", "dzh"):
            for side in ("a", "b"):
                self.pool_file(f"{layout}-{side}.xml", layout)
        self.code_lists()
        run = self.runs.append
        for layout in ("tdx", "dzh"):
            for f in (f"{layout}-a.xml", f"{layout}-b.xml"):
                run(["pools", "--format", layout, f])
                run(["pools", "--format", layout, f, "--json"])
                for _pid, path in self.pools[f]:
                    run(["count", "--format", layout, f, path])
                    run(["stocks", "--format", layout, f, path] + (["--json"] if r.random() < 0.5 else []))
            other = "dzh" if layout == "tdx" else "tdx"
            run(["pools", "--format", other, f"{layout}-a.xml"])
        targets = []
        for _ in range(r.randint(4, 8)):
            layout = r.choice(["tdx", "dzh"])
            target = f"{layout}-{r.choice('ab')}.xml"
            targets.append(target)
            mode = r.choice(["overwrite", "append", "intersect"])
            if r.random() < 0.75:
                source = f"{layout}-{r.choice('ab')}.xml"
                how = ["transfer", "--format", layout, "--mode", mode, source, self.pool_arg(source)]
            else:
                market = ["--market", r.choice(["sh", "sz", "bj"])] if r.random() < 0.5 else []
                how = ["import", "--format", layout, "--mode", mode] + market + [r.choice(["list.txt", "list.csv", "list.blk"])]
            tpool = self.pool_arg(target)
            run([how[0], "--dry-run"] + how[1:] + [target, tpool])
            run([how[0], "--dry-run", "--json"] + how[1:] + [target, tpool])
            run(how + [target, tpool])
            run(["stocks", "--format", layout, target, tpool, "--json"])
        for _ in range(r.randint(2, 5)):
            layout = r.choice(["tdx", "dzh"])
            f = f"{layout}-{r.choice('ab')}.xml"
            run(["export", "--format", layout, f, self.pool_arg(f), f"out-{r.randint(1, 3)}.{r.choice(['txt', 'csv', 'blk'])}"])
        for f in ("tdx-a.xml", "dzh-b.xml"):
            run(["history", f])
            run(["history", f, "--json"])
        if r.random() < 0.5:
            run(["undo", "tdx-a.xml"])
        f = r.choice(targets)
        run(["restore", "--dry-run", f, "1"])
        run(["restore", "--dry-run", "--json", f, "1"])
        if r.random() < 0.5:
            run(["restore", f, "1"])
        run(["history", f])


def golden_corpus():
    c = Corpus(0)
    inputs = os.path.join(golden, "inputs")
    for name in sorted(os.listdir(inputs)):
        with open(os.path.join(inputs, name), "rb") as fh:
            c.files[name] = fh.read()
    with open(os.path.join(golden, "cases.txt"), encoding="utf-8") as fh:
        for line in fh:
            line = line.strip()
            if line and not line.startswith("#") and not line.startswith("["):
                c.runs.append(line.split())
    return c


def snapshot(folder):
    files = {}
    for base, dirs, names in os.walk(folder):
        dirs[:] = [d for d in dirs if d != ".tessivar-history"]
        for n in names:
            if n == ".tessivar.lock":
                continue
            p = os.path.join(base, n)
            with open(p, "rb") as fh:
                files[os.path.relpath(p, folder)] = fh.read()
    return files


def first_difference(a, b):
    at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
    line = a.count(b"\n", 0, at) + 1
    start = a.rfind(b"\n", 0, at) + 1
    show = lambda s: s[start:s.find(b"\n", start) + 1 or len(s)][:300]
    return f"byte {at}, line {line}\n    old: {show(a)!r}\n    new: {show(b)!r}"


def run_seed(seed):
    corpus = golden_corpus() if seed == "golden" else Corpus(int(seed))
    if seed != "golden":
        corpus.build()
    base = os.path.join(out, f"seed-{seed}")
    shutil.rmtree(base, ignore_errors=True)
    sides = {"old": old_cli, "new": new_cli}
    for side in sides:
        os.makedirs(os.path.join(base, side))
        for name, data in corpus.files.items():
            with open(os.path.join(base, side, name), "wb") as fh:
                fh.write(data)
    with open(os.path.join(base, "runs.txt"), "w", encoding="utf-8") as fh:
        fh.writelines(" ".join(a) + "\n" for a in corpus.runs)
    refused = {}
    for k, args in enumerate(corpus.runs, 1):
        got = {}
        for side, cli in sides.items():
            p = subprocess.run([cli] + args, cwd=os.path.join(base, side), stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            got[side] = (p.returncode, MASK.sub(b"<time>", p.stdout), snapshot(os.path.join(base, side)))
        (so, oo, fo), (sn, on, fn) = got["old"], got["new"]
        if so != 0:
            refused[args[0]] = refused.get(args[0], 0) + 1
        fault = None
        if so != sn:
            fault = f"exit status {so} (old) and {sn} (new)"
        elif oo != on:
            fault = "standard output, " + first_difference(oo, on)
        else:
            for name in sorted(set(fo) | set(fn)):
                if name not in fo or name not in fn:
                    fault = f"{name} written only by the {'new' if name in fn else 'old'} one"
                elif fo[name] != fn[name]:
                    fault = f"{name}, " + first_difference(fo[name], fn[name])
                if fault:
                    break
        if fault:
            print(f"seed {seed}: run {k} differs: tessivar-cli {' '.join(args)}\n  {fault}\n"
                  f"  both folders: {base}/old and {base}/new (runs.txt lists the runs)")
            return False
    # How many ended in a refusal, so that a corpus that only tests refusals shows.
    tally = ", ".join(f"{c} {n}" for c, n in sorted(refused.items())) or "none"
    print(f"seed {seed}: {len(corpus.runs)} runs agree; refused by both: {tally}")
    if not keep:
        shutil.rmtree(base)
    return True


for s in seeds:
    if not run_seed(s):
        sys.exit(1)
print(f"all {len(seeds)} seeds agree")
PY
