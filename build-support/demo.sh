#!/usr/bin/env bash
# Builds everything, then runs the mail-server core windowless on the demo
# base directory the repository ships (demo/): it starts, reads TOLVANE.INI,
# loads the queue, writes its run marker and registry record, runs for a few
# seconds and is asked to stop the way an administrator would
# ("taskkill /pid <id>" without /f), then shows what it left behind.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/build-support/paths.sh"
bash "$root/build-support/build.sh"

bash "$root/build-support/demo-run.sh" "$(test_build_dir)"
