#!/bin/sh
# Installs the Debian packages that the build, the tests and the demo use, when any is missing.
# Runs as root, or through sudo when it is there.
set -eu

PACKAGES="make cmake g++-mingw-w64-i686 binutils-mingw-w64-i686 googletest \
wine wine32:i386 wine64 slapd ldap-utils xvfb x11-utils imagemagick xauth procps openssl \
gcc libc6-dev libldap-dev wixl msitools zip 389-ds-base \
samba samba-dsdb-modules samba-ad-provision samba-vfs-modules"

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"
    elif command -v sudo >/dev/null 2>&1; then sudo "$@"
    else echo "install-deps: run as root, or install sudo" >&2; exit 1
    fi
}

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
fi
echo "install-deps: installing$missing"
as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
