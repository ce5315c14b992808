#!/bin/sh
# Fails when a file of the archive engine includes across the walls of its rooms:
#   archive/records/  the job records: nothing of the worker, the codec binding or the "qz" format;
#   archive/qz/       the "qz" format: nothing of the worker, the codec binding or the records;
#   archive/codec/    the codec binding: nothing of the worker or the "qz" format;
#   archive/          the worker: any room;
# and when any of them includes a widget header. A header counts by its name, wherever the include
# says it lies; widget headers are those of the QtWidgets folder given, and the forms' ui_*.h.
#   check_layout.sh ARCHIVE_FOLDER QTWIDGETS_INCLUDE_FOLDER
set -u
archive=$1
widgets=$2
[ -d "$archive/codec" ] && [ -d "$archive/qz" ] && [ -d "$archive/records" ] || {
    echo "$archive holds no codec, qz and records folders"
    exit 1
}
[ -f "$widgets/QWidget" ] || {
    echo "$widgets is no QtWidgets include folder"
    exit 1
}

lists=$(mktemp -d "${TMPDIR:-/tmp}/layout.XXXXXXXX")
trap 'rm -rf "$lists"' EXIT
# The header names of each room and of the widgets, one a line.
names() { for f in "$1"/*.h; do [ -f "$f" ] && basename "$f"; done; }
names "$archive" >"$lists/worker"
names "$archive/codec" >"$lists/codec"
names "$archive/qz" >"$lists/qz"
names "$archive/records" >"$lists/records"
ls "$widgets" >"$lists/widgets"

# The names a file includes, one a line, without their folders.
includes() {
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]\([^">]*\)[">].*/\1/p' "$1" | sed 's|.*/||'
}

status=0
checked=0
# check FILE ROOMS...: FILE may include nothing of the rooms given, and no widget header.
check() {
    file=$1
    shift
    includes "$file" >"$lists/included"
    for room in "$@"; do
        for name in $(grep -xFf "$lists/$room" "$lists/included"); do
            echo "$file includes $name of the $room room"
            status=1
        done
    done
    for name in $(grep -xFf "$lists/widgets" "$lists/included"; grep -x 'ui_.*\.h' "$lists/included"); do
        echo "$file includes the widget header $name"
        status=1
    done
    checked=$((checked + 1))
}

# One path a line: paths may hold blanks.
IFS='
'
for f in $(find "$archive" -name '*.h' -o -name '*.cpp' | sort); do
    case ${f#"$archive"/} in
    records/*) check "$f" worker codec qz ;;
    qz/*) check "$f" worker codec records ;;
    codec/*) check "$f" worker qz ;;
    *) check "$f" ;;
    esac
done
echo "checked $checked files"
[ "$checked" -gt 0 ] || status=1
exit $status
