#!/usr/bin/env bash
# The codec-library jobs against the 7z command, measured in the same run, whole processes on both
# sides, each run into a fresh empty folder: one warm-up run, then five rounds alternating ours and
# 7z; the medians and their ratio (ours over 7z) are printed.
#   listing a 100,000-entry 7z and zip; extracting a 30,000-entry 7z; extracting the corpus 7z and
#   zip; compressing the corpus to 7z at level 5 with LZMA2 (both archive sizes printed).
# The corpus is made with a fixed seed: about 1,000 text files of 0.1-8 KiB in nested folders, a
# 2 MiB random file, a 3 MiB text file and an empty folder.
# Usage: bench/codec-jobs.sh [BUILD_FOLDER]   (default: build/ beside this script's folder; run
# after ./test.sh)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
driver=$build/tests/bin/jobdriver
[ -x "$driver" ] || { echo "$driver is missing: build the project first" >&2; exit 1; }
command -v 7z >/dev/null || { echo "the 7z command is missing (p7zip-full)" >&2; exit 1; }
threads=$(nproc)

work=$(mktemp -d "${TMPDIR:-/tmp}/tomlivar-codec-bench.XXXXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"

BENCH="$root/bench" python3 - <<'PY'
import os, random, sys
sys.path.insert(0, os.environ['BENCH'])
from corpus import seeded_text
text = seeded_text(20260101, 3000)
os.makedirs('corpus/empty', exist_ok=True)
for i in range(1000):
    folder = 'corpus/t%d/s%d' % (i % 10, (i // 10) % 7)
    os.makedirs(folder, exist_ok=True)
    with open('%s/f%04d.txt' % (folder, i), 'wb') as f:
        f.write(text(random.randint(100, 8192)))
with open('corpus/random.bin', 'wb') as f:
    f.write(random.randbytes(2 * 1024 * 1024))
with open('corpus/big.txt', 'wb') as f:
    f.write(text(3 * 1024 * 1024))
for name, count in (('many', 100000), ('thirty', 30000)):
    for i in range(count):
        folder = '%s/d%03d' % (name, i // 500)
        if i % 500 == 0:
            os.makedirs(folder, exist_ok=True)
        with open('%s/f%06d' % (folder, i), 'wb') as f:
            f.write(b'%d\n' % i)
PY

quiet() { "$@" >/dev/null 2>&1; }
7z a -bd -t7z -mx1 many.7z many >/dev/null
7z a -bd -tzip -mx1 many.zip many >/dev/null
7z a -bd -t7z -mx1 thirty.7z thirty >/dev/null
7z a -bd -t7z -mx5 corpus.7z corpus >/dev/null
7z a -bd -tzip -mx5 corpus.zip corpus >/dev/null

rounds=5
. "$root/bench/timing.sh"

ours_list_7z() { "$driver" list --archive "$work/many.7z"; }
their_list_7z() { 7z l "$work/many.7z"; }
ours_list_zip() { "$driver" list --archive "$work/many.zip"; }
their_list_zip() { 7z l "$work/many.zip"; }
ours_x_thirty() { "$driver" extract --direct --archive "$work/thirty.7z" --destination "$1"; }
their_x_thirty() { 7z x -y -o"$1" "$work/thirty.7z"; }
ours_x_corpus7z() { "$driver" extract --direct --archive "$work/corpus.7z" --destination "$1"; }
their_x_corpus7z() { 7z x -y -o"$1" "$work/corpus.7z"; }
ours_x_corpuszip() { "$driver" extract --direct --archive "$work/corpus.zip" --destination "$1"; }
their_x_corpuszip() { 7z x -y -o"$1" "$work/corpus.zip"; }
ours_a_corpus() {
    "$driver" compress --direct --archive "$1/ours.7z" --format 0 --level 5 --method 0 \
        --base-folder "$work" "$work/corpus"
    cp "$1/ours.7z" "$work/last-ours.7z"
}
their_a_corpus() {
    7z a -bd -t7z -mx5 -m0=LZMA2 -mmt="$threads" "$1/theirs.7z" "$work/corpus"
    cp "$1/theirs.7z" "$work/last-theirs.7z"
}

echo "codec-library jobs against 7z ($(7z | sed -n 2p | cut -c1-40)), $threads threads"
measure "list 100,000-entry 7z" ours_list_7z their_list_7z
measure "list 100,000-entry zip" ours_list_zip their_list_zip
measure "extract 30,000-entry 7z" ours_x_thirty their_x_thirty
measure "extract corpus 7z" ours_x_corpus7z their_x_corpus7z
measure "extract corpus zip" ours_x_corpuszip their_x_corpuszip
measure "compress corpus 7z -mx5 LZMA2" ours_a_corpus their_a_corpus
printf 'archive sizes: ours %d bytes, 7z %d bytes\n' "$(stat -c %s "$work/last-ours.7z")" "$(stat -c %s "$work/last-theirs.7z")"
