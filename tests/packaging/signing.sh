#!/usr/bin/env bash
# The packages signed with a throw-away certificate, as scripts/windows.sh
# signs them with the builder's:
#
#   bash tests/packaging/signing.sh BUILD-WIN-DIR
#
# Makes a certificate authority and a code-signing certificate with openssl,
# runs cpack on the Windows build with them into a folder of its own, and
# verifies skerrow.exe (from the archive and from the MSI), the setup and the
# MSI with osslsigncode against that authority; the password is in no output.
# Then a wrong password and a damaged certificate: each must stop both the
# check scripts/windows.sh makes first and CPack, saying which it is.
set -u
build=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
sign=$root/scripts/windows/sign.sh
work=$(mktemp -d /tmp/skerrow-signing.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "PASS: $*"; }
version=$(sed -n 's/^project(Skerrow VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name=skerrow-$version-win64

cd "$work" || exit 1
openssl rand -hex 16 >password
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Skerrow throw-away CA" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=Skerrow throw-away signer" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >signer.ext
openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile signer.ext -out signer.pem 2>/dev/null
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -passout file:password -out signer.p12
[ -s signer.p12 ] || { echo "could not make the throw-away certificate"; exit 1; }

# cpack_with P12 PASSWORD-FILE OUT: the build's packages into OUT.
cpack_with() {
    (cd "$build" && SKERROW_SIGN_PKCS12=$1 SKERROW_SIGN_PASSWORD_FILE=$2 cpack -B "$3") >"$3.log" 2>&1
}
verify() {
    local what=$1 file=$2 out
    if out=$(osslsigncode verify -CAfile "$work/ca.pem" -in "$file" 2>&1) && grep -q 'Signature verification: ok' <<<"$out"; then
        pass "$what is signed by the throw-away certificate"
    else
        fail "$what does not verify:"; tail -n 5 <<<"$out"
    fi
}

if out=$(SKERROW_SIGN_PKCS12=$work/signer.p12 SKERROW_SIGN_PASSWORD_FILE=$work/password bash "$sign" check 2>&1); then
    pass "the check accepts the certificate: $out"
else
    fail "the check refuses the certificate: $out"
fi
if cpack_with "$work/signer.p12" "$work/password" "$work/signed"; then
    verify "the setup" "$work/signed/$name-setup.exe"
    verify "the MSI" "$work/signed/$name.msi"
    mkdir zip msi
    unzip -q "$work/signed/$name.zip" "$name/bin/skerrow.exe" -d zip
    verify "skerrow.exe in the archive" "zip/$name/bin/skerrow.exe"
    (cd msi && msiextract "$work/signed/$name.msi" >/dev/null)
    exe=$(find msi -iname skerrow.exe | head -n1)
    [ -n "$exe" ] && verify "skerrow.exe in the MSI" "$exe" || fail "no skerrow.exe in the MSI"
    grep -qF "$(cat password)" "$work/signed.log" && fail "the password is in CPack's output" ||
        pass "the password is in no output"
else
    fail "cpack with the certificate failed:"; tail -n 20 "$work/signed.log"
fi

# refused WHAT P12 PASSWORD-FILE WORDS: the check and CPack both stop, and
# both say WORDS.
refused() {
    local what=$1 p12=$2 pw=$3 words=$4 out
    if out=$(SKERROW_SIGN_PKCS12=$p12 SKERROW_SIGN_PASSWORD_FILE=$pw bash "$sign" check 2>&1); then
        fail "$what: the check passed"
    elif grep -qi "$words" <<<"$out"; then
        pass "$what: the check stops: $out"
    else
        fail "$what: the check stops without saying \"$words\": $out"
    fi
    if cpack_with "$p12" "$pw" "$work/out-$what"; then
        fail "$what: cpack went on"
    elif grep -qi "$words" "$work/out-$what.log" && grep -q 'Signing .* failed' "$work/out-$what.log"; then
        pass "$what: cpack stops: $(grep -i "$words" "$work/out-$what.log" | head -n1)"
    else
        fail "$what: cpack stops without saying \"$words\":"; tail -n 10 "$work/out-$what.log"
    fi
    ls "$work/out-$what"/*.msi "$work/out-$what"/*-setup.exe >/dev/null 2>&1 && fail "$what: a package was made" ||
        pass "$what: no package made"
}
echo "not the password" >wrong-password
refused wrong-password "$work/signer.p12" "$work/wrong-password" "wrong password"
head -c 700 signer.p12 >damaged.p12
refused damaged "$work/damaged.p12" "$work/password" "damaged"

[ "$failures" = 0 ] && echo "All checks passed (signing)." || echo "$failures checks failed (signing)."
[ "$failures" = 0 ]
