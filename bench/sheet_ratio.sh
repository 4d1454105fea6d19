#!/usr/bin/env bash
# Times whole glyphgrid runs against bench/baseline_sheets (a minimal single-threaded program
# doing the essential work of the same sheets) on Debian's DejaVu and Liberation fonts, one
# size per run, and prints the wall time per sheet of both and their ratio. The two commands
# alternate run by run and the medians are compared, so that the drift of a shared, noisy
# machine falls on both alike.
#
# Usage: bench/sheet_ratio.sh [build folder]   (SIZES="8 16" and RUNS=11 may be set)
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
    "${RUNS:-11}" "${SIZES:-8 16 32 64 128}" "${fonts[@]}" <<'PY'
import statistics, subprocess, sys, time

work, baseline, runs, sizes, fonts = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5:]

def timed(command, cwd):
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start

print(f"{'size':>6} {'sheets':>7} {'tool ms/sheet':>14} {'base ms/sheet':>14} {'ratio':>6}")
for size in map(int, sizes.split()):
    with open(f"{work}/tool/settings.ini", "w") as settings:
        settings.write(f"SIZE={size}\n")
    tool_command = [f"{work}/tool/glyphgrid"]
    base_command = [baseline, str(size), *fonts]
    timed(tool_command, work), timed(base_command, f"{work}/base")  # warm the caches
    tool, base = [], []
    for _ in range(runs):
        tool.append(timed(tool_command, work))
        base.append(timed(base_command, f"{work}/base"))
    t = statistics.median(tool) * 1000 / len(fonts)
    b = statistics.median(base) * 1000 / len(fonts)
    print(f"{size:>6} {len(fonts):>7} {t:>14.1f} {b:>14.1f} {t / b:>6.2f}", flush=True)
PY
