#!/usr/bin/env bash
# Times whole glyphgrid runs with each sheet option against the same runs without it, on
# Debian's DejaVu and Liberation fonts, and prints the wall time per sheet and the ratio. The
# runs alternate (default, option, default, option...) and the medians are compared, so that
# the drift of a shared, noisy machine falls on both alike. Then times one run on a
# 4096 x 4096 sheet and reports its peak memory (GNU time).
#
# Usage: bench/sheet_options.sh [build folder]   (SIZES="16 32", RUNS=9, BIG_SIZE=128 may be set)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
[ -x "$build/glyphgrid" ] || { echo "build glyphgrid first (cmake --build $build)" >&2; exit 2; }

fonts=(/usr/share/fonts/truetype/dejavu/DejaVu{Sans,Sans-Bold,SansMono,SansMono-Bold,Serif,Serif-Bold}.ttf
       /usr/share/fonts/truetype/liberation2/Liberation{Sans,Serif,Mono}-{Regular,Bold,Italic,BoldItalic}.ttf)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for variant in default option; do
  mkdir -p "$work/$variant/fonts"
  cp "$build/glyphgrid" "$work/$variant/"
  cp "${fonts[@]}" "$work/$variant/fonts/"
done

# Without a display, as in a batch job: no window is opened.
env -u DISPLAY -u WAYLAND_DISPLAY python3 - "$work" "${RUNS:-9}" "${SIZES:-16 32}" \
    "${#fonts[@]}" <<'PY'
import statistics, subprocess, sys, time

work, runs, sizes, count = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
options = ["BMFONT=TEXT", "BMFONT=XML", "RENDER=THRESHOLD", "RENDER=MONO", "RENDER=SMOOTH",
           "CODEPAGE=1252", "BMFONT=TEXT\nRENDER=SMOOTH\nCODEPAGE=1252"]

def timed(folder):
    start = time.perf_counter()
    subprocess.run([f"{folder}/glyphgrid"], cwd="/", check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start

print(f"{'size':>5} {'option':<40} {'default ms/sheet':>16} {'option ms/sheet':>15} {'ratio':>6}")
for size in map(int, sizes.split()):
    for option in options:
        with open(f"{work}/default/settings.ini", "w") as f:
            f.write(f"SIZE={size}\n")
        with open(f"{work}/option/settings.ini", "w") as f:
            f.write(f"SIZE={size}\n{option}\n")
        timed(f"{work}/default"), timed(f"{work}/option")  # warm the caches
        base, opt = [], []
        for _ in range(runs):
            base.append(timed(f"{work}/default"))
            opt.append(timed(f"{work}/option"))
        b = statistics.median(base) * 1000 / count
        o = statistics.median(opt) * 1000 / count
        name = option.replace("\n", " + ")
        print(f"{size:>5} {name:<40} {b:>16.1f} {o:>15.1f} {o / b:>6.2f}", flush=True)
PY

# One font on a 4096 x 4096 sheet: wall time and peak resident memory.
rm -rf "$work/option/output_"* "$work/option/fonts"/*
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$work/option/fonts/"
printf 'SIZE=%s\nSHEET WIDTH=4096\nSHEET HEIGHT=4096\nBMFONT=TEXT\n' "${BIG_SIZE:-128}" \
  >"$work/option/settings.ini"
echo "4096 x 4096 sheet, DejaVuSans at size ${BIG_SIZE:-128}, BMFONT=TEXT:"
env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/time -v "$work/option/glyphgrid" 2>&1 >/dev/null |
  grep -E "Elapsed \(wall clock\)|Maximum resident set size"
