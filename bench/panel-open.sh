#!/usr/bin/env bash
# How long a panel takes to show a big folder sorted, against the toolkit's bare folder model on the
# same folder and against "ls -f | wc -l", all measured in the same run: one warm-up, then the medians
# of five rounds. Folders of 20,000 and 100,000 empty files (file1 ... fileN), each with 100 folders
# (dir1 ... dir100), on the test file system. The drivers time from setting the folder until every row
# is present in its final order, and report the longest stall of the GUI thread (a 10 ms heartbeat).
# Usage: bench/panel-open.sh [BUILD_FOLDER]   (default: build/ beside this script's folder; run after
# ./test.sh)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
driver=$build/tests/bin/panelbench
[ -x "$driver" ] || { echo "$driver is missing: build the project first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tomlivar-panel-bench.XXXXXXXX")
trap 'rm -rf "$work"' EXIT
# shellcheck source=bench/timing.sh
. "$root/bench/timing.sh"
private_folders

# drive MODE FOLDER: prints "ms stall" of one run of the driver.
drive() {
    "$driver" "$1" "$2" | sed -n 's/^ms=\([0-9]*\) stall=\([0-9]*\)$/\1 \2/p'
}

for count in 20000 100000; do
    folder=$work/f$count
    mkdir -p "$folder"
    (cd "$folder" && seq -f 'dir%g' 1 100 | xargs mkdir && seq -f 'file%g' 1 "$count" | xargs touch)
    ls_times=() model_times=() panel_times=() model_stalls=() panel_stalls=()
    seconds bash -c "ls -f '$folder' | wc -l" >/dev/null
    drive model "$folder" >/dev/null
    drive window "$folder" >/dev/null
    for _ in $(seq "${rounds:-5}"); do
        ls_times+=("$(seconds bash -c "ls -f '$folder' | wc -l")")
        read -r ms stall < <(drive model "$folder")
        model_times+=("$(awk "BEGIN { printf \"%.3f\", $ms / 1000 }")")
        model_stalls+=("$stall")
        read -r ms stall < <(drive window "$folder")
        panel_times+=("$(awk "BEGIN { printf \"%.3f\", $ms / 1000 }")")
        panel_stalls+=("$stall")
    done
    ls_median=$(median "${ls_times[@]}")
    model_median=$(median "${model_times[@]}")
    panel_median=$(median "${panel_times[@]}")
    printf '%7d files: ls -f %6.3f s   toolkit model %6.3f s   panel %6.3f s\n' \
        "$count" "$ls_median" "$model_median" "$panel_median"
    printf '               panel / ls %s   panel / toolkit model %s\n' \
        "$(ratio "$panel_median" "$ls_median")" "$(ratio "$panel_median" "$model_median")"
    printf '               longest GUI stalls (ms): toolkit model %s; panel %s\n' \
        "${model_stalls[*]}" "${panel_stalls[*]}"
    rm -rf "$folder"
done
