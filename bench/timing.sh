# Timing helpers shared by the benchmark scripts; sourced after "work" (the scratch folder) is set.
# "rounds" (default 5) is the number of timed rounds after the warm-up.

# private_folders: HOME, the XDG folders and the offscreen platform below "$work", for drivers that run
# the program's window, which reads and writes settings.
private_folders() {
    export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/etc XDG_DATA_HOME=$work/data \
           XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen LANG=C.UTF-8
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset TomlivarLog
}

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

# run_timed FUNCTION FOLDER: the seconds of one run: its wall-clock time, or, for a function named in
# "self_timed", the last line it prints (a fresh process that times its own span of work).
run_timed() {
    if [[ " ${self_timed:-} " == *" $1 "* ]]; then
        "$1" "$2" 2>/dev/null | tail -n 1
    else
        seconds "$1" "$2"
    fi
}

# measure LABEL OURS_FUNCTION 7Z_FUNCTION: both warmed up, then alternating rounds; prints the medians
# and their ratio.
measure() {
    local label=$1 ours=$2 theirs=$3 o=() t=()
    "$ours" "$(fresh)" >/dev/null 2>&1 || true
    "$theirs" "$(fresh)" >/dev/null 2>&1 || true
    for _ in $(seq "${rounds:-5}"); do
        local d
        d=$(fresh); o+=("$(run_timed "$ours" "$d")")
        d=$(fresh); t+=("$(run_timed "$theirs" "$d")")
    done
    local mo mt
    mo=$(median "${o[@]}")
    mt=$(median "${t[@]}")
    printf '%-38s ours %8.3f s   7z %8.3f s   ratio %s\n' "$label" "$mo" "$mt" "$(ratio "$mo" "$mt")"
}
