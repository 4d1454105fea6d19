#!/usr/bin/env bash
# Sets up the machine, builds glyphgrid (Release) and runs it on the sample folder
# examples/run: the executable, examples/settings.ini and a few of Debian's fonts side by side.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target glyphgrid

run=examples/run
rm -rf "$run"
mkdir -p "$run/fonts"
cp build/glyphgrid examples/settings.ini "$run/"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
   /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf \
   /usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf "$run/fonts/"

status=0
"$run/glyphgrid" || status=$?
echo
echo "Exit status $status. Outputs are in $(pwd)/$run/output_<size>/:"
ls "$run"/output_*/ 2>/dev/null || true
exit $status
