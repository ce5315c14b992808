#!/usr/bin/env bash
# The program's XML compress and extract tasks against the 7z command, measured in the same run,
# whole processes on both sides, each run into a fresh empty folder: one warm-up run, then rounds
# alternating ours and 7z (ROUNDS, default 3); the medians and their ratio (ours over 7z) are printed.
#   against `7z x`: extracting a one-file 7z (the fixed cost of a run: the program's start-up and
#   its progress dialog) and a ~200 MB 7z made by `7z a` (text, random data and a few
#   mid-sized files); against `7z a`: compressing that tree, and a tree of 20,000 small files, which
#   is extracted too.
# A compress task carries no level or method, so it runs with the record's defaults, level 5 and
# LZMA: 7z gets `-mx5 -m0=LZMA` and the same thread count the program passes.
# The program runs as `Tomlivar -c=xml task.xml` offscreen, with a private HOME and XDG folders.
# Every extracted tree is compared with its source, and both sides' archive sizes are printed.
# A run takes about 20 minutes, most of it the ~200 MB compress rows; ROUNDS=1 shortens it.
# Usage: bench/archive-tasks.sh [BUILD_FOLDER]   (default: build/ beside this script's folder;
# run after ./run.sh or ./test.sh built the program)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
program=$build/bin/Tomlivar
[ -x "$program" ] || { echo "$program is missing: build the project first" >&2; exit 1; }
[ -e "$build/bin/7z.so" ] || { echo "$build/bin/7z.so is missing: the build links it there" >&2; exit 1; }
command -v 7z >/dev/null || { echo "the 7z command is missing (p7zip-full)" >&2; exit 1; }
threads=$(nproc)
rounds=${ROUNDS:-3}
big_mb=${BIG_MB:-200}

work=$(mktemp -d "${TMPDIR:-/tmp}/tomlivar-task-bench.XXXXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
. "$root/bench/timing.sh"
private_folders
export TMPDIR=$HOME/tmp
mkdir -p "$TMPDIR"

BENCH="$root/bench" BIG_MB=$big_mb python3 - <<'PY'
import os, random, sys
sys.path.insert(0, os.environ['BENCH'])
from corpus import seeded_text
text = seeded_text(20261219)
def write(path, chunks):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        for chunk in chunks:
            f.write(chunk)
def pieces(size, make):
    while size > 0:
        n = min(size, 4 * 1024 * 1024)
        yield make(n)
        size -= n
# About 60% text and 40% random bytes: 24 files of 1-4 MiB, the rest in two large files.
total = int(os.environ['BIG_MB']) * 1024 * 1024
mid = 0
for i in range(24):
    size = random.randint(1, 4) * 1024 * 1024
    make = text if i % 2 else random.randbytes
    write('big/mid/m%02d.dat' % i, pieces(size, make))
    mid += size
rest = max(0, total - mid)
write('big/words.txt', pieces(rest * 3 // 5, text))
write('big/random.bin', pieces(rest - rest * 3 // 5, random.randbytes))
# 20,000 files of 16 B-4 KiB in 200 folders of two levels, mostly text.
for i in range(20000):
    folder = 'small/d%02d/e%d' % (i % 40, (i // 40) % 5)
    if i < 200:
        os.makedirs(folder, exist_ok=True)
    size = random.randint(16, 4096)
    data = random.randbytes(size) if i % 5 == 0 else text(size)
    with open('%s/f%05d.txt' % (folder, i), 'wb') as f:
        f.write(data)
PY

# The reference archives for the extract rows, all made by the 7z command with its defaults; the
# one-file archive shows the fixed cost of a run.
7z a -bd -t7z big.7z big >/dev/null
mkdir -p one && printf 'one\n' >one/a.txt && 7z a -bd -t7z one.7z one >/dev/null
7z a -bd -t7z small.7z small >/dev/null


# task FOLDER XML: writes the task file into the work folder (paths in it are relative to its
# folder) and runs it; fails unless the program exits 0.
task() {
    local file=$work/task.xml
    printf '%s' "$2" >"$file"
    "$program" -c=xml "$file"
}
rel() { realpath --relative-to="$work" "$1"; }
compress_task() {
    task "$1" "<Main><operation>Compress</operation><format>7z</format><target>$(rel "$1")/ours.7z</target><files><file>$2</file></files></Main>"
}
extract_task() { task "$1" "<Main><target>$(rel "$1")</target><files><file>$2</file></files></Main>"; }
compress_7z() { 7z a -bd -t7z -mx5 -m0=LZMA -mmt="$threads" "$1/theirs.7z" "$work/$2"; }

ours_x_big() { extract_task "$1" big.7z; }
their_x_big() { 7z x -y -o"$1" "$work/big.7z"; }
ours_a_big() { compress_task "$1" big && cp "$1/ours.7z" "$work/last-big-ours.7z"; }
their_a_big() { compress_7z "$1" big && cp "$1/theirs.7z" "$work/last-big-theirs.7z"; }
ours_x_one() { extract_task "$1" one.7z; }
their_x_one() { 7z x -y -o"$1" "$work/one.7z"; }
ours_x_small() { extract_task "$1" small.7z; }
their_x_small() { 7z x -y -o"$1" "$work/small.7z"; }
ours_a_small() { compress_task "$1" small && cp "$1/ours.7z" "$work/last-small-ours.7z"; }
their_a_small() { compress_7z "$1" small && cp "$1/theirs.7z" "$work/last-small-theirs.7z"; }

# Each side must give the source back, and our archives must pass `7z t`.
# check_tree EXTRACT_FUNCTION SOURCE_FOLDER
check_tree() {
    local d
    d=$(fresh)
    "$1" "$d" >/dev/null 2>&1 || { echo "$1 failed" >&2; exit 1; }
    diff -r "$work/$2" "$d/$2" >/dev/null || { echo "$1: the extracted tree differs from $2" >&2; exit 1; }
}
check_tree ours_x_one one
check_tree ours_x_big big
check_tree their_x_big big
check_tree ours_x_small small
check_tree their_x_small small

echo "XML tasks of the program against 7z ($(7z | sed -n 2p | cut -c1-40)), $threads threads, $rounds rounds"
echo "big tree $(du -sm big | cut -f1) MiB, big.7z $(du -sm big.7z | cut -f1) MiB; small tree 20,000 files, $(du -sm small | cut -f1) MiB on disk"
measure "extract a one-file 7z (fixed cost)" ours_x_one their_x_one
measure "extract the big 7z" ours_x_big their_x_big
measure "extract 20,000-file 7z" ours_x_small their_x_small
measure "compress 20,000 files -mx5 LZMA" ours_a_small their_a_small
measure "compress the big tree -mx5 LZMA" ours_a_big their_a_big
for kind in big small; do
    7z t "$work/last-$kind-ours.7z" >/dev/null || { echo "7z t refuses our $kind archive" >&2; exit 1; }
    printf 'archive sizes, %s tree: ours %d bytes, 7z %d bytes\n' "$kind" \
        "$(stat -c %s "$work/last-$kind-ours.7z")" "$(stat -c %s "$work/last-$kind-theirs.7z")"
done
