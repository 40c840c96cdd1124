#!/usr/bin/env bash
# The 7z reader beside 7-Zip itself, on one archive in one run:
#     bash panel/core/archive/seven_zip_bench.sh [BUILD_DIR]
# Makes 5,000 files of about 50 MB in all (seeded pseudo-text in 50
# folders), packs them with Debian's 7zz into a solid LZMA2 archive and into
# one that is not solid (a block per file), then unpacks each three times
# with `7zz x` (native) and three times with the panel's reader
# (seven_zip_bench.exe under Wine) and prints the best of each, for both.
# Starts the build tree's Wine session (like demo.sh): run it while no test
# suite uses that build tree.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
source "$root/build-support/paths.sh"
build=${1:-$(test_build_dir)}
work="$build/bench/seven_zip"
rm -rf "$work"
mkdir -p "$work"

python3 - "$work/tree" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(43)
words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 10))) for _ in range(4000)]
total = 0
for i in range(5000):
    folder = os.path.join(root, "dir%02d" % (i % 50))
    os.makedirs(folder, exist_ok=True)
    size = rng.randint(2000, 18000)
    text = []
    n = 0
    while n < size:
        w = rng.choice(words)
        text.append(w)
        n += len(w) + 1
    data = (" ".join(text)).encode()[:size]
    with open(os.path.join(folder, "file%04d.txt" % i), "wb") as f:
        f.write(data)
    total += len(data)
print("tree: 5000 files, %.1f MB" % (total / 1048576))
open(os.path.join(os.path.dirname(root), "megabytes"), "w").write("%.3f" % (total / 1048576))
PY
( cd "$work/tree" && 7zz a -t7z -m0=lzma2 -mx=5 -ms=on -bd -bso0 "$work/solid.7z" . )
( cd "$work/tree" && 7zz a -t7z -m0=lzma2 -mx=5 -ms=off -bd -bso0 "$work/nonsolid.7z" . )
mb=$(cat "$work/megabytes")

source "$root/build-support/wine-session.sh"
wine_session_start "$build"
trap wine_session_stop EXIT
to_win() { echo "Z:${1//\//\\}"; }

summary=()
for kind in solid nonsolid; do
  archive="$work/$kind.7z"
  echo "== $kind: $(du -m "$archive" | cut -f1) MB archive ($(7zz --help | head -2 | tail -1 | cut -c1-30))"
  best=""
  for run in 1 2 3; do
    rm -rf "$work/out7zz"
    start=$(date +%s.%N)
    7zz x -y -bd -bso0 -o"$work/out7zz" "$archive"
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    echo "7zz x run $run: $(printf %.3f "$t") s"
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  rm -rf "$work/out7zz" "$work/outours"
  ours=$("$WINE_LOADER" "$build/bench/seven_zip_bench.exe" "$(to_win "$archive")" "$(to_win "$work/outours")" 3 </dev/null | tr -d '\r')
  echo "$ours"
  rm -rf "$work/outours"
  ours_s=$(echo "$ours" | sed -n 's/.*best \([0-9.]*\) s.*/\1/p')
  summary+=("$(printf '%-9s 7zz x %.3f s (%.1f MB/s), panel reader %.3f s (%.1f MB/s, under Wine), ratio %.2f' \
    "$kind:" "$best" "$(echo "$mb / $best" | bc -l)" "$ours_s" "$(echo "$mb / $ours_s" | bc -l)" "$(echo "$best / $ours_s" | bc -l)")")
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo "ratio = reader speed / 7zz speed"
printf '%s\n' "${summary[@]}"
rm -rf "$work/tree"
