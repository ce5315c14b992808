#!/usr/bin/env bash
# Listing and extraction through the binding (codecbench) against the 7z command, on a fixed-seed
# corpus: a zip and a tar of 20,000 files of 0.1-4 KiB, and a 7z and a zip of about 200 MiB of
# mixed data. Prints our time over theirs for each; the target is at most 1.10.
#   bench/codec-streams.sh [BUILD_DIR]
set -eu
build=${1:-build}
bench="$build/tests/bin/codecbench"
[ -x "$bench" ] || { echo "build the tests first: $bench is missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(20261219)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(2000)]
def text(n):
    out = bytearray()
    while len(out) < n:
        out += rng.choice(words) + b" "
    return bytes(out[:n])
small = os.path.join(root, "small")
for i in range(20000):
    d = os.path.join(small, "d%03d" % (i % 200))
    os.makedirs(d, exist_ok=True)
    n = rng.randint(100, 4096)
    data = text(n) if i % 2 else rng.randbytes(n)
    with open(os.path.join(d, "f%05d" % i), "wb") as f:
        f.write(data)
large = os.path.join(root, "large")
os.makedirs(large)
for i in range(20):
    with open(os.path.join(large, "part%02d" % i), "wb") as f:
        f.write(text(5 << 20) if i % 2 else rng.randbytes(5 << 20))
PY

(cd "$work/small" && 7z a -tzip -mx1 "$work/small.zip" . >/dev/null && tar -cf "$work/small.tar" .)
(cd "$work/large" && 7z a -t7z -mx1 "$work/large.7z" . >/dev/null && 7z a -tzip -mx1 "$work/large.zip" . >/dev/null)

seconds() { local start end; start=$(date +%s.%N); "$@" >/dev/null; end=$(date +%s.%N); awk "BEGIN { print $end - $start }"; }
best() { # the best of three runs, each into a fresh folder when extracting
    local best=999999 t
    for _ in 1 2 3; do
        rm -rf "$work/out"; mkdir "$work/out"
        t=$(seconds "$@")
        best=$(awk "BEGIN { print ($t < $best) ? $t : $best }")
    done
    echo "$best"
}

printf '%-10s %-8s %10s %10s %7s\n' archive step ours 7z ratio
for row in "small.zip 01" "small.tar ee" "large.7z 07" "large.zip 01"; do
    set -- $row
    archive="$work/$1"
    # Warm the page cache for both sides.
    cat "$archive" >/dev/null
    ours=$(best "$bench" list "$archive" "$2")
    theirs=$(best 7z l "$archive")
    printf '%-10s %-8s %10.3f %10.3f %7.2f\n' "$1" list "$ours" "$theirs" "$(awk "BEGIN { print $ours / $theirs }")"
    ours=$(best "$bench" extract "$archive" "$2" "$work/out")
    theirs=$(best 7z x -y "-o$work/out" "$archive")
    printf '%-10s %-8s %10.3f %10.3f %7.2f\n' "$1" extract "$ours" "$theirs" "$(awk "BEGIN { print $ours / $theirs }")"
done
