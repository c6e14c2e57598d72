# Reads a Wine relay trace (+relay,+loaddll) and checks Corvane's calls into wldap32, the
# global heap and the registry: the settings key opened for querying alone and closed before the
# next open, every every thing obtained released once with its matching call, nothing left at a
# session's unbind, the protocol option as the library default before each session and on the
# session before its first bind, the user's bind after every search, exactly one unbind per
# session, no call on a session after its unbind. Portable awk (mawk).

function hex(s,    i, c, n) {
    n = 0
    s = tolower(s)
    for (i = 1; i <= length(s); i++) {
        c = index("0123456789abcdef", substr(s, i, 1))
        if (c == 0) return -1
        n = n * 16 + c - 1
    }
    return n
}
function ours(ret,    r) { r = hex(ret); return base >= 0 && r >= base && r < base + size }
function fail(msg) { failures++; if (failures <= 40) print "FAIL line " NR ": " msg }
# The hex words of an argument list, strings removed (DNs hold commas).
function args(list, out,    n) {
    gsub(/ L?"([^"\\]|\\.)*"/, "", list)
    return split(list, out, ",")
}
function live_count(kind,    k, n) { n = 0; for (k in live) if (live[k] == kind) n++; return n }
function open_session(s) {
    if (!(s in session) || session[s] != "open") fail("call on a session that is not open: " s)
}

BEGIN { size = hex(size_hex); base = -1; failures = 0 }

/trace:loaddll:.*Loaded L".*[\\]Corvane\.dll" at / {
    match($0, / at [0-9A-Fa-f]+:/)
    base = hex(substr($0, RSTART + 4, RLENGTH - 5))
    next
}

