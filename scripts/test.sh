#!/usr/bin/env bash
# Sets up the machine, builds glyphgrid (Release) and runs every test. With --asan it also
# builds and runs the tests under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --test
cmake --preset release >/dev/null
cmake --build --preset release
ctest --preset release -j2

if [ "${1:-}" = "--asan" ]; then
  cmake --preset asan >/dev/null
  cmake --build --preset asan
  ctest --preset asan -j2
fi
