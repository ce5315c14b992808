#!/usr/bin/env bash
# The program's archive work against the peers that do the same work, measured in the same run,
# whole processes on both sides, each run into a fresh empty folder: one warm-up run of each side,
# then ROUNDS (default 5) rounds alternating ours and the peer; per row the medians, their ratio
# (ours over the peer) and the target, and a last line "N of M rows within target".
#   Ours: the one-file row is the program itself, `Tomlivar -c=xml task.xml` offscreen; every other
#   row is the job driver (tests/bin/jobdriver), which runs the job as the progress dialog does, in
#   a worker thread through the job runner, with the method, level and thread count of the row.
#   Peers: the 7z command (the same codec library), `tar c | pigz`, `unzip` and `tar xzf`.
# The corpora are made with a fixed seed: a 1 KiB file, 1,000 and 10,000 small files of up to 4 KiB,
# 100,000 of up to 1 KiB, and a ~200 MB mixed corpus (12,000 small files, 24 files of 1-4 MiB, a
# large text and a large random file). Every tree extracted by our side is compared with its source, our 7z and zip archives must
# pass `7z t`, and the compress rows with a size target print both archive sizes.
# The "qz" one-thread row pins both sides to one processor, as a one-core machine would run them.
# A run takes about 20 minutes; ROUNDS=1 shortens it, ROWS="1 4 11" runs only those rows.
# Needs 7z (p7zip-full), pigz, unzip, taskset (util-linux) and python3.
# Usage: bench/compare.sh [BUILD_FOLDER]   (default: build/ beside this script's folder; run after
# ./run.sh or ./test.sh built the program and the job driver)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
program=$build/bin/Tomlivar
driver=$build/tests/bin/jobdriver
for file in "$program" "$driver"; do
    [ -x "$file" ] || { echo "$file is missing: build the project first" >&2; exit 1; }
done
[ -e "$build/bin/7z.so" ] || { echo "$build/bin/7z.so is missing: the build links it there" >&2; exit 1; }
for tool in 7z pigz unzip tar taskset python3; do
    command -v "$tool" >/dev/null || {
        echo "the $tool command is missing (apt-get install p7zip-full pigz unzip tar util-linux python3)" >&2
        exit 1
    }