# A block of Corvane's may be freed by the host (the error text): count frees from anyone.
/:Call KERNEL32\.GlobalFree\(/ {
    split($0, a, /[()]/)
    b = a[2]
    if ((b in live) && live[b] == "global") { delete live[b]; globalFrees++ }
    else if (ours($NF)) fail("GlobalFree of a block not ours or already freed: " b)
    next
}

/:Call (wldap32|KERNEL32|advapi32|crypt32)\./ {
    if (!ours(substr($NF, 5))) next
    tid = substr($1, 1, index($1, ":") - 1)
    fn = $0; sub(/^.*:Call [A-Za-z0-9]+\./, "", fn); sub(/\(.*/, "", fn)
    list = $0; sub(/^[^(]*\(/, "", list); sub(/\) ret=[0-9a-f]+$/, "", list)
    n = args(list, arg)
    pending[tid] = fn
    for (i = 1; i <= n; i++) pendingArg[tid, i] = arg[i]

    if (fn == "CryptUnprotectData") {
        decrypts++
    } else if (fn == "LocalFree") {
        # Corvane frees with LocalFree only what DPAPI decrypted for it.
        if (secretsHeld <= 0) fail("LocalFree of something DPAPI did not hand over")
        secretsHeld--
        secretFrees++
    } else if (fn == "RegOpenKeyExW") {
        if (keyOpen) fail("the settings key opened while it was still open: left open on a path")
        if (arg[1] != "80000002" || (index($0, "L\"SOFTWARE\\\\Velmo\\\\Corvane\"") == 0 &&
                                     index($0, "L\"SOFTWARE\\\\Velmo\\\\Corvane\\\\Secret\"") == 0))
            fail("a registry key other than HKLM\\SOFTWARE\\Velmo\\Corvane opened")
        if (arg[3] != "00000000") fail("the settings key opened with options " arg[3])
        if (arg[4] != "00000001") fail("the settings key opened with rights " arg[4] ", not KEY_QUERY_VALUE alone")
        keyOpens++
    } else if (fn == "RegQueryValueExW") {
        if (!keyOpen) fail("a registry query without the settings key open")
        # A list entry: read at most once per logon, in order from index 0, never past a gap.
        if (match($0, /L"(adminGroup|userGroup)[0-9]+"/)) {
            entry = substr($0, RSTART + 2, RLENGTH - 3)
            list = entry; sub(/[0-9]+$/, "", list)
            index_ = substr(entry, length(list) + 1) + 0
            if (listEnded[list]) fail(entry " read after " list "'s gap")
            else if (index_ != listNext[list]) fail(entry " read when " list listNext[list] " was next: read again or out of order")
            listNext[list] = index_ + 1
            pendingEntry[tid] = list
            listReads++
        }
        if (keyHandle == "") keyHandle = arg[1]
        else if (arg[1] != keyHandle) fail("a query on another key than the one opened")
        keyQueries++
    } else if (fn == "RegCloseKey") {
        if (!keyOpen) fail("RegCloseKey without an open settings key: " arg[1])
        else if (keyHandle != "" && arg[1] != keyHandle) fail("RegCloseKey of another key: " arg[1])
        keyOpen = 0; keyHandle = ""
        keyCloses++
    } else if (fn == "ldap_set_option") {
        if (arg[2] != "00000011") fail("ldap_set_option of another option than the protocol version")
        if (arg[1] == "00000000") optionSet = 1
        else {
            open_session(arg[1])
            if (anonBound[arg[1]]) fail("the session's protocol version set after its bind")
            versionSet[arg[1]] = 1
            sessionOptions++
        }
    } else if (fn == "ldap_initA" || fn == "ldap_sslinitA") {
        if (!optionSet) fail(fn " without the protocol option before it")
    } else if (fn == "ldap_unbind") {
        open_session(arg[1])
        session[arg[1]] = "closed"
        unbinds++
        # A session closed because a request ran out of time ends mid-logon, while the logon still
        # holds its texts; they must be gone by the end of the trace all the same.
        # A session that failed to open ends while the opening still holds its own texts (the
        # servers, the search account's DN): the check is for the sessions of a logon.
        if (!timedOut[arg[1]] && searched[arg[1]]) {
            for (k in live) if (live[k] != "global") fail("still held at unbind: " live[k] " " k)
            if (live_count("global") > 0) fail(live_count("global") " global blocks still held at unbind")
        }
        # Each logon sets the library default once; a failed server and the next one share it.
        if (searched[arg[1]]) optionSet = 0
    } else if (fn == "ldap_simple_bind_sA" || fn == "ldap_simple_bindA") {
        open_session(arg[1])
        if (arg[2] != "00000000") fail("a user bind through the narrow call")
        if (!versionSet[arg[1]]) fail("an anonymous bind before the session's protocol version")
        if (anonBound[arg[1]]++) fail("a second anonymous bind on one session")
    } else if (fn == "ldap_connect") {
        open_session(arg[1])
        if (anonBound[arg[1]]) fail("ldap_connect after the bind")
    } else if (fn == "ldap_start_tls_sA") {
        open_session(arg[1])
        if (anonBound[arg[1]]) fail("StartTLS after the anonymous bind: the bind went in clear")
        if (!versionSet[arg[1]]) fail("StartTLS before the session's protocol version")
        tlsResults++ # it may hand back an error result, which is freed unread
        startTls++
    } else if (fn == "ldap_result") {
        open_session(arg[1])
        if (arg[5] == "00000000") fail("ldap_result with no place for its result")
        awaited++
    } else if (fn == "ldap_result2error") {
        open_session(arg[1])
        if (arg[3] != "00000000") fail("ldap_result2error told to free the result: ldap_msgfree does")
        if (arg[2] in live) fail("ldap_result2error on a result seen before")
        live[arg[2]] = "result"; walked[arg[2]] = 1; results++
    } else if (fn == "ldap_abandon") {
        open_session(arg[1])
        timedOut[arg[1]] = 1
        abandons++
    } else if ((fn == "ldap_simple_bind_sW" || fn == "ldap_simple_bindW") && !anonBound[arg[1]]) {
        # The session's own bind, as the search account.
        open_session(arg[1])
        if (arg[2] == "00000000") fail("an anonymous bind through the wide call")
        if (!versionSet[arg[1]]) fail("the search account's bind before the session's protocol version")
        anonBound[arg[1]] = 1
        accountBinds++
    } else if (fn == "ldap_simple_bind_sW" || fn == "ldap_simple_bindW") {
        open_session(arg[1])
        if (arg[2] == "00000000") fail("an anonymous bind through the wide call")
        if (userBound[arg[1]]) fail("a second user bind on one session")
        userBound[arg[1]] = 1
        userBinds++
    } else if (fn == "ldap_search_sA") {
        fail("a search without the ManageDsaIT control")
    } else if (fn == "ldap_search_ext_sA") {
        open_session(arg[1])
        if (userBound[arg[1]]) fail("a search after the user's bind")
        if (arg[7] == "00000000") fail("a search without server controls")
        if (arg[11] == "00000000") fail("a search with no place for its result")
        searched[arg[1]] = 1; pendingSession[tid] = arg[1]
        searches++
    } else if (fn == "ldap_count_references") {
        # Every result is counted before anything else looks at it.
        open_session(arg[1])
        if (arg[2] in live) fail("references counted twice: " arg[2])
        live[arg[2]] = "result"; walked[arg[2]] = 0; results++
    } else if (fn == "ldap_first_entry") {
        open_session(arg[1])
        if (!(arg[2] in live) || live[arg[2]] != "result") fail("ldap_first_entry on something not a counted result")
        walked[arg[2]] = 1
    } else if (fn ~ /^ldap_(next_entry|get_dnW|first_attributeA|get_values_lenA)$/) {
        open_session(arg[1])
    } else if (fn ~ /^ldap_(get_dnA|get_valuesA)$/) {
        fail(fn " hands over text in the code page")
    } else if (fn == "ldap_msgfree") {
        if (arg[1] == "00000000") fail("ldap_msgfree of nothing")
        else if ((arg[1] in live) && live[arg[1]] == "result") {
            if (!walked[arg[1]]) unwalked++ # an error code or references: freed unread
            delete live[arg[1]]
        } else if (tlsResults > 0) {
            tlsResults-- # StartTLS's error result
            results++
        } else fail("ldap_msgfree of something not a result: " arg[1])
        msgfrees++
    } else if (fn == "ldap_memfreeA") {
        if ((arg[1] in live) && live[arg[1]] == "attribute") delete live[arg[1]]
        else fail("ldap_memfreeA of something not from ldap_first_attributeA: " arg[1])
        memfrees++
    } else if (fn == "ldap_memfreeW") {
        if ((arg[1] in live) && live[arg[1]] == "dn") delete live[arg[1]]
        else fail("ldap_memfreeW of something not from ldap_get_dnW: " arg[1])
        memfrees++
    } else if (fn == "ldap_value_free_len") {
        if ((arg[1] in live) && live[arg[1]] == "values") delete live[arg[1]]
        else fail("ldap_value_free_len of something not a value list: " arg[1])
    } else if (fn == "ber_free") {
        if (arg[2] != "00000000") fail("ber_free must leave the result's buffer alone (0)")
        if (arg[1] in live) fail("ber_free of something else: " arg[1])
        if (cursors <= 0) fail("ber_free without a cursor to free")
        cursors--
        berFrees++
    }
    next
}

/:Ret  (wldap32|KERNEL32|advapi32|crypt32)\./ {
    if (!ours(substr($NF, 5))) next
    tid = substr($1, 1, index($1, ":") - 1)
    fn = pending[tid]
    rv = $0; sub(/^.*retval=/, "", rv); sub(/ .*/, "", rv)
    if (fn == "CryptUnprotectData") {
        if (rv != "00000000") secretsHeld++
    } else if (fn == "RegOpenKeyExW") {
        if (rv == "00000000") { keyOpen = 1; keyHandle = "" } else keyFailedOpens++
    } else if (fn == "RegQueryValueExW") {
        if ((tid in pendingEntry) && rv != "00000000") listEnded[pendingEntry[tid]] = 1
        delete pendingEntry[tid]
    } else if (fn == "ldap_search_ext_sA") {
        if (rv == "00000055") timedOut[pendingSession[tid]] = 1
    } else if (fn == "ldap_initA" || fn == "ldap_sslinitA") {
        if (rv != "00000000") {
            if ((rv in session) && session[rv] == "open") fail("a second open session " rv)
            session[rv] = "open"
            delete userBound[rv]; delete anonBound[rv]; delete versionSet[rv]; delete timedOut[rv]
            # A new logon reads its lists afresh.
            delete listNext; delete listEnded
            delete searched[rv]
            sessions++
        }
    } else if (rv == "00000000") {
        # nothing obtained
    } else if (fn == "GlobalAlloc") {
        live[rv] = "global"; globalAllocs++
    } else if (fn == "ldap_get_dnW") {
        live[rv] = "dn"; dns++
    } else if (fn == "ldap_first_attributeA") {
        live[rv] = "attribute"; cursors++; attributes++
    } else if (fn == "ldap_get_values_lenA") {
        live[rv] = "values"; valueLists++
    }
    delete pending[tid]
    next
}

END {
    if (base < 0) fail("Corvane.dll was never loaded")
    for (s in session) if (session[s] == "open") fail("session never unbound: " s)
    if (keyOpen) fail("the settings key left open at the end")
    if (secretsHeld != 0) fail(secretsHeld " decrypted passwords never released")
    for (k in live) fail("never released: " live[k] " " k)
    if (cursors != 0) fail(cursors " attribute cursors never released")
    if (unbinds != sessions) fail(sessions " sessions but " unbinds " unbinds")
    printf "sessions %d, unbinds %d, searches %d, user binds %d\n", sessions, unbinds, searches, userBinds
    printf "search account binds %d, passwords decrypted %d, released %d\n", accountBinds, decrypts, secretFrees
    printf "session version options %d, StartTLS %d, awaited answers %d, abandoned %d\n", \
        sessionOptions, startTls, awaited, abandons
    printf "results %d, freed %d (%d unread: an error code or references)\n", results, msgfrees, unwalked
    printf "DNs %d, attribute names %d, cursors freed %d, value lists %d, ldap_memfree %d\n", \
        dns, attributes, berFrees, valueLists, memfrees
    printf "global blocks %d, freed %d\n", globalAllocs, globalFrees
    printf "settings key opened %d times (%d failed), %d queries (%d of list entries), closed %d times\n", \
        keyOpens, keyFailedOpens, keyQueries, listReads, keyCloses
    # The scenarios must really have reached every kind of release.
    if (keyOpens != keyCloses + keyFailedOpens) fail(keyOpens " opens of the settings key but " keyCloses " closes")
    if (sessions < 20 || searches < 30 || userBinds < 8 || berFrees < 8 || unwalked < 1 || valueLists < 8 ||
        sessionOptions != sessions)
        fail("the traced logons did not exercise every path")
    if (msgfrees > searches + awaited + startTls) fail("more results freed than requests answered")
    if (results != msgfrees) fail(results " results but " msgfrees " freed")
    if (failures) { print failures " failure(s)"; exit 1 }
    print "every obtained thing released once with its matching call"
}
