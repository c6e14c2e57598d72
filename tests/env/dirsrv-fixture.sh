#!/bin/sh
# Starts a throwaway 389 Directory Server on loopback for the tests whose groups nest (memberOf
# for direct and nested groups): LDAP, StartTLS capable, on CORVANE_DIRSRV_PORT and LDAPS on
# CORVANE_DIRSRV_LDAPS_PORT. WORKDIR is emptied first (a server still running there is stopped).
#   dirsrv-fixture.sh WORKDIR LDIF
# LDIF holds the whole tree of dc=example,dc=org, the suffix entry and its ACI included; it is
# added online, after the memberOf plug-in is on, so that each group's add fills memberOf.
# Left for the tests:
#   WORKDIR/dirsrv.pid    the server's PID, for pid-stop.sh
#   WORKDIR/access        the access log, unbuffered: each BIND or SRCH is there once answered
#   WORKDIR/errors        the error log
#   WORKDIR/certs/ca.crt  the CA of the server's certificate (CN and IP 127.0.0.1): LDAPTLS_CACERT
#   WORKDIR/dm.pw         the password of cn=Directory Manager (no newline: ldap* -y)
# The instance lives in WORKDIR: dscreate gets a private prefix, WORKDIR/root, as "dscreate
# ds-root" makes one for ordinary users, so nothing goes to /etc/dirsrv, /var/lib/dirsrv,
# /run/dirsrv, /var/log/dirsrv or systemd. The one exception: while it runs, ns-slapd keeps a
# POSIX semaphore, /dev/shm/sem.slapd-INSTANCE.stats, which it removes when it stops cleanly (a
# KILL leaves it). Hence the instance name is unique to WORKDIR, and a re-run removes its own.
set -eu
: "${CORVANE_PORTS_FILE:?the ports fixture did not run}"
. "$CORVANE_PORTS_FILE"
workdir=$1 ldif=$2
here=$(dirname "$0")
scripts=$here/../../scripts
port=$CORVANE_DIRSRV_PORT ldaps_port=$CORVANE_DIRSRV_LDAPS_PORT
dm_pw=corvane-dm-pw

fail() {
    echo "dirsrv-fixture: $*" >&2
    exit 1
}
for tool in /usr/sbin/ns-slapd /usr/sbin/dscreate /usr/bin/certutil /usr/bin/pk12util \
    /usr/bin/ldapadd /usr/bin/ldapsearch; do
    [ -x "$tool" ] || fail "$tool is missing (scripts/install-deps.sh)"
done
[ -f "$ldif" ] || fail "no LDIF $ldif"

