#!/usr/bin/env bash
# Checks the installation and the Debian package of a built tree (default build/): installs
# into a temporary prefix, checks the manual page renders without warnings, makes the .deb,
# installs it with apt-get, runs the installed tool on a sample folder and removes it again.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"

fail() { echo "package-test: $*" >&2; exit 1; }
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# A folder the installed tool is run on: one font, one size.
make_sample() {
  mkdir -p "$1/fonts"
  cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$1/fonts/Sans.ttf"
  printf 'SIZE=12\n' > "$1/settings.ini"
}

# cmake --install into a prefix of its own.
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/glyphgrid share/man/man1/glyphgrid.1 share/doc/glyphgrid/README.md \
         share/doc/glyphgrid/settings.ini; do
  [ -f "$prefix/$f" ] || fail "cmake --install did not install $f"
done
[ -x "$prefix/bin/glyphgrid" ] || fail "bin/glyphgrid is not executable"

man_page="$prefix/share/man/man1/glyphgrid.1"
warnings="$(groff -ww -z -man "$man_page" 2>&1)"
[ -z "$warnings" ] || fail "groff -ww warns about the manual page: $warnings"
warnings="$(MANWIDTH=80 man --warnings -l "$man_page" 2>&1 >/dev/null)"
[ -z "$warnings" ] || fail "man -l warns about the manual page: $warnings"
MANWIDTH=80 man -l "$man_page" | grep -q "EXIT STATUS" || fail "man -l does not render the page"

make_sample "$scratch/installed"
"$prefix/bin/glyphgrid" --no-window "$scratch/installed" >/dev/null
[ -f "$scratch/installed/output_12/Sans_White.png" ] || fail "the installed tool made no sheet"

# The Debian package.
rm -f "$build"/glyphgrid_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls "$PWD/$build"/glyphgrid_*.deb)"
depends="$(dpkg-deb -f "$deb" Depends)"
# HarfBuzz is opened only when a descriptor is kerned: it is named in the package by hand.
for lib in libc6 libfreetype6 libpng16-16 libharfbuzz0b; do
  grep -q "$lib" <<<"$depends" || fail "the package does not depend on $lib ($depends)"
done
listing="$(dpkg-deb -c "$deb")"
for f in ./usr/bin/glyphgrid ./usr/share/man/man1/glyphgrid.1 ./usr/share/doc/glyphgrid/README.md \
         ./usr/share/doc/glyphgrid/settings.ini; do
  grep -q " $f\$" <<<"$listing" || fail "the package does not hold $f"
done

DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$deb" >/dev/null
trap 'DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq glyphgrid >/dev/null; rm -rf "$scratch"' EXIT
make_sample "$scratch/packaged"
(cd "$scratch" && /usr/bin/glyphgrid --no-window packaged >/dev/null)
[ -f "$scratch/packaged/output_12/Sans_White.png" ] || fail "the packaged tool made no sheet"
# Installed in /usr/bin, with no fonts beside it, the tool works in the folder it is started in.
make_sample "$scratch/here"
(cd "$scratch/here" && /usr/bin/glyphgrid --no-window >/dev/null 2>"$scratch/here.err")
[ -f "$scratch/here/output_12/Sans_White.png" ] || fail "the packaged tool run in a font folder made no sheet"
grep -q "working in the current folder" "$scratch/here.err" || fail "no notice of the current folder"
/usr/bin/glyphgrid --version | grep -q "^glyphgrid " || fail "glyphgrid --version"
# A kerned descriptor: the installed tool finds HarfBuzz through the package's dependency.
(cd "$scratch" && /usr/bin/glyphgrid -e --set BMFONT=TEXT -s 16 -f packaged/fonts/Sans.ttf \
   -o kerned >/dev/null 2>"$scratch/kerned.err")
grep -q "^kerning " "$scratch"/kerned/*/*.fnt "$scratch"/kerned/*.fnt 2>/dev/null ||
  fail "the packaged tool wrote no kerning pairs ($(cat "$scratch/kerned.err"))"
[ "$(man -w glyphgrid)" = /usr/share/man/man1/glyphgrid.1 ] || fail "man glyphgrid does not find the page"
echo "package-test: install and package of $build are good ($(basename "$deb"); Depends: $depends)"