done
threads=$(nproc)
rounds=${ROUNDS:-5}
rows=${ROWS:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/tomlivar-compare.XXXXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
. "$root/bench/timing.sh"
private_folders
export TMPDIR=$HOME/tmp
mkdir -p "$TMPDIR"

BENCH="$root/bench" python3 - <<'PY'
import os, random, sys, zipfile
sys.path.insert(0, os.environ['BENCH'])
from corpus import seeded_text
text = seeded_text(20270103)
def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)
def small_files(root, count, top, low, high):
    # Mostly text, one in five random; 40 folders of 5 subfolders. Answers the bytes written.
    total = 0
    for i in range(count):
        folder = '%s/d%02d/e%d' % (root, i % top, (i // top) % 5)
        if i < top * 5:
            os.makedirs(folder, exist_ok=True)
        size = random.randint(low, high)
        data = random.randbytes(size) if i % 5 == 0 else text(size)
        with open('%s/f%06d.txt' % (folder, i), 'wb') as f:
            f.write(data)
        total += size
    return total
write('one/a.txt', text(1024))
small_files('k1', 1000, 40, 16, 4096)
small_files('k10', 10000, 40, 16, 4096)
small_files('k100', 100000, 40, 16, 1024)
# About 200 MiB in all: 12,000 small files, 24 of 1-4 MiB, the rest in a text and a random file.
total = small_files('corpus/small', 12000, 40, 16, 8192)
for i in range(24):
    size = random.randint(1, 4) * 1024 * 1024
    write('corpus/mid/m%02d.dat' % i, b''.join(
        (text if i % 2 else random.randbytes)(min(1 << 20, size - k)) for k in range(0, size, 1 << 20)))
    total += size
rest = 200 * 1024 * 1024 - total
with open('corpus/words.txt', 'wb') as f:
    for k in range(0, rest * 3 // 5, 4 << 20):
        f.write(text(min(4 << 20, rest * 3 // 5 - k)))
with open('corpus/random.bin', 'wb') as f:
    f.write(random.randbytes(rest - rest * 3 // 5))
# The corpus zipped at level 6 by zlib itself, the level of the program's own format.
with zipfile.ZipFile('corpus6.zip', 'w', zipfile.ZIP_DEFLATED, compresslevel=6) as z:
    for folder, dirs, files in os.walk('corpus'):
        dirs.sort()
        for name in sorted(files):
            z.write(os.path.join(folder, name))
PY

# The reference archives of the extract rows.
7z a -bd -t7z one.7z one >/dev/null
7z a -bd -t7z k1.7z k1 >/dev/null
7z a -bd -t7z k100.7z k100 >/dev/null
7z a -bd -t7z corpus.7z corpus >/dev/null
7z a -bd -tzip corpus.zip corpus >/dev/null
tar czf corpus.tar.gz corpus
"$driver" compress --archive corpus.qz --format 7 --base-folder "$work" "$work/corpus" >/dev/null


# rss_of COMMAND...: the peak resident size of the command's process tree, in KiB.
rss_of() {
    python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"
}

# A task file's paths are relative to its folder: it lies in the work folder.
ours_x_one() {
    local target
    target=$(realpath --relative-to="$work" "$1")
    printf '<Main><target>%s</target><files><file>one.7z</file></files></Main>' "$target" >"$work/task.xml"
    "$program" -c=xml "$work/task.xml"
}
their_x_one() { 7z x -y -o"$1" "$work/one.7z"; }
ours_x() { "$driver" extract --archive "$work/$2" --destination "$1"; }
their_x() { 7z x -y -o"$1" "$work/$2"; }
ours_a() { # FOLDER SOURCE FORMAT METHOD [driver options...]
    local d=$1 source=$2 format=$3 method=$4
    shift 4
    "$driver" compress --archive "$d/ours.$format" --format "$(format_id "$format")" --level 5 \
        --method "$method" --base-folder "$work" "$@" "$work/$source"
    cp "$d/ours.$format" "$work/last-ours.$format"
}
format_id() { case $1 in 7z) echo 0 ;; zip) echo 6 ;; qz) echo 7 ;; esac; }
their_a() { # FOLDER SOURCE FORMAT 7Z-OPTIONS...
    local d=$1 source=$2 format=$3
    shift 3
    7z a -bd -t"$format" "$@" "$d/theirs.$format" "$work/$source"
    cp "$d/theirs.$format" "$work/last-theirs.$format"
}

ours_x_k1() { ours_x "$1" k1.7z; }
their_x_k1() { their_x "$1" k1.7z; }
ours_a_k1() { ours_a "$1" k1 7z 1; }
their_a_k1() { their_a "$1" k1 7z -mx5 -m0=LZMA -mmt="$threads"; }
ours_x_k100() { ours_x "$1" k100.7z; }
their_x_k100() { their_x "$1" k100.7z; }
ours_a_k100() { ours_a "$1" k100 7z 1; }
their_a_k100() { their_a "$1" k100 7z -mx5 -m0=LZMA -mmt="$threads"; }
ours_x_corpus7z() { ours_x "$1" corpus.7z; }
their_x_corpus7z() { their_x "$1" corpus.7z; }
ours_x_corpuszip() { ours_x "$1" corpus.zip; }
their_x_corpuszip() { their_x "$1" corpus.zip; }
ours_a_corpus7z() { ours_a "$1" corpus 7z 0; }
their_a_corpus7z() { their_a "$1" corpus 7z -mx5 -m0=LZMA2 -mmt="$threads"; }
ours_a_corpuszip() { ours_a "$1" corpus zip 4; }
their_a_corpuszip() { their_a "$1" corpus zip -mx5 -mm=Deflate -mmt="$threads"; }
ours_qz_k10() {
    taskset -c 0 "$driver" compress --archive "$1/ours.qz" --format 7 --threads 1 --base-folder "$work" \
        "$work/k10"
    cp "$1/ours.qz" "$work/last-ours.qz"
}
their_qz_k10() { taskset -c 0 7z a -bd -tzip -mm=Deflate -mmt=1 "$1/theirs.zip" "$work/k10"; }
ours_qz_corpus() {
    "$driver" compress --archive "$1/ours.qz" --format 7 --base-folder "$work" "$work/corpus"
    cp "$1/ours.qz" "$work/last-ours.qz"
}
their_qz_corpus() { tar cf - -C "$work" corpus | pigz -6 -p "$threads" >"$1/theirs.tar.gz"; }
ours_x_qz() { ours_x "$1" corpus.qz; }
their_unzip() { unzip -q "$work/corpus6.zip" -d "$1"; }
their_untar() { tar xzf "$work/corpus.tar.gz" -C "$1"; }

# check_tree EXTRACT_FUNCTION SOURCE_FOLDER: our side gives the source back.
check_tree() {
    local d
    d=$(fresh)
    "$1" "$d" >/dev/null 2>&1 || { echo "$1 failed" >&2; exit 1; }
    diff -r "$work/$2" "$d/$2" >/dev/null || { echo "$1: the extracted tree differs from $2" >&2; exit 1; }
}
# check_qz: our last "qz" archive holds the source.
check_qz() {
    local d
    d=$(fresh)
    "$driver" extract --archive "$work/last-ours.qz" --destination "$d" >/dev/null 2>&1 ||
        { echo "our qz archive of $1 does not extract" >&2; exit 1; }
    diff -r "$work/$1" "$d/$1" >/dev/null || { echo "our qz archive of $1 differs from it" >&2; exit 1; }
}

within=0
counted=0
wanted() { [ -z "$rows" ] || [[ " $rows " == *" $1 "* ]]; }
within_target() { awk "BEGIN { exit !($1 <= $2) }"; }

# row NUMBER LABEL OURS PEER TARGET [CHECK...]: one row of the table. Checks after the target are
# commands that must succeed for the row to count as within target (a size or memory condition);
# each prints its own line.
row() {
    local number=$1 label=$2 ours=$3 theirs=$4 target=$5
    shift 5
    wanted "$number" || return 0
    local o=() t=() d
    "$ours" "$(fresh)" >/dev/null 2>&1 || true
    "$theirs" "$(fresh)" >/dev/null 2>&1 || true
    for _ in $(seq "$rounds"); do
        d=$(fresh); o+=("$(seconds "$ours" "$d")")
        d=$(fresh); t+=("$(seconds "$theirs" "$d")")
    done
    local mo mt r verdict=yes
    mo=$(median "${o[@]}")
    mt=$(median "${t[@]}")
    r=$(ratio "$mo" "$mt")
    within_target "$r" "$target" || verdict=no
    printf '%2d %-56s ours %8.3f s  peer %8.3f s  ratio %5.2f  target <= %-5s %s\n' \
        "$number" "$label" "$mo" "$mt" "$r" "$target" "$([ $verdict = yes ] && echo within || echo MISSED)"
    local check
    for check in "$@"; do
        $check || verdict=no
    done
    counted=$((counted + 1))
    [ $verdict = yes ] && within=$((within + 1))
    return 0
}

# same_size FORMAT: the last archives of both sides differ by at most 1 %.
same_size() {
    local ours theirs r
    ours=$(stat -c %s "$work/last-ours.$1")
    theirs=$(stat -c %s "$work/last-theirs.$1")
    r=$(ratio "$ours" "$theirs")
    printf '   archive size: ours %d bytes, peer %d bytes, ratio %s (target 0.99-1.01)\n' "$ours" "$theirs" "$r"
    awk "BEGIN { exit !($r >= 0.99 && $r <= 1.01) }"
}
same_size_7z() { same_size 7z; }
same_size_zip() { same_size zip; }
# Peak memory of extracting 100,000 small files, median of three runs each.
rss_k100() {
    local o=() t=() d r
    for _ in 1 2 3; do
        d=$(fresh); o+=("$(rss_of "$driver" extract --archive "$work/k100.7z" --destination "$d")")
        d=$(fresh); t+=("$(rss_of 7z x -y -o"$d" "$work/k100.7z")")
    done
    r=$(ratio "$(median "${o[@]}")" "$(median "${t[@]}")")
    printf '   peak RSS: ours %d KiB, peer %d KiB, ratio %s (target <= 1.5)\n' "$(median "${o[@]}")" \
        "$(median "${t[@]}")" "$r"
    within_target "$r" 1.5
}
tests_7z() { 7z t "$work/last-ours.$1" >/dev/null || { echo "   7z t refuses our $1 archive"; return 1; }; }
tests_7z_7z() { tests_7z 7z; }
tests_7z_zip() { tests_7z zip; }
qz_k10_back() { check_qz k10; }
qz_corpus_back() { check_qz corpus; }

if [ -z "$rows" ]; then
    check_tree ours_x_one one
    check_tree ours_x_k1 k1
    check_tree ours_x_k100 k100
    check_tree ours_x_corpus7z corpus
    check_tree ours_x_corpuszip corpus
    check_tree ours_x_qz corpus
fi

echo "Archive work of the program against its peers ($(7z | sed -n 2p | cut -c1-40)), $threads threads, $rounds rounds"
echo "corpus $(du -sm corpus | cut -f1) MiB in $(find corpus -type f | wc -l) files; k100 $(du -sm k100 | cut -f1) MiB on disk"
row 1 "extract one 1 KiB file from a 7z, XML task / 7z x" ours_x_one their_x_one 4
row 2 "extract 1,000 small files, 7z / 7z x" ours_x_k1 their_x_k1 1.3
row 3 "compress 1,000 small files, 7z LZMA / 7z a -m0=LZMA" ours_a_k1 their_a_k1 1.3 tests_7z_7z
row 4 "extract 100,000 small files, 7z / 7z x" ours_x_k100 their_x_k100 1.05 rss_k100
row 5 "compress 100,000 small files, 7z LZMA / 7z a -m0=LZMA" ours_a_k100 their_a_k100 1.05 tests_7z_7z
row 6 "extract the corpus, 7z / 7z x" ours_x_corpus7z their_x_corpus7z 1.03
row 7 "extract the corpus, zip / 7z x" ours_x_corpuszip their_x_corpuszip 1.03
row 8 "compress the corpus, 7z LZMA2, all threads / 7z a" ours_a_corpus7z their_a_corpus7z 1.03 \
    same_size_7z tests_7z_7z
row 9 "compress the corpus, zip Deflate, all threads / 7z a" ours_a_corpuszip their_a_corpuszip 1.03 \
    same_size_zip tests_7z_zip
row 10 "qz create, 10,000 small files, one thread / 7z a -tzip" ours_qz_k10 their_qz_k10 1.0 qz_k10_back
row 11 "qz create, corpus, all threads / tar c | pigz -6" ours_qz_corpus their_qz_corpus 1.25 qz_corpus_back
row 12 "qz extract, corpus / unzip of a level-6 zip" ours_x_qz their_unzip 1.0
row 13 "qz extract, corpus / tar xzf" ours_x_qz their_untar 1.2
echo "$within of $counted rows within target"