mkdir -p "$workdir"
work=$(cd "$workdir" && pwd)
[ "$work" != / ] || fail "refusing to empty /"
root=$work/root
instance=corvane-$(printf '%s' "$work" | cksum | cut -d ' ' -f 1)
config=$root/etc/dirsrv/slapd-$instance
# dscreate configures the server through its ldapi socket, whose path must fit a sockaddr_un.
socket=$root/run/slapd-$instance.socket
[ ${#socket} -lt 108 ] || fail "WORKDIR is too long a path for the socket $socket"

stop_all() {
    "$scripts/pid-stop.sh" "$work/dirsrv.pid"
    # the server that dscreate starts for itself, if dscreate failed before stopping it
    "$scripts/pid-stop.sh" "$root/run/dirsrv/slapd-$instance.pid"
    rm -f "/dev/shm/sem.slapd-$instance.stats"
}
stop_all
rm -rf "$work"
mkdir -p "$work"
trap 'status=$?; [ $status = 0 ] || stop_all; exit $status' EXIT

# --- the private prefix ------------------------------------------------------------------------
# With PREFIX set, lib389 takes every path from PREFIX/share/dirsrv/inf/defaults.inf: everything
# the instance writes goes below the prefix, its logs straight into WORKDIR; the binaries, the
# plug-ins and the system schema stay the package's. dse.ldif is made from our copy of its
# template, so that even the server dscreate starts listens on 127.0.0.1 only.
mkdir -p "$root/share/dirsrv/inf" "$root/share/dirsrv/data" "$root/etc/dirsrv" "$root/tmp"
cp -r /etc/dirsrv/config /etc/dirsrv/schema "$root/etc/dirsrv/"
sed -e "s# = /# = $root/#" \
    -e "s#^\(bin_dir\|sbin_dir\|lib_dir\|plugin_dir\|system_schema_dir\) = $root/#\1 = /#" \
    -e "s#^prefix = .*#prefix = $root#" \
    -e "s#^data_dir = .*#data_dir = $root/share#" \
    -e "s#^with_systemd = .*#with_systemd = 0#" \
    -e "s#^with_selinux = .*#with_selinux = no#" \
    -e "s#^user = .*#user = root#" -e "s#^group = .*#group = root#" \
    -e "s#^log_dir = .*#log_dir = $work#" \
    -e "s#^\(access\|audit\|error\|security\)_log = .*/#\1_log = $work/#" \
    -e "s#^db_home_dir = .*#db_home_dir = $root/var/lib/dirsrv/slapd-{instance_name}/db#" \
    /usr/share/dirsrv/inf/defaults.inf >"$root/share/dirsrv/inf/defaults.inf"
# cn=config: loopback only, and each access-log line written as it happens. The memberOf plug-in
# on, adding the object class that allows memberOf to the entries it gives it to.
awk '/^dn: / { entry = tolower($0) }
    entry == "dn: cn=memberof plugin,cn=plugins,cn=config" && /^nsslapd-pluginenabled:/ {
        print "nsslapd-pluginenabled: on"; print "memberOfAutoAddOC: nsMemberOf"; next }
    { print }
    entry == "dn: cn=config" && /^dn: / { print "nsslapd-listenhost: 127.0.0.1"
        print "nsslapd-securelistenhost: 127.0.0.1"
        print "nsslapd-accesslog-logbuffering: off" }' \
    /usr/share/dirsrv/data/template-dse.ldif >"$root/share/dirsrv/data/template-dse.ldif"

# The LMDB back end rather than Berkeley DB: half a megabyte on disk instead of a hundred, and it
# stops in a fraction of a second, well within pid-stop.sh's wait (BDB took near 4 s).
cat >"$work/instance.inf" <<END
[general]
full_machine_name = localhost
strict_host_checking = False
selinux = False
systemd = False
start = False

[slapd]
instance_name = $instance
prefix = $root
user = root
group = root
port = $port
secure_port = $ldaps_port
self_sign_cert = False
root_password = $dm_pw
db_lib = mdb

[backend-userroot]
suffix = dc=example,dc=org
END
(umask 077 && printf '%s' "$dm_pw" >"$work/dm.pw")

export PREFIX="$root"
# Debian's dscreate needs Debian's python3 (lib389), whatever python3 comes first on PATH. Without
# DEBUGGING, a failed dscreate removes the instance's directories, WORKDIR (its log_dir) with its
# own log among them; with it, dscreate leaves them, and stop_all ends what it started.
DEBUGGING=1 /usr/bin/python3 /usr/sbin/dscreate from-file "$work/instance.inf" \
    >"$work/dscreate.log" 2>&1 || { cat "$work/dscreate.log" >&2; fail "dscreate failed"; }

# --- TLS ---------------------------------------------------------------------------------------
# The same kind of CA and 127.0.0.1 certificate as tls-fixture.sh's, in the instance's NSS
# database under the nickname that its cn=RSA,cn=encryption entry names, Server-Cert.
certs=$work/certs
sh "$(dirname "$0")/test-ca.sh" "$certs"
openssl pkcs12 -export -name Server-Cert -in "$certs/server.crt" -inkey "$certs/server.key" \
    -passout pass: -out "$certs/server.p12"
certutil -A -d "sql:$config" -f "$config/pwdfile.txt" -n "Corvane Test CA" -t CT,, \
    -a -i "$certs/ca.crt"
pk12util -i "$certs/server.p12" -d "sql:$config" -k "$config/pwdfile.txt" -W "" >/dev/null
# dscreate has set nsslapd-secureport; security on, read at start, opens it and allows StartTLS.
awk '{ print } $0 == "dn: cn=config" { print "nsslapd-security: on" }' \
    "$config/dse.ldif" >"$config/dse.ldif.new"
mv "$config/dse.ldif.new" "$config/dse.ldif"

# --- start and load ----------------------------------------------------------------------------
# ns-slapd detaches and writes its PID itself (in the foreground, with -d 0, it would write no
# error log). What it prints before detaching goes to startup.log, not to ctest's pipes.
/usr/sbin/ns-slapd -D "$config" -i "$work/dirsrv.pid" </dev/null >"$work/startup.log" 2>&1 ||
    { cat "$work/startup.log" >&2; fail "ns-slapd did not start"; }
# Ready once the port answers; bounded, and over early if the server ended.
i=0
until [ -s "$work/dirsrv.pid" ] && ldapsearch -x -o nettimeout=2 -H "ldap://127.0.0.1:$port" \
    -b "" -s base 1.1 >/dev/null 2>&1; do
    i=$((i + 1))
    if [ $i -ge 200 ] ||
        { [ -s "$work/dirsrv.pid" ] && ! kill -0 "$(cat "$work/dirsrv.pid")" 2>/dev/null; }; then
        tail -n 20 "$work/errors" >&2
        fail "the server did not start on port $port"
    fi
    sleep 0.1
done
# The plug-in writes memberOf within each add: once ldapadd returns, every entry has it.
ldapadd -x -H "ldap://127.0.0.1:$port" -D "cn=Directory Manager" -y "$work/dm.pw" \
    -f "$ldif" >/dev/null
