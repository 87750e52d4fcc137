#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy over every C++ source of the tree, using the compile
# commands of a configured build; fails on any finding.
#   scripts/tidy.sh [BUILD_FOLDER [JOBS]]      (default: build, all cores)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
jobs=${2:-$(nproc)}
[ -f "$build/compile_commands.json" ] || { echo "tidy: no $build/compile_commands.json; configure the build first" >&2; exit 1; }
# The moc files a build generates are not ours; the engine's headers are also seen through the
# build's engine-include links.
run-clang-tidy -quiet -p "$build" -j "$jobs" "^$here/(bench|engine|shell|tests|ui)/.*\.cpp\$" >"$build/tidy.log" 2>&1 || {
  grep -E -A3 '(warning|error):' "$build/tidy.log" | sed "s|$here/||" >&2 || cat "$build/tidy.log" >&2
  echo "tidy: findings above (whole output in $build/tidy.log)" >&2
  exit 1
}
echo "tidy: clean"
