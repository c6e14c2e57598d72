#!/bin/sh
# A test CA and a server certificate for 127.0.0.1, made here with openssl, and a slapd that
# speaks StartTLS on CORVANE_TLS_PORT and LDAPS on CORVANE_LDAPS_PORT and answers nothing below a
# security strength of 128 (security ssf=128), so that nothing works in clear text.
#   tls-fixture.sh WORKDIR LDIF [LDIF ...]
set -eu
: "${CORVANE_PORTS_FILE:?the ports fixture did not run}"
. "$CORVANE_PORTS_FILE"
workdir=$1
shift
certs=$workdir-certs # slapd-start.sh empties the work directory itself
rm -rf "$certs"
sh "$(dirname "$0")/test-ca.sh" "$certs"
cat >"$certs/tls.conf" <<END
TLSCACertificateFile $certs/ca.crt
TLSCertificateFile $certs/server.crt
TLSCertificateKeyFile $certs/server.key
security ssf=128
END
exec "$(dirname "$0")/../../scripts/slapd-start.sh" "$workdir" \
    "ldap://127.0.0.1:$CORVANE_TLS_PORT/ ldaps://127.0.0.1:$CORVANE_LDAPS_PORT/" "include $certs/tls.conf" "$@"
