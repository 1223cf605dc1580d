#!/usr/bin/env bash
# The packages' SHA256SUMS, as someone who downloads them checks it:
#
#   bash tests/packaging/checksums.sh FOLDER VERSION
#
# The file names the setup, the archive and the MSI, each by its bare name;
# `sha256sum -c` passes on a copy of the four files in a folder of their own,
# and fails once a byte of a package is changed.
set -u
folder=$(realpath "$1")
version=$2
work=$(mktemp -d /tmp/skerrow-checksums.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "PASS: $*"; }

names=$(awk '{ print $2 }' "$folder/SHA256SUMS" | sort | paste -sd' ')
want="skerrow-$version-win64-setup.exe skerrow-$version-win64.msi skerrow-$version-win64.zip"
[ "$names" = "$want" ] && pass "SHA256SUMS names $want" || fail "SHA256SUMS names '$names', not '$want'"
for name in $want; do cp "$folder/$name" "$work/" 2>/dev/null; done
cp "$folder/SHA256SUMS" "$work/"
if out=$(cd "$work" && sha256sum -c SHA256SUMS 2>&1); then
    pass "sha256sum -c: $(paste -sd' ' <<<"$out")"
else
    fail "sha256sum -c: $out"
fi
# One byte of the MSI changed, past its header.
msi=$work/skerrow-$version-win64.msi
byte=$(od -An -tu1 -j 4096 -N1 "$msi" | tr -d ' ')
printf "$(printf '\\%03o' $(( (byte + 1) % 256 )))" | dd of="$msi" bs=1 seek=4096 conv=notrunc status=none
if (cd "$work" && sha256sum -c --quiet SHA256SUMS >/dev/null 2>&1); then
    fail "sha256sum -c passes with a changed MSI"
else
    pass "sha256sum -c fails once the MSI has changed"
fi
[ "$failures" = 0 ] && echo "All checks passed (checksums)." || echo "$failures checks failed (checksums)."
[ "$failures" = 0 ]
