#!/bin/sh
# The layout check can fail: in copies of the archive folder, one bad include at a time is planted,
# and each must be found; the untouched copy must pass.
#   check_layout_selftest.sh CHECK_LAYOUT ARCHIVE_FOLDER QTWIDGETS_INCLUDE_FOLDER
set -u
checker=$1
archive=$2
widgets=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/layout-selftest.XXXXXXXX")
trap 'rm -rf "$work"' EXIT
status=0

fresh() {
    rm -rf "$work/archive"
    cp -R "$archive" "$work/archive"
}

fresh
if ! sh "$checker" "$work/archive" "$widgets" >"$work/out" 2>&1; then
    echo "the untouched copy fails:"
    cat "$work/out"
    status=1
fi

# FILE|LINE: the include planted at the end of FILE.
plants='codec/instream.cpp|#include "filearchive.h"
codec/extractcallback.h|#include "../codecroad.h"
codec/streambase.cpp|#include "qzformat.h"
qz/qzreader.cpp|#include "codeclibrary.h"
qz/qzformat.h|#include "archivejobrunner.h"
qz/qzwriter.cpp|#include "compressparams.h"
records/cprogressinfo.h|#include "filearchive.h"
filearchive.cpp|#include <QMessageBox>
codec/codeclibrary.cpp|#include <QtWidgets/QWidget>
qzroad.cpp|#include "ui_archiveprogressdlg.h"'
IFS='
'
for plant in $plants; do
    file=${plant%%|*}
    line=${plant#*|}
    fresh
    printf '%s\n' "$line" >>"$work/archive/$file"
    if sh "$checker" "$work/archive" "$widgets" >"$work/out" 2>&1; then
        echo "not found: $line in $file"
        status=1
    elif ! grep -q "archive/$file includes" "$work/out"; then
        echo "found, but not named: $line in $file"
        cat "$work/out"
        status=1
    else
        echo "found: $line in $file"
    fi
done
exit $status
