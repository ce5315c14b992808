#!/usr/bin/env bash
# Runs one test under private folders: run_test.sh [VAR=value...] -- command [args...]
# The folders sit under the system temporary folder with mode 0755, so that a case that runs a
# program as another user can reach them; only the runtime folder is private (0700).
set -u
root=$(mktemp -d /tmp/tomlivar-test.XXXXXXXX) || exit 1
chmod 755 "$root"
for d in home config configdirs data datadirs cache tmp; do
    mkdir -m 755 "$root/$d"
done
mkdir -m 700 "$root/runtime"

unset LC_ALL LC_MESSAGES LANGUAGE TomlivarLog
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_CONFIG_DIRS="$root/configdirs" \
       XDG_DATA_HOME="$root/data" XDG_CACHE_HOME="$root/cache" TMPDIR="$root/tmp" \
       XDG_RUNTIME_DIR="$root/runtime" QT_QPA_PLATFORM=offscreen LANG=C.UTF-8
# Machine-wide files a test writes (desktop entries) land in the first folder; the system's own stay
# readable behind it.
export XDG_DATA_DIRS="$root/datadirs:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"

while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    export "$1"
    shift
done
shift

"$@"
rc=$?
# Immutable files left by a test that provoked access errors would stop the removal.
chattr -R -i "$root" >/dev/null 2>&1
rm -rf "$root"
exit $rc
