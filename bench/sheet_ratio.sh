#!/usr/bin/env bash
# Times whole glyphgrid runs against bench/baseline_sheets (a minimal single-threaded program
# doing the essential work of the same sheets) on Debian's DejaVu and Liberation fonts, one
# size per run, and prints the wall time per sheet of both and their ratio. The two commands
# alternate run by run and the medians are compared, so that the drift of a shared, noisy
# machine falls on both alike. The same runs with GLYPHGRID_BACKEND set to each of BACKENDS
# (default "d3d7 gl"; empty for none) give the other back ends' time per sheet beside the
# default (Direct3D 9) one, in the same rotation.
#
# Usage: bench/sheet_ratio.sh [build folder]   (SIZES="8 16", RUNS=11, BACKENDS="gl" may be set)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
[ -x "$build/glyphgrid" ] && [ -x "$build/bench/baseline_sheets" ] || {
  echo "build glyphgrid and baseline_sheets first (cmake --build $build)" >&2; exit 2; }

fonts=(/usr/share/fonts/truetype/dejavu/DejaVu{Sans,Sans-Bold,SansMono,SansMono-Bold,Serif,Serif-Bold}.ttf
       /usr/share/fonts/truetype/liberation2/Liberation{Sans,Serif,Mono}-{Regular,Bold,Italic,BoldItalic}.ttf)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tool/fonts" "$work/base"
cp "$build/glyphgrid" "$work/tool/"
cp "${fonts[@]}" "$work/tool/fonts/"

# Without a display, as in a batch job: no window is opened.
env -u DISPLAY -u WAYLAND_DISPLAY python3 - "$work" "$build/bench/baseline_sheets" \
    "${RUNS:-11}" "${SIZES:-8 16 32 64 128}" "${BACKENDS-d3d7 gl}" "${fonts[@]}" <<'PY'
import os, statistics, subprocess, sys, time

work, baseline, runs, sizes = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
backends, fonts = sys.argv[5].split(), sys.argv[6:]

def timed(command, cwd, backend=None):
    env = dict(os.environ)
    if backend:
        env["GLYPHGRID_BACKEND"] = backend
    start = time.perf_counter()
    # The chosen back end is named on stderr; only the time matters here.
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL if backend else None, env=env)
    return time.perf_counter() - start

header = f"{'size':>6} {'sheets':>7} {'tool ms/sheet':>14} {'base ms/sheet':>14} {'ratio':>6}"
print(header + "".join(f" {b + ' ms/sheet':>14}" for b in backends))
for size in map(int, sizes.split()):
    with open(f"{work}/tool/settings.ini", "w") as settings:
        settings.write(f"SIZE={size}\n")
    tool_command = [f"{work}/tool/glyphgrid"]
    base_command = [baseline, str(size), *fonts]
    timed(tool_command, work), timed(base_command, f"{work}/base")  # warm the caches
    for backend in backends:
        timed(tool_command, work, backend)
    tool, base, other = [], [], {b: [] for b in backends}
    for _ in range(runs):
        tool.append(timed(tool_command, work))
        base.append(timed(base_command, f"{work}/base"))
        for backend in backends:
            other[backend].append(timed(tool_command, work, backend))
    t = statistics.median(tool) * 1000 / len(fonts)
    b = statistics.median(base) * 1000 / len(fonts)
    extra = "".join(f" {statistics.median(other[k]) * 1000 / len(fonts):>14.1f}" for k in backends)
    print(f"{size:>6} {len(fonts):>7} {t:>14.1f} {b:>14.1f} {t / b:>6.2f}{extra}", flush=True)
PY
