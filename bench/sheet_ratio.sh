#!/usr/bin/env bash
# Times a whole glyphgrid run against bench/baseline_sheets (a minimal single-threaded program
# doing the essential work of the same sheets) in one hyperfine run per size, on Debian's
# DejaVu and Liberation fonts, and prints the wall time per sheet of both and their ratio.
#
# Usage: bench/sheet_ratio.sh [build folder]   (SIZES="8 16" and RUNS=5 may be set)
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

printf '%6s %8s %14s %14s %7s\n' size sheets "tool ms/sheet" "base ms/sheet" ratio
for size in ${SIZES:-8 16 32 64 128}; do
  echo "SIZE=$size" > "$work/tool/settings.ini"
  # The yardstick writes its PNGs into the working folder.
  (cd "$work/base" && env -u DISPLAY -u WAYLAND_DISPLAY hyperfine -N --style none --warmup 1 --runs "${RUNS:-5}" \
    --export-json "$work/times.json" \
    "$work/tool/glyphgrid" \
    "$build/bench/baseline_sheets $size ${fonts[*]}" >/dev/null 2>&1) || {
      echo "hyperfine failed for size $size" >&2; exit 1; }
  python3 - "$work/times.json" "$size" "${#fonts[@]}" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
size, sheets = int(sys.argv[2]), int(sys.argv[3])
tool, base = (r["mean"] * 1000 / sheets for r in results)
print(f"{size:6d} {sheets:8d} {tool:14.1f} {base:14.1f} {tool / base:7.2f}")
PY
done
