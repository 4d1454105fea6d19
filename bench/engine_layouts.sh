#!/usr/bin/env bash
# Measures the engine layouts (LAYOUT=PACK and FIT) against today's grid sheet, one font
# (DejaVu Sans) and one size per run, and prints a table with each target and PASS or FAIL:
#
#   pack  LAYOUT=PACK, SHEET SIZE=AUTO up to 1024 x 1024, the codes 32 to 255, text .fnt:
#         CPU time (user + sys) of the whole process at most the target for its size
#   grid  the grid sheet without new keys at the same sizes, for comparison (no target)
#   1000  FIT and PACK of the Latin, Greek and Cyrillic blocks at 32 px on pages of the grid
#         sheet's size (1024 x 512): CPU time per page at most twice the grid sheet's
#   every run: peak resident memory under 2 x one page's bytes (width x height x 4) + 32 MB
#
# CPU time and peak memory are the child's own (wait4), so other work on a shared machine
# weighs less on them than on wall time; the configurations still alternate run by run and
# medians are compared. With CALLGRIND=1 (default) each configuration is also run once under
# valgrind's callgrind, and its instruction count, which repeats exactly, gives the same
# ratios without noise.
#
# Usage: bench/engine_layouts.sh [build folder]
#        (RUNS=11, SIZES="16 32 64 128", CALLGRIND=0, KEEP=1 to keep the work folder may be set)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
[ -x "$build/glyphgrid" ] || { echo "build glyphgrid first (cmake --build $build --target glyphgrid)" >&2; exit 2; }
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
[ -r "$font" ] || { echo "$font is missing (fonts-dejavu-core)" >&2; exit 2; }
if [ "${CALLGRIND:-1}" = 1 ] && ! command -v valgrind >/dev/null; then
  echo "valgrind is missing: CALLGRIND=0 leaves the instruction counts out" >&2; exit 2
fi

work=$(mktemp -d)
if [ "${KEEP:-0}" = 1 ]; then echo "work folder: $work"; else trap 'rm -rf "$work"' EXIT; fi

# Without a display, as in a batch job.
env -u DISPLAY -u WAYLAND_DISPLAY python3 - "$work" "$build/glyphgrid" "$font" \
    "${RUNS:-11}" "${SIZES:-16 32 64 128}" "${CALLGRIND:-1}" <<'PY'
import glob, os, re, shutil, statistics, subprocess, sys

work, tool, font, runs, sizes, callgrind = sys.argv[1:7]
runs, sizes, callgrind = int(runs), [int(s) for s in sizes.split()], callgrind == "1"
pack_targets_ms = {16: 22, 32: 41, 64: 60, 128: 178}
MB = 1024 * 1024
WIDE = "0x20-0x24F,0x370-0x3FF,0x400-0x4FF"


class Config:
    def __init__(self, name, size, lines):
        self.name, self.size = name, size
        self.folder = os.path.join(work, name)
        os.makedirs(os.path.join(self.folder, "fonts"))
        shutil.copy(font, os.path.join(self.folder, "fonts"))
        with open(os.path.join(self.folder, "settings.ini"), "w") as f:
            f.write(f"SIZE={size}\n" + "".join(line + "\n" for line in lines))
        self.cpu, self.rss, self.ir = [], [], None

    def command(self):
        return [tool, "--no-window", self.folder]

    def run(self, notices=None):
        # The child's own rusage: its CPU time and peak resident set, nothing of this script.
        # Its notices (characters the font lacks) are the same every run: kept from one.
        with open(os.path.join(work, "stderr"), "w+") as errors:
            child = subprocess.Popen(self.command(), stdout=subprocess.DEVNULL, stderr=errors)
            _, status, usage = os.wait4(child.pid, 0)
            errors.seek(0)
            text = errors.read()
        if status != 0:
            sys.exit(f"{self.name}: glyphgrid ended with status {status}:\n{text}")
        if notices is not None and text:
            notices.append(f"{self.name}: {text.strip()}")
        return usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024

    def outputs(self):
        """Pages written, their size and the characters the descriptor lists."""
        out = os.path.join(self.folder, f"output_{self.size}")
        pages = len(glob.glob(os.path.join(out, "*_White*.png")))
        with open(glob.glob(os.path.join(out, "*_White*.png"))[0], "rb") as png:
            header = png.read(24)
        width, height = int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")
        chars = None
        for fnt in glob.glob(os.path.join(out, "*.fnt")):
            # The descriptor's own count of pages, when there is one.
            with open(fnt, encoding="utf-8", errors="replace") as f:
                text = f.read()
            pages = int(re.search(r"^common .*\bpages=(\d+)", text, re.M).group(1))
            chars = int(re.search(r"^chars count=(\d+)", text, re.M).group(1))
        return pages, width, height, chars

    def count_instructions(self):
        log = os.path.join(work, f"{self.name}.callgrind")
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={log}",
                        *self.command()], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        with open(log) as f:
            self.ir = int(re.search(r"^summary: (\d+)", f.read(), re.M).group(1))


