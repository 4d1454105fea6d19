#!/usr/bin/env bash
# Measures what a chain of fallback fonts costs a sheet (DejaVu Sans, LAYOUT=PACK, 32 px), and
# prints a table with each target and PASS or FAIL:
#
#   unused  the 95 printable ASCII characters, with a chain of two fallbacks (Noto Sans
#           Ethiopic, Noto Sans Thai) that DejaVu Sans never needs: at most 1.02 x the sheet
#           without the chain (the fallbacks are never opened)
#   used    the same plus 32 Ethiopic syllables drawn from the first fallback: the cost added
#           to the plain sheet at most 1.25 x what those 32 characters add to a sheet of
#           Noto Sans Ethiopic itself (its sheet of 32 syllables less its sheet of one)
#
# The measure is the instruction count of the whole process under valgrind's callgrind, which
# repeats exactly on a shared machine; the median CPU time (user + sys) of RUNS runs is shown
# beside it for reference.
#
# Usage: bench/fallback_chain.sh [build folder]   (RUNS=5 may be set)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
[ -x "$build/glyphgrid" ] || { echo "build glyphgrid first" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "valgrind is missing" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

env -u DISPLAY -u WAYLAND_DISPLAY python3 - "$work" "$build/glyphgrid" "${RUNS:-5}" <<'PY'
import glob, os, re, shutil, statistics, subprocess, sys

work, tool, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
noto = "/usr/share/fonts/truetype/noto/"
ethiopic, thai = noto + "NotoSansEthiopic-Regular.ttf", noto + "NotoSansThai-Regular.ttf"
chain = [f"FALLBACK={ethiopic}", f"FALLBACK={thai}"]
ascii_, syllables = "0x20-0x7E", "0x1200-0x121F"


def config(name, font, lines):
    folder = os.path.join(work, name)
    os.makedirs(os.path.join(folder, "fonts"))
    shutil.copy(font, os.path.join(folder, "fonts", "Face.ttf"))
    with open(os.path.join(folder, "settings.ini"), "w") as f:
        f.write("SIZE=32\nLAYOUT=PACK\n" + "".join(line + "\n" for line in lines))
    return folder


def measure(folder):
    command = [tool, "--no-window", folder]
    cpu = []
    for _ in range(runs):
        pid = os.fork()
        if pid == 0:
            os.dup2(os.open(os.devnull, os.O_WRONLY), 1)
            os.execv(tool, command)
        _, status, usage = os.wait4(pid, 0)
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"{folder}: the run failed")
        cpu.append((usage.ru_utime + usage.ru_stime) * 1000)
    out = os.path.join(folder, "callgrind.out")
    subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"] + command,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        ir = int(re.search(r"^summary: (\d+)", f.read(), re.M).group(1))
    return ir, statistics.median(cpu)


configs = {
    "plain": config("plain", sans, [f"CHARS={ascii_}"]),
    "unused": config("unused", sans, [f"CHARS={ascii_}"] + chain),
    "used": config("used", sans, [f"CHARS={ascii_},{syllables}"] + chain),
    "own32": config("own32", ethiopic, [f"CHARS={syllables}"]),
    "own1": config("own1", ethiopic, ["CHARS=0x1200"]),
}
m = {name: measure(folder) for name, folder in configs.items()}
for name, (ir, cpu) in m.items():
    print(f"{name:8} {ir:>14,} instructions  {cpu:7.1f} ms CPU (median of {runs})")
unused = m["unused"][0] / m["plain"][0]
added = m["used"][0] - m["plain"][0]
own = m["own32"][0] - m["own1"][0]
rows = [("unused chain / plain", unused, 1.02), ("used: added / own sheet's added", added / own, 1.25)]
failed = False
for label, value, target in rows:
    ok = value <= target
    failed |= not ok
    print(f"{label:34} {value:6.3f}  target <= {target:4.2f}  {'PASS' if ok else 'FAIL'}")
sys.exit(1 if failed else 0)
PY
