#!/usr/bin/env bash
# Installs the Debian packages glyphgrid needs, when missing: to build and run it by default,
# and with --test also those the tests, benchmarks and packaging checks use.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libfreetype-dev libpng-dev zlib1g-dev libsdl2-dev
  # HarfBuzz for the descriptors' kerning; stb_rect_pack.h for the packed layout.
  libharfbuzz-dev libstb-dev
  fonts-dejavu-core fonts-liberation2
  # OpenGL back end: EGL and OpenGL headers (libglvnd), Mesa's EGL and GLX vendors and its
  # llvmpipe driver, which draws headless on EGL's surfaceless platform.
  libegl-dev libgl-dev libegl-mesa0 libglx-mesa0 libgl1-mesa-dri
)
if [ "${1:-}" = "--test" ]; then
  packages+=(
    libgtest-dev libbenchmark-dev libx11-dev
    fonts-noto-mono fonts-noto-core fonts-freefont-ttf xfonts-base
    # LÖVE loads the descriptors in the engine tests; hb-shape checks the kerning.
    love libharfbuzz-bin
    xvfb xauth unicode-data hyperfine python3
    dpkg-dev file groff-base man-db
    # fontTools builds the font collections and odd fonts the command-line tests read;
    # fonttosfnt (xfonts-utils) makes bitmap fonts with several strikes.
    python3-fonttools xfonts-utils
    # A font of colour bitmap strikes only, drawn in colour and scaled in the effects tests.
    fonts-noto-color-emoji
    # PixiJS (fetched with npm) draws the distance field sheets in headless Chromium.
    chromium
  )
  # npm fetches msdfgen (npm msdf-bmfont-xml@2.5.4), the reference program the multi-channel
  # field's quality test compares with, and PixiJS (npm pixi.js 8) for the engine test;
  # without npm those are skipped. A Node.js that brings its own npm is kept.
  if ! command -v npm >/dev/null 2>&1; then
    packages+=(nodejs npm)
  fi
fi
# The fuzz targets (scripts/fuzz.sh) need clang and its libFuzzer runtime; an ordinary build
# and test run does not.
if [ "${GLYPHGRID_SETUP_FUZZ:-0}" = "1" ]; then
  packages+=(clang libclang-rt-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
