#!/usr/bin/env bash
# Authenticode signatures for the Windows files, with osslsigncode, when the
# builder names a code-signing certificate:
#
#   SKERROW_SIGN_PKCS12         the certificate and its key, a PKCS#12 file
#   SKERROW_SIGN_PASSWORD_FILE  a file whose first line is its password
#   SKERROW_SIGN_TIMESTAMP_URL  optional: an RFC 3161 time-stamp server, so
#                               that the signature outlives the certificate
#
#   sign.sh check     says in one line whether the files will be signed, and
#                     fails when the certificate cannot be used
#   sign.sh FILE...   signs each file in place (an .exe or an .msi)
#
# The password is read from its file by openssl and osslsigncode themselves:
# it is never on a command line, in the environment or in the log.
set -eu
pkcs12=${SKERROW_SIGN_PKCS12:-}
password=${SKERROW_SIGN_PASSWORD_FILE:-}
timestamp=${SKERROW_SIGN_TIMESTAMP_URL:-}

die() { echo "Signing: $*" >&2; exit 1; }

check() {
    [ -n "$password" ] || die "SKERROW_SIGN_PKCS12 is set, SKERROW_SIGN_PASSWORD_FILE (the file with its password) is not"
    [ -f "$pkcs12" ] && [ -r "$pkcs12" ] || die "the certificate $pkcs12 (SKERROW_SIGN_PKCS12) is not a readable file"
    [ -f "$password" ] && [ -r "$password" ] || die "the password file $password (SKERROW_SIGN_PASSWORD_FILE) is not a readable file"
    command -v osslsigncode >/dev/null || die "osslsigncode is not installed (scripts/windows/toolchain.sh)"
    local out
    # Certificates exported by Windows use algorithms that OpenSSL 3 keeps
    # in its legacy provider.
    if ! out=$(openssl pkcs12 -in "$pkcs12" -passin "file:$password" -noout 2>&1) &&
       ! out=$(openssl pkcs12 -legacy -in "$pkcs12" -passin "file:$password" -noout 2>&1); then
        if grep -qi 'invalid password\|mac verify' <<<"$out"; then
            die "wrong password for the certificate $pkcs12 (SKERROW_SIGN_PASSWORD_FILE names $password)"
        fi
        # OpenSSL's line without its codes: "asn1 encoding routines: not enough data".
        die "the certificate $pkcs12 is not a PKCS#12 file that can be read (damaged?): $(head -n1 <<<"$out" |
            sed 's/^[^:]*:error:[^:]*:\([^:]*\):[^:]*:\([^:]*\):.*/\1: \2/')"
    fi
}

if [ -z "$pkcs12" ]; then
    [ "${1:-}" = check ] && echo "Signing: no certificate given (SKERROW_SIGN_PKCS12), the files are not signed."
    exit 0
fi
check
if [ "${1:-}" = check ]; then
    echo "Signing: skerrow.exe, the setup and the MSI with $pkcs12, $([ -n "$timestamp" ] && echo "time-stamped by $timestamp" || echo "not time-stamped (no SKERROW_SIGN_TIMESTAMP_URL)")."
    exit 0
fi

for file in "$@"; do
    signed=$file.signed
    rm -f "$signed"
    args=(sign -pkcs12 "$pkcs12" -readpass "$password" -h sha256 -n Skerrow)
    [ -n "$timestamp" ] && args+=(-ts "$timestamp")
    if ! out=$(osslsigncode "${args[@]}" -in "$file" -out "$signed" 2>&1); then
        rm -f "$signed"
        die "osslsigncode could not sign $file: $(tail -n3 <<<"$out" | tr '\n' ' ')"
    fi
    mv -f "$signed" "$file"
    echo "Signed $(basename "$file")"
done
