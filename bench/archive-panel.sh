#!/usr/bin/env bash
# How long a panel takes to open an archive of 100,000 entries, against "7z l" on the same archive,
# measured in the same run: one warm-up, then five rounds alternating the two sides, each a fresh
# process; the medians and their ratio (ours over 7z l) are printed, with the parts of our span.
#   flat 7z and flat zip: 100,000 one-byte files file<n>.txt in one folder, n pseudo-random (fixed seed);
#   nested 7z: 1,000 folders of 100 files each; all made by "7z a -mx1".
# Our side is the real main window offscreen (bench/panelbench.cpp, "archive" mode), timed from
# setPanelPath on the archive until panel 0 holds every row in its final order and has painted; the
# first load of the codec library falls inside. The reference is the whole "7z l" command, its output
# sent to /dev/null.
# Usage: bench/archive-panel.sh [BUILD_FOLDER]   (default: build/ beside this script's folder; run
# after ./test.sh)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
driver=$build/tests/bin/panelbench
[ -x "$driver" ] || { echo "$driver is missing: build the project first" >&2; exit 1; }
command -v 7z >/dev/null || { echo "the 7z command is missing (p7zip-full)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tomlivar-archive-panel-bench.XXXXXXXX")
trap 'rm -rf "$work"' EXIT
# shellcheck source=bench/timing.sh
. "$root/bench/timing.sh"
private_folders

cd "$work"
python3 - <<'PY'
import os, random
random.seed(1)
os.makedirs('flat')
numbers = set()
while len(numbers) < 100000:
    numbers.add(random.randrange(10 ** 7))
for n in numbers:
    with open('flat/file%d.txt' % n, 'wb') as f:
        f.write(b'x')
# The first and last rows as the panel sorts them: numbers in names compare as numbers.
with open('flat.ends', 'w') as f:
    f.write('file%d.txt file%d.txt\n' % (min(numbers), max(numbers)))
for d in range(1, 1001):
    folder = 'nested/dir%d' % d
    os.makedirs(folder)
    for i in range(1, 101):
        with open('%s/file%d.txt' % (folder, i), 'wb') as f:
            f.write(b'x')
PY
(cd flat && 7z a -bd -t7z -mx1 ../flat.7z . >/dev/null && 7z a -bd -tzip -mx1 ../flat.zip . >/dev/null)
(cd nested && 7z a -bd -t7z -mx1 ../nested.7z . >/dev/null)
read -r flat_first flat_last <flat.ends
rm -rf flat nested

# panel ARCHIVE ROWS FIRST LAST: our span in seconds as the last line; the parts go to parts-ARCHIVE.
panel() {
    local output
    output=$("$driver" archive "$work/$1" "$2" "$3" "$4" 2>/dev/null) || return 1
    sed -n 's/^listing=\([0-9.]*\) rows=\([0-9.]*\) view=\([0-9.]*\)$/\1 \2 \3/p' <<<"$output" >>"$work/parts-$1"
    sed -n 's/^seconds=//p' <<<"$output"
}
ours_flat_7z() { panel flat.7z 100000 "$flat_first" "$flat_last"; }
ours_flat_zip() { panel flat.zip 100000 "$flat_first" "$flat_last"; }
ours_nested_7z() { panel nested.7z 1000 dir1 dir1000; }
list_flat_7z() { 7z l "$work/flat.7z" >/dev/null; }
list_flat_zip() { 7z l "$work/flat.zip" >/dev/null; }
list_nested_7z() { 7z l "$work/nested.7z" >/dev/null; }
self_timed="ours_flat_7z ours_flat_zip ours_nested_7z"

for case in flat_7z flat_zip nested_7z; do
    archive=${case/_/.}
    measure "$archive, 100,000 entries" "ours_$case" "list_$case"
    # The parts of the timed rounds (the first line is the warm-up's).
    tail -n +2 "$work/parts-$archive" >"$work/timed"
    printf '%-38s listing %s s   rows and sort %s s   view %s s\n' "" \
        "$(median $(cut -d' ' -f1 "$work/timed"))" "$(median $(cut -d' ' -f2 "$work/timed"))" \
        "$(median $(cut -d' ' -f3 "$work/timed"))"
done
