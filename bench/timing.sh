# Timing helpers shared by the benchmark scripts; sourced after "work" (the scratch folder) is set.
# "rounds" (default 5) is the number of timed rounds after the warm-up.

# seconds COMMAND...: the wall-clock time of one run, output dropped.
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    awk "BEGIN { printf \"%.3f\", $end - $start }"
}
median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
run=0
# fresh: a new empty output folder below $work (the previous one goes).
fresh() { run=$((run + 1)); rm -rf "$work/out"; mkdir -p "$work/out/$run"; echo "$work/out/$run"; }
ratio() { awk "BEGIN { printf \"%.2f\", $1 / $2 }"; }

# time_of FUNCTION: the median of the rounds after one warm-up run; FUNCTION gets a fresh folder.
time_of() {
    local f=$1 times=()
    "$f" "$(fresh)" >/dev/null 2>&1 || true
    for _ in $(seq "${rounds:-5}"); do
        times+=("$(seconds "$f" "$(fresh)")")
    done
    median "${times[@]}"
}

# measure LABEL OURS_FUNCTION 7Z_FUNCTION: both warmed up, then alternating rounds; prints the medians
# and their ratio.
measure() {
    local label=$1 ours=$2 theirs=$3 o=() t=()
    "$ours" "$(fresh)" >/dev/null 2>&1 || true
    "$theirs" "$(fresh)" >/dev/null 2>&1 || true
    for _ in $(seq "${rounds:-5}"); do
        local d
        d=$(fresh); o+=("$(seconds "$ours" "$d")")
        d=$(fresh); t+=("$(seconds "$theirs" "$d")")
    done
    local mo mt
    mo=$(median "${o[@]}")
    mt=$(median "${t[@]}")
    printf '%-38s ours %8.3f s   7z %8.3f s   ratio %s\n' "$label" "$mo" "$mt" "$(ratio "$mo" "$mt")"
}
