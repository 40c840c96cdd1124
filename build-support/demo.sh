#!/usr/bin/env bash
# Builds everything, then runs the main job. No deliverable has a runnable
# program yet: this builds the libraries and says so.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/build-support/paths.sh"
bash "$root/build-support/build.sh"
echo
echo "Built into $build32 (32-bit Windows)."
echo "No deliverable program exists yet: the mail-server core's base libraries are built and tested"
echo "(run build-support/test.sh); tolvane.exe, vantora.exe and the tools arrive with their own work."
