#!/usr/bin/env bash
# "qz" jobs against zip with Deflate at level 6 made by the 7z command, measured in the same run,
# whole processes on both sides, each run into a fresh empty folder: one warm-up run, then three
# rounds alternating ours and 7z; medians and their ratios are printed.
#   qz compress (all threads, one thread, and all threads with a password) against
#   `7z a -tzip -mm=Deflate -mx=6`, one thread and all threads; qz extract against `7z x` of the zip;
#   password/no-password time; qz/zip size.
# Both extracted trees are compared with the corpus.
# The corpus is made with a fixed seed: word text, random data and 2,000 files of 1-64 KiB in 40
# folders, about CORPUS_MB MiB in all (default 230).
# Usage: bench/qz-vs-zip.sh [BUILD_FOLDER]   (default: build/ beside this script's folder; run after
# ./test.sh)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
driver=$build/tests/bin/jobdriver
[ -x "$driver" ] || { echo "$driver is missing: build the project first" >&2; exit 1; }
command -v 7z >/dev/null || { echo "the 7z command is missing (p7zip-full)" >&2; exit 1; }
threads=$(nproc)
corpus_mb=${CORPUS_MB:-230}

work=$(mktemp -d "${TMPDIR:-/tmp}/tomlivar-qz-bench.XXXXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"

BENCH="$root/bench" CORPUS_MB=$corpus_mb python3 - <<'PY'
import os, random, sys
sys.path.insert(0, os.environ['BENCH'])
from corpus import seeded_text
text = seeded_text(20261218)
total = int(os.environ['CORPUS_MB']) * 1024 * 1024
os.makedirs('corpus/small', exist_ok=True)
small = 0
for i in range(2000):
    folder = 'corpus/small/d%02d' % (i % 40)
    os.makedirs(folder, exist_ok=True)
    size = random.randint(1024, 64 * 1024)
    data = text(size) if i % 3 else random.randbytes(size)
    with open('%s/f%04d.dat' % (folder, i), 'wb') as f:
        f.write(data)
    small += size
rest = max(0, total - small)
with open('corpus/words.txt', 'wb') as f:
    left = rest * 2 // 3
    while left > 0:
        chunk = min(left, 4 * 1024 * 1024)
        f.write(text(chunk))
        left -= chunk
with open('corpus/random.bin', 'wb') as f:
    f.write(random.randbytes(rest - rest * 2 // 3))
PY

rounds=3
. "$root/bench/timing.sh"

qz_compress() {
    "$driver" compress --direct --archive "$1/x.qz" --format 7 --base-folder "$work" "$work/corpus"
    cp "$1/x.qz" "$work/last.qz"
}
qz_compress_one_thread() {
    "$driver" compress --direct --archive "$1/x.qz" --format 7 --threads 1 --base-folder "$work" "$work/corpus"
}
qz_compress_password() {
    "$driver" compress --direct --archive "$1/x.qz" --format 7 --password secret --base-folder "$work" "$work/corpus"
}
zip_one_thread() { 7z a -bd -tzip -mm=Deflate -mx=6 -mmt=1 "$1/x.zip" "$work/corpus"; cp "$1/x.zip" "$work/last.zip"; }
zip_threads() { 7z a -bd -tzip -mm=Deflate -mx=6 -mmt="$threads" "$1/x.zip" "$work/corpus"; }
qz_extract() { "$driver" extract --direct --archive "$work/last.qz" --destination "$1"; }
zip_extract() { 7z x -y -o"$1" "$work/last.zip"; }

echo "qz jobs against zip (Deflate, level 6) of $(7z | sed -n 2p | cut -c1-40), corpus $corpus_mb MiB, $threads threads"
t_qz=$(time_of qz_compress)
t_qz1=$(time_of qz_compress_one_thread)
t_qzp=$(time_of qz_compress_password)
t_zip1=$(time_of zip_one_thread)
t_zipn=$(time_of zip_threads)
t_qzx=$(time_of qz_extract)
t_zipx=$(time_of zip_extract)

# Both extracted trees must equal the corpus.
for f in qz_extract zip_extract; do
    d=$(fresh)
    "$f" "$d" >/dev/null 2>&1
    diff -r "$work/corpus" "$d/corpus" >/dev/null || { echo "$f: the extracted tree differs from the corpus" >&2; exit 1; }
done

printf 'qz create %.3f s, 1 thread %.3f s, with password %.3f s; zip 1 thread %.3f s, %d threads %.3f s\n' \
    "$t_qz" "$t_qz1" "$t_qzp" "$t_zip1" "$threads" "$t_zipn"
printf 'qz extract %.3f s; 7z x of the zip %.3f s\n' "$t_qzx" "$t_zipx"
echo "qz/zip create time, 1 thread:    $(ratio "$t_qz1" "$t_zip1")"
echo "qz/zip create time, all threads: $(ratio "$t_qz" "$t_zipn")"
echo "qz extract / 7z x:               $(ratio "$t_qzx" "$t_zipx")"
echo "password / no password:          $(ratio "$t_qzp" "$t_qz")"
echo "qz/zip size:                     $(ratio "$(stat -c %s "$work/last.qz")" "$(stat -c %s "$work/last.zip")")"
