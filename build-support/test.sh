#!/usr/bin/env bash
# Builds everything and runs the whole test suite under Wine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/build-support/paths.sh"
bash "$root/build-support/build.sh"
run_dir=$(test_build_dir)
source "$root/build-support/wine-session.sh"
wine_session_start "$run_dir"
trap wine_session_stop EXIT
# A filter that selects no test is a mistake (a misspelt name, a test that
# was renamed), not a pass.
ctest --test-dir "$run_dir" --output-on-failure --no-tests=error -j "$(nproc)" "$@"
