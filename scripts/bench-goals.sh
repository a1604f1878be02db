#!/usr/bin/env bash
# The transfer's goal figures, measured side by side in one run on whole processes: the three transfers
# with every check against pugixml loading and saving both files and against the I/O floor, the append's
# peak memory against the two files, export against stocks of the same pool, and the append of
# 1,000,000 stocks against that of 100,000. Every repetition runs every case once, in a rotated order,
# each on fresh copies of the files, so that the machine's noise falls on all of them alike.
#
#   scripts/bench-goals.sh [BUILD_DIR]     (a build with -DTESSIVAR_BENCH=ON; default build/native)
#   REPS=N (default 9), BIG=0 leaves out the 1,000,000-stock case, GOALS_DIR=folder for the files
#   (default build/goals; on a disk, as a user's files are: the floor's fsync counts), BEFORE=an older
#   tessivar-cli whose three transfers run in the same rounds, for a change's own figures.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/native}" && pwd)
work=${GOALS_DIR:-$root/build/goals}
reps=${REPS:-9}
big=${BIG:-1}

for prog in tessivar-cli bench/tessivar_io_floor bench/tessivar_pugixml_floor bench/tessivar_goal_files; do
    if [[ ! -x $build/$prog ]]; then
        echo "missing $build/$prog: build with -DTESSIVAR_BENCH=ON first" >&2
        exit 1
    fi
done
mkdir -p "$work"
sizes=(100000)
if [[ $big == 1 ]]; then
    sizes+=(1000000)
fi
for n in "${sizes[@]}"; do
    if [[ ! -f $work/target-$n.xml || ! -f $work/source-$n.xml ]]; then
        "$build/bench/tessivar_goal_files" "$work" "$n"
    fi
done

exec python3 - "$build" "$work" "$reps" "$big" "${BEFORE:-}" <<'PY'
import os, shutil, statistics, subprocess, sys, time

build, work, reps, big, before = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4] == "1", sys.argv[5]
cli = os.path.join(build, "tessivar-cli")
floor = os.path.join(build, "bench", "tessivar_io_floor")
pugi = os.path.join(build, "bench", "tessivar_pugixml_floor")
runs = os.path.join(work, "run")


def fresh(n):
    """A folder of its own with new copies of both files, on disk before the case starts."""
    shutil.rmtree(runs, ignore_errors=True)
    os.makedirs(runs)
    paths = []
    for name in ("source", "target"):
        path = os.path.join(runs, f"{name}.xml")
        shutil.copyfile(os.path.join(work, f"{name}-{n}.xml"), path)
        with open(path, "rb") as f:
            os.fsync(f.fileno())
        paths.append(path)
    return paths


def run(argv):
    """Wall time in seconds and peak RSS in KiB of one child process."""
    with open(os.devnull, "wb") as out, open(os.path.join(work, "stderr.txt"), "wb") as err:
        start = time.perf_counter()
        child = subprocess.Popen(argv, stdout=out, stderr=err)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - start
        child.returncode = 0
    if status != 0:
        sys.exit(f"failed ({status}): {' '.join(argv)}\n" + open(os.path.join(work, "stderr.txt")).read())
    return elapsed, usage.ru_maxrss


modes = {"overwrite": "覆盖", "append": "追加", "intersect": "交集"}
result_size = {}


def transfer(mode, n=100000, program=cli):
    def argv():
        s, t = fresh(n)
        return [program, "transfer", "--format", "tdx", "--mode", mode, s, "id:1", t, "id:1"]
    return argv


def floor_of(mode):
    def argv():
        s, t = fresh(100000)
        return [floor, s, t, str(result_size[mode])]
    return argv


def pugixml():
    s, t = fresh(100000)
    return [pugi, s, t]


def export():
    _, t = fresh(100000)
    return [cli, "export", "--format", "tdx", t, "id:1", os.path.join(runs, "out.txt")]


def stocks():
    _, t = fresh(100000)
    return [cli, "stocks", "--format", "tdx", t, "id:1"]


cases = {f"transfer {m}": transfer(m) for m in modes}
cases["pugixml load+save both"] = pugixml
cases.update({f"floor {m}": floor_of(m) for m in modes})
cases["export"] = export
cases["stocks"] = stocks
if big:
    cases["append 1,000,000"] = transfer("append", 1000000)
if before:
    cases.update({f"before: transfer {m}": transfer(m, program=before) for m in modes})
    if big:
        cases["before: append 1,000,000"] = transfer("append", 1000000, program=before)

# One warm-up of each case: the files in the page cache, each mode's result size for its floor.
for m in modes:
    run(transfer(m)())
    result_size[m] = os.path.getsize(os.path.join(runs, "target.xml"))
times = {name: [] for name in cases}
rss = {name: [] for name in cases}
for name, argv in cases.items():
    run(argv())
names = list(cases)
for r in range(reps):
    order = names[r % len(names):] + names[:r % len(names)]
    for name in order:
        t, m = run(cases[name]())
        times[name].append(t * 1000)
        rss[name].append(m)


def med(xs):
    return statistics.median(xs)


def per_rep(a, b):
    return [x / y for x, y in zip(times[a], times[b])]


files = sum(os.path.getsize(os.path.join(work, f"{k}-100000.xml")) for k in ("source", "target"))
print(f"{reps} repetitions, interleaved; two files of {files / 2**20:.1f} MiB together; load {os.getloadavg()[0]:.1f}")
print(f"{'case':26} {'median ms':>10} {'min':>8} {'max':>8} {'peak RSS MiB':>13}")
for name in names:
    xs = times[name]
    print(f"{name:26} {med(xs):10.1f} {min(xs):8.1f} {max(xs):8.1f} {max(rss[name]) / 1024:13.1f}")
print()
print(f"{'ratio (of medians; per repetition min-max)':44} {'goal':>6}")


def ratio(label, a, b, goal):
    rs = per_rep(a, b)
    print(f"{label:34} {med(times[a]) / med(times[b]):5.2f} ({min(rs):.2f}-{max(rs):.2f}) {goal:>6}")


for m, zh in modes.items():
    ratio(f"{zh} {m} / pugixml", f"transfer {m}", "pugixml load+save both", "0.8")
    ratio(f"{zh} {m} / I/O floor", f"transfer {m}", f"floor {m}", "2.5")
peak = max(rss["transfer append"]) * 1024
print(f"{'追加 peak RSS / two files':34} {peak / files:5.2f} ({peak / 2**20:.1f} MiB){'3':>9}")
ratio("export / stocks", "export", "stocks", "1.5")
if big:
    ratio("append 1,000,000 / 100,000", "append 1,000,000", "transfer append", "10.5")
if before:
    for m, zh in modes.items():
        ratio(f"{zh} {m} / before", f"transfer {m}", f"before: transfer {m}", "")
    if big:
        ratio("append 1,000,000 / before", "append 1,000,000", "before: append 1,000,000", "")
        ratio("before: 1,000,000 / 100,000", "before: append 1,000,000", "before: transfer append", "")
PY
