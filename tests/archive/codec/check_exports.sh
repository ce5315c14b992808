#!/bin/sh
# Fails when an executable of the given folders exports one of the Windows names that the codec
# library exports too: the library's own calls would then bind to it. The one test built to export
# such a name on purpose is left out.
set -u
names='SysAllocString SysAllocStringLen SysFreeString SysStringLen VariantClear GetLastError SetLastError'
status=0
checked=0
for dir in "$@"; do
    for f in "$dir"/*; do
        [ -f "$f" ] && [ -x "$f" ] || continue
        case "$(basename "$f")" in tst_codecdeepbind) continue ;; esac
        [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
        exported=$(nm -D --defined-only "$f" 2>/dev/null | awk '{print $NF}')
        for n in $names; do
            if printf '%s\n' "$exported" | grep -qx "$n"; then
                echo "$f exports $n"
                status=1
            fi
        done
        checked=$((checked + 1))
    done
done
echo "checked $checked executables"
[ "$checked" -gt 0 ] || status=1
exit $status
