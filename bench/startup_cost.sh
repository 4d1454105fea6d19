#!/usr/bin/env bash
# The fixed cost of a run, in milliseconds of CPU: "glyphgrid --version" and a 16 px packed
# sheet (DejaVu Sans, characters 32-255, smooth, page sized to fit, text descriptor with
# kerning), beside /bin/true for the cost of starting any process on this machine.
# With perf, the figure is perf stat's task-clock (the mean of RUNS runs); without it, the
# user + system time of the process as wait4 gives it (the mean of RUNS runs). The machine is
# shared and noisy: the commands take turns, ROUNDS times, and the median of the rounds is
# printed. Several executables (an earlier build, say) are measured in the same rotation.
#
# Usage: bench/startup_cost.sh [glyphgrid ...]   (default build/glyphgrid; RUNS=50 ROUNDS=5)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-50}
rounds=${ROUNDS:-5}
[ $# -gt 0 ] || set -- build/glyphgrid
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
for tool in "$@"; do
    [ -x "$tool" ] || { echo "$tool: not an executable (build glyphgrid first)" >&2; exit 2; }
done
[ -r "$font" ] || { echo "$font: not found (fonts-dejavu-core)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
have_perf=0
if command -v perf >/dev/null && perf stat -x, -e task-clock true >/dev/null 2>&1; then
    have_perf=1
fi

# Milliseconds of CPU of one command, the mean of $runs runs.
cpu_ms() {
    if [ "$have_perf" = 1 ]; then
        # perf's CSV line: value,unit,event,... with the task-clock in milliseconds.
        perf stat -x, -e task-clock -r "$runs" -- "$@" 2>&1 >/dev/null | awk -F, '
            $3 ~ /^task-clock/ { print $1; found = 1 } END { if (!found) exit 1 }'
    else
        python3 - "$runs" "$@" <<'PY'
import os, sys
runs, command = int(sys.argv[1]), sys.argv[2:]
total = 0.0
for _ in range(runs):
    null = [(os.POSIX_SPAWN_OPEN, fd, os.devnull, os.O_WRONLY, 0) for fd in (1, 2)]
    pid = os.posix_spawn(command[0], command, os.environ, file_actions=null)
    _, _, usage = os.wait4(pid, 0)
    total += usage.ru_utime + usage.ru_stime
print(f"{total / runs * 1000:.3f}")
PY
    fi
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Each measured command: a label and its arguments, one per line of a file of its own.
n=0
add() {
    n=$((n + 1))
    printf '%s\n' "$@" > "$work/command.$n"
}
add "process start (/bin/true)" /bin/true
for tool in "$@"; do
    tool=$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")
    add "$tool --version" "$tool" --version
    # The run's output folder is its own, so that no run finds the files of another.
    add "$tool 16 px packed sheet" "$tool" -o "$work/out.$n" -f "$font" -s 16 \
        --set LAYOUT=PACK --set RENDER=SMOOTH --set 'SHEET SIZE=AUTO' --set BMFONT=TEXT \
        --set CHARS=32-255
done

# Unset DISPLAY: a headless run is measured, whatever the shell this is started from has.
export -n DISPLAY WAYLAND_DISPLAY 2>/dev/null || true
unset DISPLAY WAYLAND_DISPLAY
for ((r = 0; r < rounds; r++)); do
    for ((i = 1; i <= n; i++)); do
        mapfile -t command < "$work/command.$i"
        cpu_ms "${command[@]:1}" >> "$work/figures.$i"
    done
done
echo "CPU per run, median of $rounds rounds of $runs runs ($([ "$have_perf" = 1 ] && echo "perf task-clock" || echo "wait4 user + system")):"
for ((i = 1; i <= n; i++)); do
    label=$(head -n 1 "$work/command.$i")
    printf '%8.2f ms  %s\n' "$(median < "$work/figures.$i")" "$label"
done
