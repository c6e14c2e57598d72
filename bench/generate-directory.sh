#!/bin/sh
# Writes the benchmark's directory as LDIF: 5,000 posixAccount users, 1,000 posixGroup groups of
# about five members each, 300 big groups of 3,000 members each, and three benchmark users:
# bench-small in 3 groups, bench-large in 200, bench-big in the 300 big ones.
#   generate-directory.sh > directory.ldif
exec awk 'BEGIN {
    print "dn: dc=example,dc=org\nobjectClass: dcObject\nobjectClass: organization\ndc: example\no: Example Org\n"
    print "dn: ou=people,dc=example,dc=org\nobjectClass: organizationalUnit\nou: people\n"
    print "dn: ou=groups,dc=example,dc=org\nobjectClass: organizationalUnit\nou: groups\n"
    for (i = 1; i <= 5003; i++) {
        if (i <= 5000) name = sprintf("user%05d", i)
        else name = (i == 5001 ? "bench-small" : i == 5002 ? "bench-large" : "bench-big")
        gid = (i <= 5000) ? 20001 + (i - 1) % 1000 : 20500
        printf "dn: uid=%s,ou=people,dc=example,dc=org\nobjectClass: inetOrgPerson\nobjectClass: posixAccount\n", name
        printf "uid: %s\ncn: %s\nsn: Example\nuidNumber: %d\ngidNumber: %d\nhomeDirectory: /home/%s\n", name, name, 100000 + i, gid, name
        printf "userPassword: %s-pw\n\n", name
    }
    for (j = 1; j <= 1000; j++) {
        printf "dn: cn=group%04d,ou=groups,dc=example,dc=org\nobjectClass: posixGroup\ncn: group%04d\ngidNumber: %d\n", j, j, 20000 + j
        for (i = j; i <= 5000; i += 1000) printf "memberUid: user%05d\n", i
        if (j <= 3) print "memberUid: bench-small"
        if (j <= 200) print "memberUid: bench-large"
        print ""
    }
    for (j = 1; j <= 300; j++) {
        printf "dn: cn=big%03d,ou=groups,dc=example,dc=org\nobjectClass: posixGroup\ncn: big%03d\ngidNumber: %d\n", j, j, 30000 + j
        for (i = 1; i < 3000; i++) printf "memberUid: member%05d\n", (j * 37 + i) % 90000
        print "memberUid: bench-big\n"
    }
}'
