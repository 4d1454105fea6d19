#!/usr/bin/env bash
# Measures what glyph effects cost: DejaVu Sans, the 95 characters 0x20 to 0x7E, LAYOUT=PACK at
# 32 px, once without effects and once with OUTLINE=2 and SHADOW=2,2,2, and prints the median
# CPU time (user + sys, the child's own through wait4) of each, their ratio, and PASS when
# the sheet with effects costs at most 3 times the plain one. With CALLGRIND=1 (default when
# valgrind is there) each is also run once under callgrind, whose instruction counts repeat
# exactly and give the same ratio without the noise of a shared machine.
#
# Usage: bench/glyph_effects.sh [build folder]   (RUNS=15, SIZE=32, CALLGRIND=0 may be set)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
[ -x "$build/glyphgrid" ] || { echo "build glyphgrid first (cmake --build $build --target glyphgrid)" >&2; exit 2; }
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
[ -r "$font" ] || { echo "$font is missing (fonts-dejavu-core)" >&2; exit 2; }
callgrind=${CALLGRIND:-1}
command -v valgrind >/dev/null || callgrind=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

env -u DISPLAY -u WAYLAND_DISPLAY python3 - "$work" "$build/glyphgrid" "$font" \
    "${RUNS:-15}" "${SIZE:-32}" "$callgrind" <<'PY'
import glob, os, re, shutil, statistics, subprocess, sys

work, tool, font, runs, size, callgrind = sys.argv[1:7]
runs, callgrind = int(runs), callgrind == "1"
common = [f"SIZE={size}", "LAYOUT=PACK", "RENDER=SMOOTH", "CHARS=0x20-0x7E"]
configs = {"plain": common, "effects": common + ["OUTLINE=2", "SHADOW=2,2,2"]}
folders = {}
for name, lines in configs.items():
    folder = os.path.join(work, name)
    os.makedirs(os.path.join(folder, "fonts"))
    shutil.copy(font, os.path.join(folder, "fonts"))
    with open(os.path.join(folder, "settings.ini"), "w") as f:
        f.write("".join(line + "\n" for line in lines))
    folders[name] = folder


def cpu(name):
    child = subprocess.Popen([tool, "--no-window", folders[name]], stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    err = child.stderr.read().decode()
    if status != 0 or err:
        sys.exit(f"{name}: status {status}: {err}")
    return usage.ru_utime + usage.ru_stime


times = {name: [] for name in configs}
for _ in range(runs):
    # Alternating, so that the machine's load weighs on both alike.
    for name in configs:
        times[name].append(cpu(name))
median = {name: statistics.median(t) * 1000 for name, t in times.items()}
ratio = median["effects"] / median["plain"]
print(f"plain   {median['plain']:7.1f} ms CPU (median of {runs})")
print(f"effects {median['effects']:7.1f} ms CPU (OUTLINE=2, SHADOW=2,2,2)")
print(f"ratio   {ratio:7.2f}  (target at most 3.00): {'PASS' if ratio <= 3 else 'FAIL'}")
if callgrind:
    counts = {}
    for name in configs:
        out = os.path.join(work, f"{name}.callgrind")
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", tool,
                        "--no-window", folders[name]], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        with open(out) as f:
            counts[name] = int(re.search(r"^summary: (\d+)", f.read(), re.M).group(1))
    r = counts["effects"] / counts["plain"]
    print(f"instructions: plain {counts['plain']:,}, effects {counts['effects']:,}, ratio "
          f"{r:.2f}: {'PASS' if r <= 3 else 'FAIL'}")
PY
