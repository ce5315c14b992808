#!/usr/bin/env bash
# Throughput of the administrator protocol: a 256 MiB file read through readShared and one written
# through writeShared, 1 MiB per request, each against cat of the same file in the same run.
#   bench/fileclient.sh [BUILD_DIR]
set -eu
build=${1:-build}
bench="$build/tests/bin/fileclientbench"
[ -x "$bench" ] || { echo "build the tests first: $bench is missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
size=$((256 * 1024 * 1024))

head -c "$size" /dev/urandom >"$work/source"
seconds() { local start end; start=$(date +%s.%N); "$@"; end=$(date +%s.%N); awk "BEGIN { print $end - $start }"; }

# Warm the page cache so that both sides read from memory.
cat "$work/source" >/dev/null
cat_read=$(seconds sh -c "cat '$work/source' >/dev/null")
read -r client_read bytes < <("$bench" read "$work/source")
[ "$bytes" -eq "$size" ] || { echo "read $bytes bytes" >&2; exit 1; }

cat_write=$(seconds sh -c "cat '$work/source' >'$work/by-cat'")
read -r client_write bytes < <("$bench" write "$work/by-client" 256)
[ "$bytes" -eq "$size" ] || { echo "wrote $bytes bytes" >&2; exit 1; }

printf 'read  256 MiB: cat %.3f s, readShared %.3f s, ratio %.1f\n' "$cat_read" "$client_read" \
    "$(awk "BEGIN { print $client_read / $cat_read }")"
printf 'write 256 MiB: cat %.3f s, writeShared %.3f s, ratio %.1f\n' "$cat_write" "$client_write" \
    "$(awk "BEGIN { print $client_write / $cat_write }")"
