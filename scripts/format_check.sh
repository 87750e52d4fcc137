#!/usr/bin/env bash
# Fails when a C++ file of the tree is not as .clang-format has it (`make format` mends that).
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z -- '*.cpp' '*.h' ':!:tests/fixtures/*' | xargs -0 clang-format --dry-run -Werror
echo "format: clean"
