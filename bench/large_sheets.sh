#!/usr/bin/env bash
# Peak memory of a large sheet, and the time of the default one.
#
#   big      one 8192 x 8192 grid sheet of DejaVu Sans (SIZE, default 100 px) on each back end,
#            headless and in a window on an Xvfb screen of 1280 x 800: peak resident memory
#            (GNU time's "Maximum resident set size") against the targets, one image being
#            8192 x 8192 x 4 bytes = 256 MB: headless at most 2 images + 64 MB, with a window
#            at most 3 images + 64 MB
#   default  the default 1024 x 512 sheet of DejaVu Sans at 16 px, headless, timed with
#            hyperfine against another build of the tool when one is given (the two alternate
#            in one hyperfine run, so the drift of a shared machine falls on both alike)
#
# Usage: bench/large_sheets.sh [build folder] [another glyphgrid executable to compare with]
#        (SIZE=100, BACKENDS="d3d9 d3d7 gl", RUNS=30 may be set)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
other=${2:-}
[ -x "$build/glyphgrid" ] || { echo "build glyphgrid first (cmake --build $build --target glyphgrid)" >&2; exit 2; }
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
for tool in /usr/bin/time Xvfb hyperfine; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done

work=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/big/fonts" "$work/default/fonts"
cp "$font" "$work/big/fonts/"
cp "$font" "$work/default/fonts/"
printf 'SIZE=%s\nSHEET WIDTH=8192\nSHEET HEIGHT=8192\n' "${SIZE:-100}" >"$work/big/settings.ini"
printf 'SIZE=16\n' >"$work/default/settings.ini"

# Xvfb picks a free display and writes its number on the given descriptor.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 2; }
display=":$(head -n 1 "$work/display")"

mb=$((1024 * 1024))
image=$((8192 * 8192 * 4))
failed=0
printf '%-8s %-10s %14s %14s %s\n' "backend" "window" "max RSS MB" "limit MB" "result"
for backend in ${BACKENDS:-d3d9 d3d7 gl}; do
  for mode in headless window; do
    if [ "$mode" = headless ]; then
      envs=(-u DISPLAY -u WAYLAND_DISPLAY)
      limit=$((2 * image + 64 * mb))
    else
      envs=(-u WAYLAND_DISPLAY DISPLAY="$display")
      limit=$((3 * image + 64 * mb))
    fi
    env "${envs[@]}" GLYPHGRID_BACKEND="$backend" /usr/bin/time -v "$build/glyphgrid" "$work/big" \
      >/dev/null 2>"$work/time.log" || { cat "$work/time.log" >&2; exit 1; }
    kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.log")
    rss=$((kb * 1024))
    result=PASS
    [ "$rss" -le "$limit" ] || { result=FAIL; failed=$((failed + 1)); }
    printf '%-8s %-10s %14d %14d %s\n' "$backend" "$mode" $((rss / mb)) $((limit / mb)) "$result"
  done
done

echo
echo "default sheet (1024 x 512, DejaVu Sans 16 px), headless:"
commands=("$build/glyphgrid $work/default")
[ -n "$other" ] && commands+=("$other $work/default")
env -u DISPLAY -u WAYLAND_DISPLAY hyperfine -N --warmup 3 --runs "${RUNS:-30}" "${commands[@]}"

[ "$failed" = 0 ] && echo "all memory targets met" || echo "$failed memory targets missed"
exit $((failed != 0))
