#!/bin/bash
# Provisions and starts a throwaway Samba AD domain controller (EXAMPLE.COM, NetBIOS EXAMPLE) for
# the tests that need a real Active Directory: group nesting through member, the IN_CHAIN
# matching rule, primaryGroupID, objectSid, continuation references, and AD's own rules (simple
# binds only under TLS, anonymous searches refused).
#   samba-fixture.sh WORKDIR
# Samba's LDAP ports (389, 636, 3268, 3269) cannot be moved, so each server takes a loopback
# address of its own, 127.77.0.N, the first one that no other fixture claims and where nothing
# listens. Everything lives in WORKDIR, which is emptied first. Left for the tests:
#   WORKDIR/address.env    CORVANE_SAMBA_ADDRESS=127.77.0.N, and the domain's fixed SID
#   WORKDIR/samba.pid      the server's PID, for scripts/pid-stop.sh (one process: -M single)
#   WORKDIR/samba.log      the server's log, one line a message: a simple bind's name
#                          ("BindSimple dn: NAME") and outcome ("Auth: [LDAP,simple bind/TLS]
#                          user [EXAMPLE]\[NAME] ... status [NT_STATUS_OK] ..."), a search's
#                          attributes ("SearchRequest: attrs: [A]", one line each), scope, base
#                          and filter ("ldb_request SUB dn=BASE filter=FILTER") and result
#                          ("ldapsrv_SearchRequest: LDAP Query: ... result: Success")
#   WORKDIR/certs/ca.crt   the CA of the server's certificate (IP 127.77.0.N), for LDAPTLS_CACERT
#   WORKDIR/admin.pw       the password of CN=Administrator,CN=Users,DC=example,DC=com
#   WORKDIR/smb.conf       the server's whole configuration (for samba-tool -s, smbcontrol -s)
# Search accounts in each state a domain controller refuses, under OU=accounts, each with the
# password NAME-pw: idle-reader disabled, expired-reader expired, renew-reader to change its
# password at next logon; counted-reader and locked-reader locked after 5 bad passwords, by a
# password settings object of their own, so that no other user of the domain can be locked.
# Controls are logged only by ldb's trace, some 150 kB a connection: a test that needs them turns
# it on for a while with  smbcontrol -s WORKDIR/smb.conf samba debug "10 auth:1 ldb:11 ...",
# and back with the level in WORKDIR/smb.conf.
# In the environment, CORVANE_SAMBA_LOG_LEVEL replaces the log level, CORVANE_SAMBA_MAX_RUNTIME
# the seconds after which a forgotten server ends itself, and CORVANE_SAMBA_STRONG_AUTH=no lets
# simple binds through in clear text (the benchmark: Wine's client loses answers that span TLS
# records).
set -eu
workdir=$1
here=$(dirname "$0")
scripts=$here/../../scripts

