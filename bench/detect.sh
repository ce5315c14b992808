#!/usr/bin/env bash
# Makes 20,000 small files (real 7z, zip and gzip archives and plain text files) and times archive
# detection on each against a plain open and 8-byte read of the same files.
# Usage: bench/detect.sh [BUILD_FOLDER]   (default: build/ beside this script's folder)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
bench=$build/tests/bin/bench_detect
if [ ! -x "$bench" ]; then
    echo "$bench is missing: build the project first" >&2
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tomlivar-bench.XXXXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

printf 'abc' > src.txt
for type in 7z zip gzip; do
    7z a -t"$type" -bso0 -bsp0 "source.$type" src.txt
done
mv source.gzip source.gz
printf 'a plain text file\n' > source.txt

# 5,000 copies of each, written by tee in batches to keep the process count low.
mkdir files
for kind in 7z zip gz txt; do
    seq -f "files/f%05g.$kind" 1 5000 | xargs -n 500 sh -c 'src=$1; shift; tee "$@" < "$src" > /dev/null' _ "source.$kind"
done
echo "made $(find files -type f | wc -l) files in $work/files"

"$bench" "$work/files"
