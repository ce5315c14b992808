#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ and runs
# every test there. Any sanitizer report fails the test that caused it.
#   scripts/sanitize.sh [ctest arguments...]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
source scripts/packages.sh

flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -D_GLIBCXX_ASSERTIONS"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags"
cmake --build build-asan -j"$(nproc)"

# A sanitizer's exit code (86) is one that no program of ours uses, so a test that expects a child's
# failure still sees the report as a fault; the address and leak reports also go to files, which fail
# the run even when a test ran a program and did not check it. The full unwinder on malloc reaches
# the frames of Qt's libraries, which have no frame pointers, so that the suppression can match.
# Some tests run a program as another user, so the reports and the suppressions lie in a folder that
# every user can reach, whatever the modes of the folders above this checkout.
shared=$(mktemp -d /tmp/tomlivar-sanitizer.XXXXXXXX)
trap 'rm -rf "$shared"' EXIT
chmod 755 "$shared"
reports="$shared/reports"
mkdir -m 1777 "$reports"
install -m 644 tests/tools/lsan.supp "$shared/lsan.supp"
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:fast_unwind_on_malloc=0:exitcode=86:log_path=$reports/asan"
export LSAN_OPTIONS="suppressions=$shared/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=86"
status=0
ctest --test-dir build-asan --output-on-failure -j"$(nproc)" "$@" || status=$?
if [ -n "$(ls -A "$reports")" ]; then
    echo "Sanitizer reports:"
    for f in "$reports"/*; do
        echo "== $f"
        cat "$f"
    done
    status=1
fi
exit $status