for tool in /usr/sbin/samba /usr/bin/samba-tool /usr/bin/python3 /usr/bin/openssl /usr/bin/flock; do
    [ -x "$tool" ] || { echo "samba-fixture: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

"$scripts/pid-stop.sh" "$workdir/samba.pid"
rm -rf "$workdir"
mkdir -p "$workdir"
work=$(cd "$workdir" && pwd)
[ "$work" != / ] || { echo "samba-fixture: refusing WORKDIR /" >&2; exit 1; }
# The server's unix sockets (WORKDIR/dc/private/ldap_priv/ldapi, msg.sock/PID) must fit a
# sockaddr_un (108 bytes).
[ ${#work} -le 70 ] || { echo "samba-fixture: WORKDIR path too long for Samba's sockets" >&2; exit 1; }

# Fixed, so that the tests can expect SIDs: RIDs are handed out in the order of creation below.
domain_sid=S-1-5-21-1004336348-1177238915-682003330
admin_pw=Corvane-admin-pw1
# Level 10 is the least that logs each bind's name and each search's attributes; these classes
# would bury them under password checks, ldb internals and a JSON copy of each audit line.
quiet="auth:1 ldb:1 tdb:1 auth_json_audit:0 dsdb_json_audit:0 dsdb_transaction_audit:0"
log_level=${CORVANE_SAMBA_LOG_LEVEL:-10 $quiet dsdb_transaction_json_audit:0}
max_runtime=${CORVANE_SAMBA_MAX_RUNTIME:-10800}
strong_auth=${CORVANE_SAMBA_STRONG_AUTH:-yes}
started=$(date +%s.%N)
since() { awk -v from="$1" -v to="$2" 'BEGIN { printf "%.1f", to - from }'; }

samba_pid=""
cleanup_failed() {
    [ -z "$samba_pid" ] || "$scripts/pid-stop.sh" "$work/samba.pid"
}
trap 'status=$?; [ $status = 0 ] || cleanup_failed; exit $status' EXIT

# --- the address --------------------------------------------------------------------------
# An address is claimed by an flock on a file shared by every checkout, held from here until
# the server listens; from then on the listener itself keeps others off (they find 389 taken).
# A claim dies with the fixture that made it, so nothing stale is left to clean.
listening() { # ADDRESS PORT: anything that answers, or hangs, counts as taken
    local status=0
    timeout 2 bash -c "exec 3<>/dev/tcp/$1/$2" 2>/dev/null || status=$?
    [ $status != 1 ]
}
address=""
for n in $(seq 2 250); do
    exec {lock_fd}>>"/tmp/corvane-samba-127.77.0.$n.lock"
    if flock -n "$lock_fd"; then
        taken=no
        for port in 389 636 3268 3269; do
            if listening "127.77.0.$n" $port; then taken=yes; break; fi
        done
        [ $taken = yes ] || { address=127.77.0.$n; break; }
    fi
    exec {lock_fd}>&-
done
[ -n "$address" ] || { echo "samba-fixture: no free address in 127.77.0.2-250" >&2; exit 1; }
{
    echo "CORVANE_SAMBA_ADDRESS=$address"
    echo "CORVANE_SAMBA_DOMAIN_SID=$domain_sid"
} >"$work/address.env"
printf '%s\n' "$admin_pw" >"$work/admin.pw"

# --- the certificate ---------------------------------------------------------------------
# Our own certificate instead of the one Samba would make (slower, and for dc1.example.com
# only): clients that check the host name connect to the address.
certs=$work/certs
mkdir -p "$certs"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Corvane Samba Test CA" \
    -keyout "$certs/ca.key" -out "$certs/ca.crt" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=$address" \
    -keyout "$certs/server.key" -out "$certs/server.csr" 2>/dev/null
printf 'subjectAltName=IP:%s,DNS:dc1.example.com\n' "$address" >"$certs/san.cnf"
openssl x509 -req -days 2 -in "$certs/server.csr" -CA "$certs/ca.crt" -CAkey "$certs/ca.key" \
    -CAcreateserial -extfile "$certs/san.cnf" -out "$certs/server.crt" 2>/dev/null
chmod 600 "$certs/server.key" # Samba refuses a key others can read
certified=$(date +%s.%N)

# --- the domain ---------------------------------------------------------------------------
# An empty configuration, so that the machine's /etc/samba/smb.conf cannot leak in.
: >"$work/provision.conf"
samba-tool domain provision -s "$work/provision.conf" --targetdir="$work/dc" \
    --realm=EXAMPLE.COM --domain=EXAMPLE --host-name=dc1 --server-role=dc --dns-backend=NONE \
    --use-rfc2307 --domain-sid="$domain_sid" --adminpass="$admin_pw" \
    >"$work/provision.log" 2>&1 || { cat "$work/provision.log" >&2; exit 1; }
provisioned=$(date +%s.%N)

dc=$work/dc
cat >"$work/smb.conf" <<END
[global]
	netbios name = DC1
	realm = EXAMPLE.COM
	workgroup = EXAMPLE
	server role = active directory domain controller
	server services = ldap
	interfaces = $address/8
	bind interfaces only = yes
	private dir = $dc/private
	state directory = $dc/state
	cache directory = $dc/cache
	lock directory = $dc
	binddns dir = $dc/bind-dns
	ncalrpc dir = $dc/ncalrpc
	pid directory = $work/run
	idmap_ldb:use rfc2307 = yes
	tls keyfile = $certs/server.key
	tls certfile = $certs/server.crt
	tls cafile = $certs/ca.crt
	log level = $log_level
	ldap server require strong auth = $strong_auth
END

# Filled offline, before the server starts, by samba-tool's own commands run in one Python
# process that opens sam.ldb once: the same objects as one samba-tool call per line, in a tenth
# of the time. Memberships are "group member,member".
# The last block (from "group add crew") is the token's own case: pia's primary group crew is a
# member of staff, a membership that no member value names pia in (the in-chain search misses it).
# Last, mona's principal name is no account name of hers: mona.lisa@corvane.test ("upn DN NAME",
# set directly: samba-tool takes only the domain's own suffixes).
cat >"$work/populate.txt" <<'END'
domain passwordsettings set --complexity=off --min-pwd-length=0
ou add OU=people,DC=example,DC=com
ou add OU=groups,DC=example,DC=com
user create ben ben-pw --use-username-as-cn --userou=OU=people
user create carla carla-pw --use-username-as-cn --userou=OU=people
user create dan dan-pw --use-username-as-cn --userou=OU=people
user create gus gus-pw --use-username-as-cn --userou=OU=people
user create hana hana-pw --use-username-as-cn --userou=OU=people
user create ivan ivan-pw --use-username-as-cn --userou=OU=people
user create luke luke-pw --use-username-as-cn --userou=OU=people
user create mona mona-pw --use-username-as-cn --userou=OU=people
user create erin erin-pw --use-username-as-cn --userou=OU=people
user create reader reader-pw --use-username-as-cn --userou=OU=people
group add admins --groupou=OU=groups
group add staff --groupou=OU=groups
group add developers --groupou=OU=groups
group add helpdesk --groupou=OU=groups
group add tier2 --groupou=OU=groups
group add tier3 --groupou=OU=groups
group add tier4 --groupou=OU=groups
group add loop-a --groupou=OU=groups
group add loop-b --groupou=OU=groups
group add ops --groupou=OU=groups
group addmembers admins ops,ben
group addmembers staff carla,helpdesk
group addmembers developers loop-b
group addmembers helpdesk dan,tier2
group addmembers tier2 gus,tier3
group addmembers tier3 hana,tier4
group addmembers tier4 ivan
group addmembers loop-a luke,loop-b
group addmembers loop-b loop-a
group addmembers ops mona
user setprimarygroup ben admins
ou add OU=accounts,DC=example,DC=com
user create counted-reader counted-reader-pw --use-username-as-cn --userou=OU=accounts
user create locked-reader locked-reader-pw --use-username-as-cn --userou=OU=accounts
user create idle-reader idle-reader-pw --use-username-as-cn --userou=OU=accounts
user disable idle-reader
user create expired-reader expired-reader-pw --use-username-as-cn --userou=OU=accounts
user setexpiry expired-reader --days=0
user create renew-reader renew-reader-pw --use-username-as-cn --userou=OU=accounts --must-change-at-next-login
domain passwordsettings pso create search-lockout 10 --account-lockout-threshold=5 --account-lockout-duration=30 --reset-account-lockout-after=30
domain passwordsettings pso apply search-lockout counted-reader
domain passwordsettings pso apply search-lockout locked-reader
group add crew --groupou=OU=groups
user create pia pia-pw --use-username-as-cn --userou=OU=people
group addmembers crew pia
group addmembers staff crew
user setprimarygroup pia crew
upn CN=mona,OU=people,DC=example,DC=com mona.lisa@corvane.test
END
/usr/bin/python3 - "$work/smb.conf" "$dc/private/sam.ldb" "$work/populate.txt" \
    >"$work/populate.log" 2>&1 <<'END' ||
import sys
import samba.netcmd.domain, samba.netcmd.group, samba.netcmd.ou, samba.netcmd.pso, samba.netcmd.user
from samba.netcmd.main import cmd_sambatool

conf, url, commands = sys.argv[1:]
opened = []
real_samdb = samba.netcmd.user.SamDB

def shared_samdb(*args, **kwargs):
    # Opening sam.ldb (and its schema) is most of what one samba-tool call costs.
    if not opened:
        opened.append(real_samdb(*args, **kwargs))
    return opened[0]

for module in (samba.netcmd.domain, samba.netcmd.group, samba.netcmd.ou, samba.netcmd.pso, samba.netcmd.user):
    module.SamDB = shared_samdb
def set_upn(dn, upn):
    # samba-tool takes only the domain's own suffixes; a directory holds any principal name.
    import ldb
    samdb = opened[0]
    message = ldb.Message(ldb.Dn(samdb, dn))
    message["userPrincipalName"] = ldb.MessageElement(upn, ldb.FLAG_MOD_REPLACE, "userPrincipalName")
    samdb.modify(message)

for line in open(commands):
    args = line.split()
    if args and args[0] == "upn":
        set_upn(args[1], args[2])
    elif args and cmd_sambatool()._run("samba-tool", *args, "-s", conf, "-H", url):
        sys.exit("samba-fixture: samba-tool %s failed" % line.strip())
END
    { cat "$work/populate.log" >&2; exit 1; }
populated=$(date +%s.%N)

# --- the server ---------------------------------------------------------------------------
# -i keeps it in the foreground, logging to stdout; -M single serves everything from that one
# process, so the PID that pid-stop.sh ends is the whole server. setsid keeps it out of the
# caller's process group and terminal. The claim's descriptor is not passed on.
setsid /usr/sbin/samba -i -M single -s "$work/smb.conf" --maximum-runtime="$max_runtime" \
    </dev/null >"$work/samba.log" 2>&1 {lock_fd}>&- &
samba_pid=$!
"$scripts/pid-stop.sh" --record "$work/samba.pid" "$samba_pid"

# Ready once both LDAP and LDAPS accept connections; bounded. A server that cannot start ends.
i=0
while [ $i -lt 300 ]; do
    if listening "$address" 389 && listening "$address" 636; then
        exec {lock_fd}>&-
        ready=$(date +%s.%N)
        echo "samba-fixture: $address ready in $(since "$started" "$ready")s:" \
            "certificate $(since "$started" "$certified")s," \
            "provision $(since "$certified" "$provisioned")s," \
            "populate $(since "$provisioned" "$populated")s, start $(since "$populated" "$ready")s" >&2
        exit 0
    fi
    kill -0 "$samba_pid" 2>/dev/null || break
    i=$((i + 1))
    sleep 0.1
done
echo "samba-fixture: samba did not start on $address:" >&2
cat "$work/samba.log" >&2
exit 1
