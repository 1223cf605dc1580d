#!/usr/bin/env bash
# Runs the tests under ThreadSanitizer and sums up its reports per test.
#
#   bash scripts/tsan.sh              every test (as root: socket tests need the network lab)
#   bash scripts/tsan.sh -L lab       only the tests that run in the lab; arguments select tests as for ctest
#
# ThreadSanitizer sees only the ordering that instrumented code does, and queued connections hand their
# arguments over under a mutex inside QtCore. So QtCore and QtNetwork are built with ThreadSanitizer from
# Debian's own source package, once (scripts/tsan/qt.sh: about 50 minutes on 2 shared cores, then cached in
# ~/.cache/skerrow/qt-5.15.8-tsan/; the patches beside it mend QtCore's own ordering where TSan rightly
# finds a race inside QtCore), and the tests load them through an rpath of the TSan build instead of
# Debian's; Qt Gui, Widgets and Test stay Debian's. Builds the suite with -DSKERROW_TSAN=ON in build-tsan/
# and runs the selected tests one at a time through CTest, so the tests labelled "lab" run inside
# tests/lab/netlab.sh as always. TSAN_OPTIONS point at tests/tsan.supp, which lists what remains in the
# other, uninstrumented system libraries, each with its reason. Any other report fails its test, even when
# all its checks pass. A test's reports are in build-tsan/tsan-reports/<test>.tsan.<pid>, its output in
# build-tsan/tsan-reports/<test>.log. SKERROW_BUILD_JOBS, when set, limits the jobs of both builds (the Qt
# one's default is 2; the suite's, Ninja's own, or CMAKE_BUILD_PARALLEL_LEVEL).
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/deps.sh
sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"

cached=$(bash scripts/tsan/qt.sh | tail -n1)

dir=build-tsan
# The cache lies in root's home, which another user cannot enter, and some tests run a program of theirs as
# nobody (the address check needs no rights): the build loads a copy of the libraries kept in its own folder.
qtlib="$root/$dir/qt-tsan-lib"
mkdir -p "$qtlib"
cp -a "$cached"/libQt5Core.so* "$cached"/libQt5Network.so* "$qtlib/"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSKERROW_WERROR=ON -DSKERROW_TSAN=ON -DCMAKE_BUILD_RPATH="$qtlib" >/dev/null
cmake --build "$dir" ${SKERROW_BUILD_JOBS:+-j "$SKERROW_BUILD_JOBS"}

# Every test, the program and the tools they start must load the instrumented QtCore and QtNetwork:
# one that loaded Debian's would show races in every queued connection. (The packaging test's installed
# copy in stage/ carries no build rpath, as an installed program must not.)
while read -r binary; do
    libs=$(ldd "$binary" 2>/dev/null) || continue
    for lib in libQt5Core.so.5 libQt5Network.so.5; do
        if grep -q "$lib => " <<<"$libs" && ! grep -q "$lib => $qtlib/" <<<"$libs"; then
            echo "tsan: $binary loads $lib from elsewhere than $qtlib" >&2
            exit 1
        fi
    done
done < <(find "$dir" -type f -perm -u+x ! -name '*.so*' ! -path '*/CMakeFiles/*' ! -path '*/stage/*')

reports="$root/$dir/tsan-reports"
rm -rf "$reports"
mkdir -p "$reports"

mapfile -t tests < <(cd "$dir" && ctest -N "$@" | sed -n 's/^ *Test *#[0-9]*: *//p')
if [ ${#tests[@]} -eq 0 ]; then
    echo "tsan: no test selected" >&2
    exit 2
fi

options="suppressions=$root/tests/tsan.supp:halt_on_error=0:second_deadlock_stack=1:exitcode=66"
options="$options:print_suppressions=1"

failed=()
for t in "${tests[@]}"; do
    echo "=== $t"
    if (cd "$dir" && $sudo env TSAN_OPTIONS="$options:log_path=$reports/$t.tsan" \
            ctest -V -R "^${t}\$") >"$reports/$t.log" 2>&1; then
        echo "passed"
    else
        failed+=("$t")
        echo "FAILED (output: $dir/tsan-reports/$t.log)"
    fi
done

echo
echo "=== ThreadSanitizer summary: ${#tests[@]} test(s); reports in $dir/tsan-reports/"
total=0
for t in "${tests[@]}"; do
    files=("$reports/$t".tsan.*)
    [ -e "${files[0]}" ] || files=()
    count=0
    if [ ${#files[@]} -gt 0 ]; then
        count=$(cat "${files[@]}" | grep -c '^WARNING: ThreadSanitizer:' || true)
    fi
    total=$((total + count))
    status=passed
    for f in "${failed[@]+"${failed[@]}"}"; do [ "$f" = "$t" ] && status=FAILED; done
    # A report fails its test even when the test passed: one from a program
    # the test started does not change the test's own exit status.
    if [ "$count" -gt 0 ] && [ "$status" = passed ]; then
        status=FAILED
        failed+=("$t")
    fi
    checks=$(sed -n 's/^\([0-9]*: \)\{0,1\}Totals: \([0-9]*\) passed, \([0-9]*\) failed.*/\2 passed, \3 failed/p' "$reports/$t.log" | head -n1)
    printf '%-30s %-7s %3d report(s)   checks: %s\n' "$t" "$status" "$count" "${checks:-no QtTest totals}"
    [ ${#files[@]} -gt 0 ] || continue
    # Where each report lies, and which suppressions matched how often.
    cat "${files[@]}" | sed -n "s|^SUMMARY: ThreadSanitizer: |    |p" | sed "s|$root/||g" | sort | uniq -c
    cat "${files[@]}" | sed -n 's/^ *\([0-9][0-9]*\) \([a-z_]*:.*\)$/\2 \1/p' |
        awk '{n[$1] += $2} END {for (s in n) printf "    suppressed %4d x %s\n", n[s], s}' | sort
done
echo "=== $total report(s) in all; ${#failed[@]} test(s) failed${failed[*]:+: ${failed[*]}}"
[ ${#failed[@]} -eq 0 ]