notices = []


def measure(configs):
    for config in configs:  # warm the caches
        config.run(notices)
    for _ in range(runs):  # alternate, so drift falls on every configuration alike
        for config in configs:
            cpu, rss = config.run()
            config.cpu.append(cpu)
            config.rss.append(rss)
    for config in configs:
        config.pages, config.width, config.height, config.chars = config.outputs()
        if callgrind:
            config.count_instructions()


engine = ["SHEET WIDTH=1024", "SHEET HEIGHT=1024"]
pack = {s: Config(f"pack_{s}", s, ["LAYOUT=PACK", "SHEET SIZE=AUTO", *engine])
        for s in sizes}
grid = {s: Config(f"grid_{s}", s, []) for s in sizes}
grid32 = Config("grid_32_beside_1000", 32, [])
wide = {k: Config(f"{k.lower()}_1000", 32, [f"LAYOUT={k}", f"CHARS={WIDE}"])
        for k in ("FIT", "PACK")}
for s in sizes:
    measure([pack[s], grid[s]])
measure([grid32, *wide.values()])

rows, failed = [], 0


def ms(seconds):
    return seconds * 1000


def row(what, config, target, verdict_cpu, ratio="", ir_ratio=""):
    global failed
    limit = 2 * config.width * config.height * 4 + 32 * MB
    peak = max(config.rss)
    ok = verdict_cpu in ("", "PASS") and peak < limit
    failed += not ok
    ir = f"{config.ir / 1e6:.1f}" if config.ir else "-"
    rows.append((what, f"{config.pages} x {config.width}x{config.height}",
                 str(config.chars or "-"), f"{ms(min(config.cpu)):.1f}",
                 f"{ms(statistics.median(config.cpu)):.1f}", target, ratio, ir, ir_ratio,
                 f"{peak / MB:.1f}", f"{limit / MB:.0f}", "PASS" if ok else "FAIL"))


for s in sizes:
    p, g = pack[s], grid[s]
    median = ms(statistics.median(p.cpu))
    target = pack_targets_ms.get(s)
    verdict = "" if target is None else ("PASS" if median <= target else "FAIL")
    ratio = f"{statistics.median(p.cpu) / statistics.median(g.cpu):.2f}"
    ir_ratio = f"{p.ir / g.ir:.2f}" if p.ir and g.ir else "-"
    row(f"PACK AUTO {s} px", p, f"<= {target} ms" if target else "-", verdict, ratio, ir_ratio)
    row(f"GRID {s} px", g, "-", "")
for kind, config in wide.items():
    per_page = statistics.median(config.cpu) / config.pages
    ratio = per_page / statistics.median(grid32.cpu)
    ir_ratio = f"{config.ir / config.pages / grid32.ir:.2f}" if config.ir and grid32.ir else "-"
    row(f"{kind} 1000 chars 32 px", config, "<= 2.00 x grid/page",
        "PASS" if ratio <= 2 else "FAIL", f"{ratio:.2f}", ir_ratio)

head = ("run", "pages", "chars", "min ms", "median ms", "target", "ratio", "Mi instr",
        "instr ratio", "max RSS MB", "RSS limit", "result")
widths = [max(len(r[i]) for r in [head, *rows]) for i in range(len(head))]
print(f"DejaVu Sans, CPU time (user + sys) per process over {runs} runs; ratio: against the "
      "grid sheet at the same size (per page for the 1000-character runs)")
for r in [head, *rows]:
    print("  ".join(c.ljust(w) if i == 0 else c.rjust(w) for i, (c, w) in enumerate(zip(r, widths))))
for notice in notices:
    print(notice)
print("all targets met" if failed == 0 else f"{failed} rows fail")
sys.exit(1 if failed else 0)
PY
