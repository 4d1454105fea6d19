#!/usr/bin/env bash
# Wall and CPU time of parallel runs and of the fixed cost of a run, as ratios measured in one
# rotation (the machine is shared and noisy: the commands alternate run by run and medians are
# compared, so drift falls on all alike).
#   - 4 fonts x 6 sizes in an engine layout (PACK, text descriptor), -j 1 against -j 2, and
#     against two -j 1 runs of two fonts each started together: what two processes side by
#     side cost on this machine, which bounds what -j 2 can reach;
#   - one distance-field sheet of 1,000 characters (DejaVu Sans 32 px), -j 1 against -j 2;
#   - a distance-field batch whose last sheet is its largest, -j 1 against -j 2;
#   - the CPU time of "glyphgrid --version" and of a 16 px packed sheet (DejaVu Sans, 32-255,
#     text descriptor with kerning), and, when a second executable is given, the same for it
#     (an earlier build) as a ratio.
# CPU time is the user + system time of the process and its children (wait4).
#
# Usage: bench/parallel_runs.sh [build folder] [earlier glyphgrid]   (RUNS=5 may be set)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
earlier=${2:-}
[ -x "$build/glyphgrid" ] || { echo "build glyphgrid first (cmake --build $build)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
env -u DISPLAY -u WAYLAND_DISPLAY python3 - "$work" "$build/glyphgrid" "${RUNS:-5}" "$earlier" <<'PY'
import os, statistics, subprocess, sys, time

work, tool, runs, earlier = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
dejavu = "/usr/share/fonts/truetype/dejavu/"
liberation = "/usr/share/fonts/truetype/liberation2/"
fonts = [dejavu + "DejaVuSans.ttf", dejavu + "DejaVuSerif.ttf",
         liberation + "LiberationSans-Regular.ttf", liberation + "LiberationMono-Regular.ttf"]

def measure(command):
    """Wall seconds and CPU seconds (user + system, children included) of one run, or of
    several runs started together when command is a tuple of commands."""
    commands = command if isinstance(command, tuple) else (command,)
    start = time.perf_counter()
    # posix_spawn, not fork: a forked copy of this interpreter would add its own page faults
    # to the CPU time measured.
    null = [(os.POSIX_SPAWN_OPEN, fd, os.devnull, os.O_WRONLY, 0) for fd in (1, 2)]
    pids = [os.posix_spawn(c[0], c, os.environ, file_actions=null) for c in commands]
    cpu = 0.0
    for pid, c in zip(pids, commands):
        _, status, usage = os.wait4(pid, 0)
        if os.waitstatus_to_exitcode(status) not in (0, 1):
            sys.exit("failed: " + " ".join(c))
        cpu += usage.ru_utime + usage.ru_stime
    return time.perf_counter() - start, cpu

def rotate(named, count):
    """Runs each command in turn, count rounds; median wall and CPU time of each."""
    walls = {name: [] for name in named}
    cpus = {name: [] for name in named}
    for _ in range(count):
        for name, command in named.items():
            wall, cpu = measure(command)
            walls[name].append(wall)
            cpus[name].append(cpu)
    return ({n: statistics.median(v) for n, v in walls.items()},
            {n: statistics.median(v) for n, v in cpus.items()})

def compare(title, serial, parallel, count, halves=None):
    named = {"j1": serial, "j2": parallel}
    if halves:
        named["halves"] = halves
    walls, cpus = rotate(named, count)
    print(f"{title}: -j 1 {walls['j1']:.2f} s wall {cpus['j1']:.2f} s CPU; "
          f"-j 2 {walls['j2']:.2f} s wall {cpus['j2']:.2f} s CPU; "
          f"speed-up {walls['j1'] / walls['j2']:.2f}x, CPU {cpus['j2'] / cpus['j1']:.2f}x")
    if halves:
        # What any two processes side by side cost on this machine: the bound for -j 2.
        print(f"  two -j 1 runs of half the work side by side: {walls['halves']:.2f} s wall "
              f"{cpus['halves']:.2f} s CPU; speed-up {walls['j1'] / walls['halves']:.2f}x, "
              f"CPU {cpus['halves'] / cpus['j1']:.2f}x")

sizes = [12, 16, 20, 24, 32, 48]
def batch(out, some):
    command = [tool, "-o", work + "/" + out, "--set", "LAYOUT=PACK", "--set", "BMFONT=TEXT"]
    for font in some:
        command += ["-f", font]
    for size in sizes:
        command += ["-s", str(size)]
    return command + ["-j", "1"]
compare("4 fonts x 6 sizes, PACK", batch("batch", fonts),
        batch("batch", fonts)[:-1] + ["2"], runs,
        (batch("first", fonts[:2]), batch("second", fonts[2:])))

field = [tool, "-o", work + "/field", "-f", dejavu + "DejaVuSans.ttf", "-s", "32",
         "--set", "LAYOUT=PACK", "--set", "RENDER=SDF", "--set", "BMFONT=TEXT",
         "--set", "SHEET WIDTH=4096", "--set", "SHEET HEIGHT=4096",
         "--set", "CHARS=32-126,0xA0-0x17F,0x370-0x3FF,0x400-0x4FF,0x1E00-0x1EFF"]
compare("1,000-character SDF sheet", field + ["-j", "1"], field + ["-j", "2"],
        max(1, runs // 2))

# A batch whose last sheet is its largest: the last sheets are handed out largest first, so
# that one worker is not left drawing it alone.
tail = [tool, "-o", work + "/tail", "-f", dejavu + "DejaVuSans.ttf", "-f", dejavu + "DejaVuSerif.ttf",
        "--set", "LAYOUT=PACK", "--set", "RENDER=SDF", "--set", "BMFONT=TEXT"]
for size in (12, 16, 20, 24, 64):
    tail += ["-s", str(size)]
compare("2 fonts x 5 sizes (12-64), SDF, largest last", tail + ["-j", "1"], tail + ["-j", "2"],
        max(1, runs // 3))

def fixed(executable):
    packed = [executable, "-o", work + "/fixed", "-f", dejavu + "DejaVuSans.ttf", "-s", "16",
              "--set", "LAYOUT=PACK", "--set", "BMFONT=TEXT", "--set", "CHARS=32-255"]
    return {"version": [executable, "--version"], "packed": packed}

named = {("now", k): v for k, v in fixed(tool).items()}
if earlier:
    named.update({("earlier", k): v for k, v in fixed(earlier).items()})
# /bin/true gives the cost of starting any process on this machine, for scale.
named[("true", "true")] = ["/bin/true"]
_, cpus = rotate(named, runs * 10)
print(f"process start (/bin/true): {cpus[('true', 'true')] * 1000:.2f} ms CPU")
for what in ("version", "packed"):
    line = f"{what}: {cpus[('now', what)] * 1000:.2f} ms CPU"
    if earlier:
        before = cpus[("earlier", what)]
        line += f" (earlier build {before * 1000:.2f} ms; ratio {cpus[('now', what)] / before:.2f})"
    print(line)
PY
