#!/bin/sh
# A test CA and a server certificate for 127.0.0.1 (and localhost), made with openssl, for the
# fixtures that speak TLS: CERTDIR/ca.crt, server.crt, server.key.
#   test-ca.sh CERTDIR
set -eu
certs=$1
mkdir -p "$certs"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Corvane Test CA" \
    -keyout "$certs/ca.key" -out "$certs/ca.crt" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" \
    -keyout "$certs/server.key" -out "$certs/server.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' >"$certs/san.cnf"
openssl x509 -req -days 2 -in "$certs/server.csr" -CA "$certs/ca.crt" -CAkey "$certs/ca.key" \
    -CAcreateserial -extfile "$certs/san.cnf" -out "$certs/server.crt" 2>/dev/null
