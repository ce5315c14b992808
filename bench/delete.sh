#!/usr/bin/env bash
# The delete worker (FileDeleter in a thread of its own, no dialog, through bench/deletebench.cpp)
# against a reference, each run on an identical copy made before the timing, in the same run:
#   one tree of 20,000 empty files in 100 folders, given as one path, against `rm -rf`;
#   5,000 files given as 5,000 paths, against `rm -rf` with the same 5,000 arguments;
#   2,000 files into the trash, against a plain QFile::moveToTrash loop.
# One warm-up run of each side, then ROUNDS (default 5) rounds that alternate which side goes first;
# the medians and their ratio (ours / reference) are printed. The worker's time runs from the start
# of its thread to its finished(); rm's is the whole command. The trash is emptied before every
# trash run, so that no run pays for the names an earlier one left. Everything, the trash included,
# lives in a scratch folder with a private HOME and XDG_DATA_HOME.
# Usage: bench/delete.sh [BUILD_FOLDER]   (default: build/ beside this script's folder)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
bench=$build/tests/bin/deletebench
[ -x "$bench" ] || { echo "$bench is missing: build the tests first" >&2; exit 1; }
rounds=${ROUNDS:-5}

work=$(mktemp -d "${TMPDIR:-/tmp}/tomlivar-delete-bench.XXXXXXXX")
trap 'rm -rf "$work"' EXIT
source "$root/bench/timing.sh"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data \
    XDG_CACHE_HOME=$work/home/cache XDG_RUNTIME_DIR=$work/home/runtime TMPDIR=$work/home/tmp
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset TomlivarLog

# The templates that every copy is made from.
mkdir -p "$work/template/tree" "$work/template/flat" "$work/template/few"
for d in $(seq -w 1 100); do
    mkdir "$work/template/tree/d$d"
    (cd "$work/template/tree/d$d" && touch $(printf 'f%03d ' $(seq 1 200)))
done
(cd "$work/template/flat" && touch $(printf 'f%04d ' $(seq 1 5000)))
(cd "$work/template/few" && touch $(printf 'f%04d ' $(seq 1 2000)))

# copy NAME SIDE: a fresh copy of a template, and the list of paths to delete in it (the tree as one
# path, the others file by file).
copy() {
    local name=$1 side=$2
    rm -rf "${work:?}/$side"
    mkdir -p "$work/$side"
    cp -a "$work/template/$name" "$work/$side/$name"
    if [ "$name" = tree ]; then
        echo "$work/$side/tree" >"$work/$side.list"
    else
        find "$work/$side/$name" -mindepth 1 -maxdepth 1 | sort >"$work/$side.list"
    fi
}

# ours MODE SIDE: the worker's seconds on that side's list; the run must handle every path.
ours() {
    local result seconds handled
    result=$("$bench" "$1" "$work/$2.list") || { echo "deletebench $1 failed: $result" >&2; exit 1; }
    read -r seconds handled <<<"$result"
    [ "$handled" -eq "$(wc -l <"$work/$2.list")" ] || { echo "handled $handled paths" >&2; exit 1; }
    echo "$seconds"
}

rm_reference() {
    local paths
    mapfile -t paths <"$work/$1.list"
    seconds rm -rf -- "${paths[@]}"
}

trash_reference() {
    local result
    result=$("$bench" movetotrash "$work/$1.list") || { echo "movetotrash failed: $result" >&2; exit 1; }
    echo "${result%% *}"
}

empty_trash() { rm -rf "$XDG_DATA_HOME/Trash"; }

# run_case LABEL TEMPLATE MODE REFERENCE
run_case() {
    local label=$1 name=$2 mode=$3 reference=$4 o=() r=() i
    for i in $(seq 0 "$rounds"); do
        copy "$name" a
        copy "$name" b
        sync
        local mine theirs
        empty_trash
        if [ $((i % 2)) -eq 0 ]; then
            mine=$(ours "$mode" a)
            empty_trash
            theirs=$("$reference" b)
        else
            theirs=$("$reference" b)
            empty_trash
            mine=$(ours "$mode" a)
        fi
        if [ -n "$(find "$work/a/$name" "$work/b/$name" -mindepth 1 2>/dev/null | head -1)" ]; then
            echo "$label: something was left" >&2
            exit 1
        fi
        # Round 0 is the warm-up.
        [ "$i" -eq 0 ] && continue
        o+=("$mine")
        r+=("$theirs")
    done
    local mo mr
    mo=$(median "${o[@]}")
    mr=$(median "${r[@]}")
    printf '%-44s ours %7.3f s   reference %7.3f s   ratio %s\n' "$label" "$mo" "$mr" "$(ratio "$mo" "$mr")"
}

run_case "20,000 files in one tree, vs rm -rf" tree permanent rm_reference
run_case "5,000 files as 5,000 paths, vs rm -rf" flat permanent rm_reference
run_case "2,000 files into the trash, vs moveToTrash" few trash trash_reference
