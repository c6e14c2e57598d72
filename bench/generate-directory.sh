#!/bin/sh
# Writes the benchmark's directory as LDIF: 5,000 posixAccount users, 1,000 posixGroup groups of
# about five members each, 300 big groups of 3,000 members each, and four benchmark users:
# bench-small in 3 groups, bench-large in 200, bench-big in the 300 big ones; and, under
# ou=nested, groups that list members by DN (groupOfNames, their gidNumber through
# extensibleObject) for bench-nested: its primary group, 10 direct groups, and three levels
# above them of 40, 100 and 150 groups (each group listing two of the level below and five
# users), then 30 more a fourth level up, past the usual nesting of 3.
#   generate-directory.sh > directory.ldif
exec awk 'BEGIN {
    print "# slapd: index member eq"
    print "dn: dc=example,dc=org\nobjectClass: dcObject\nobjectClass: organization\ndc: example\no: Example Org\n"
    print "dn: ou=people,dc=example,dc=org\nobjectClass: organizationalUnit\nou: people\n"
    print "dn: ou=groups,dc=example,dc=org\nobjectClass: organizationalUnit\nou: groups\n"
    for (i = 1; i <= 5004; i++) {
        if (i <= 5000) name = sprintf("user%05d", i)
        else name = (i == 5001 ? "bench-small" : i == 5002 ? "bench-large" : i == 5003 ? "bench-big" : "bench-nested")
        gid = (i <= 5000) ? 20001 + (i - 1) % 1000 : (i == 5004 ? 40000 : 20500)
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
    print "dn: ou=nested,dc=example,dc=org\nobjectClass: organizationalUnit\nou: nested\n"
    nested("nested-primary", 0, 0, 0, "", 0)
    nested("nd%02d", 1, 10, 40001, "", 0)
    nested("n1-%03d", 1, 40, 40101, "nd%02d", 10)
    nested("n2-%03d", 1, 100, 40201, "n1-%03d", 40)
    nested("n3-%03d", 1, 150, 40401, "n2-%03d", 100)
    nested("n4-%03d", 1, 30, 40601, "n3-%03d", 150)
}
# Groups `first` to `last` named by `format` (one group named so when last is 0, the primary
# group, gidNumber 40000), group j listing groups j and 3j + 1 of the level below (by `below`,
# of `belowCount`, counted round it) or, at the first level, bench-nested; and five users.
function nested(format, first, last, gid, below, belowCount,    j, cn, u) {
    for (j = first; j <= (last ? last : first); j++) {
        cn = sprintf(format, j)
        printf "dn: cn=%s,ou=nested,dc=example,dc=org\nobjectClass: groupOfNames\nobjectClass: extensibleObject\n", cn
        printf "cn: %s\ngidNumber: %d\n", cn, last ? gid + j - 1 : 40000
        if (below != "") {
            printf "member: cn=" below ",ou=nested,dc=example,dc=org\n", (j - 1) % belowCount + 1
            if ((3 * j) % belowCount + 1 != (j - 1) % belowCount + 1)
                printf "member: cn=" below ",ou=nested,dc=example,dc=org\n", (3 * j) % belowCount + 1
        } else if (last) {
            print "member: uid=bench-nested,ou=people,dc=example,dc=org"
        }
        for (u = 1; u <= 5; u++)
            printf "member: uid=user%05d,ou=people,dc=example,dc=org\n", (j * 977 + u * 131 + gid) % 5000 + 1
        print ""
    }
}'
