#!/usr/bin/env bash
# Throughput of the copy engine on a generated tree of about 1 GiB (some 40,000 small files in 256
# folders, a dot folder, three kinds of link and four files of 128 MiB), against cp -r of the same
# tree in the same run: into a folder on the same file system and, when /dev/shm is another one with
# room, into one there. Each road runs three rounds in turn with the others, into a fresh folder after
# a sync; the medians and the ratio cp / ours are printed (1.00 means as fast as cp, above is faster).
#   bench/copy.sh [BUILD_DIR]
set -eu
build=${1:-build}
bench="$build/tests/bin/bench_copy"
[ -x "$bench" ] || { echo "build the tests first: $bench is missing" >&2; exit 1; }
bench=$(cd "$(dirname "$bench")" && pwd)/$(basename "$bench")
work=$(mktemp -d "${TMPDIR:-/tmp}/copybench.XXXXXX")
shm=""
cleanup() { rm -rf "$work"; [ -z "$shm" ] || rm -rf "$shm"; }
trap cleanup EXIT
# shellcheck source=timing.sh
. "$(dirname "$0")/timing.sh"
export QT_QPA_PLATFORM=offscreen
rounds=3

# The tree, seeded: random contents (neither zeros nor sparse), so that no file system shortcut helps.
src="$work/tree"
python3 - "$src" <<'EOF'
import os, random, sys
root = sys.argv[1]
rng = random.Random(1019)
folders = []
for i in range(256):
    if i % 4 == 3:
        folders.append(os.path.join(folders[i - 3], "deeper%03d" % i))
    else:
        folders.append(os.path.join(root, "folder%03d" % i))
for folder in folders:
    os.makedirs(folder, exist_ok=True)
for n in range(40000):
    with open(os.path.join(folders[n % 256], "file%05d.dat" % n), "wb") as f:
        f.write(rng.randbytes(rng.randint(1, 24 * 1024)))
os.makedirs(os.path.join(root, ".dot"), exist_ok=True)
with open(os.path.join(root, ".dot", "hidden.dat"), "wb") as f:
    f.write(rng.randbytes(4096))
for n in range(4):
    with open(os.path.join(root, "large%d.bin" % n), "wb") as f:
        for _ in range(128):
            f.write(rng.randbytes(1024 * 1024))
os.symlink("folder000/file00000.dat", os.path.join(root, "link-to-file"))
os.symlink("folder001", os.path.join(root, "link-to-folder"))
os.symlink("no/such/entry", os.path.join(root, "dangling"))
EOF
cat_tree() { find "$src" -type f -exec cat {} + >/dev/null; }
cat_tree

# Every entry with its type, mode, size (not for folders: that depends on the file system) and link text.
listing() { (cd "$1" && find . \( -type d -printf '%P %y %m\n' \) -o -printf '%P %y %m %s %l\n' | sort); }
expected=$(listing "$src")
check() {
    local copy=$1 road=$2
    diff -r --no-dereference "$src" "$copy" >/dev/null || { echo "$road: the copy differs from the tree" >&2; exit 1; }
    [ "$(listing "$copy")" = "$expected" ] || { echo "$road: types, modes or links differ" >&2; exit 1; }
}

by_cp() { cp -r "$src" "$1/"; }
by_engine() { "$bench" --engine "$src" "$1"; }
by_dialog() { "$bench" --dialog "$src" "$1"; }

destinations=("$work")
labels=("same file system")
if [ -d /dev/shm ] && [ "$(stat -c %d /dev/shm)" != "$(stat -c %d "$work")" ] &&
    [ "$(df --output=avail -k /dev/shm | tail -1)" -gt $((4 * 1024 * 1024)) ]; then
    shm=$(mktemp -d /dev/shm/copybench.XXXXXX)
    destinations+=("$shm")
    labels+=("/dev/shm (tmpfs)")
fi

# A copy made just after a large removal pays for the file system's search for free inodes. So every
# round starts after one (the first after a copy made and removed for that), the copies of a round
# stay until its end, and each round starts with another road: each road pays once.
roads=(cp engine dialog)
for i in "${!destinations[@]}"; do
    base=${destinations[$i]}
    cp -r "$src" "$base/warm-up" && rm -rf "$base/warm-up" && sync
    declare -A times=([cp]="" [engine]="" [dialog]="")
    for round in $(seq "$rounds"); do
        for k in 0 1 2; do
            road=${roads[$(((round - 1 + k) % 3))]}
            out="$base/out-$road-$round"
            mkdir "$out"
            sync
            times[$road]+="$(seconds "by_$road" "$out") "
            if [ "$round" -eq 1 ]; then
                check "$out/tree" "$road"
            fi
        done
        rm -rf "$base"/out-*
        sync
    done
    # shellcheck disable=SC2086
    cp_time=$(median ${times[cp]})
    for road in engine dialog; do
        # shellcheck disable=SC2086
        ours=$(median ${times[$road]})
        printf '%-18s %-7s cp -r %6.3f s   ours %6.3f s   throughput ratio %s\n' "${labels[$i]}" "$road" \
            "$cp_time" "$ours" "$(ratio "$cp_time" "$ours")"
    done
    unset times
done
