# Reads a Wine relay trace (+relay,+loaddll) and checks Corvane's calls into wldap32, the global
# and local heaps, the registry, DPAPI and the threads it opens sessions on: every thing obtained
# released once with its matching call, by whichever thread; the settings key opened for querying
# alone and closed before the next open, by the logon's thread alone; nothing of the directory's
# held where a logon starts or ends, nor at the unbind of its session; the library default set
# once per logon, before the sessions; the protocol and referral options on each session before
# its first bind; exactly one unbind per session and no call on it after; no search after the
# user's bind; every opening thread ending with FreeLibraryAndExitThread. Portable awk (mawk).
#
# The trace shows what a call returns, not what it writes through a pointer: the messages of
# ldap_result are counted per thread until a later call names them (ldap_result2error,
# ldap_get_dnW, ldap_msgfree), the passwords of CryptUnprotectData until a LocalFree of a block
# that Corvane did not allocate itself, and so are the attribute cursors (BerElement) of
# ldap_first_attribute, until ldap_next_attribute or ber_free names them. Whether a logon reads
# attributes by cursor at all is its own affair: every cursor it obtains must be released with
# ber_free, none twice, and none may be held where a logon starts or ends.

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
function release(k) {
    delete live[k]; delete owner[k]; delete openingCopy[k]; delete candidate[k]
    delete msgType[k]; delete msgSession[k]; delete codeRead[k]
}

# Attribute cursors that no call has named yet, per thread: cursor[tid, line] = 1 when
# ldap_first_attribute returned a name (the cursor is certainly there), 0 when it returned none
# (the client may have made one all the same: releasing it is right, leaving it is no fault).
function cursor_obtained(certain) { cursor[tid, NR] = certain; cursorCount[tid] += certain; cursors++ }
# Takes one of this thread's unnamed cursors for a pointer first named now, the oldest certain one
# before any that may be nothing; false when it has none.
function cursor_take(p,    k, parts, best) {
    best = ""
    for (k in cursor) {
        split(k, parts, SUBSEP)
        if (parts[1] != tid) continue
        if (best == "" || cursor[k] > cursor[tid, best] || (cursor[k] == cursor[tid, best] && parts[2] + 0 < best + 0))
            best = parts[2]
    }
    if (best == "") return 0
    cursorCount[tid] -= cursor[tid, best]
    delete cursor[tid, best]
    live[p] = "cursor"; owner[p] = tid
    return 1
}
# Unnamed cursors that may be nothing are forgotten where a logon starts or ends.
function cursors_forget_uncertain(    k, parts) {
    for (k in cursor) {
        split(k, parts, SUBSEP)
        if (parts[1] == tid && cursor[k] == 0) delete cursor[k]
    }
}

# A call on a session: it must be open, and after an abandoned request only its unbind may follow.
# The thread that opened it makes its calls until one other thread takes it over, then that one alone.
function session_call(s, fn) {
    if (!(s in session) || session[s] != "open") { fail(fn " on a session that is not open: " s); return }
    if (abandonedOn[s] && fn != "ldap_unbind") fail(fn " on session " s " after a request on it was abandoned")
    if (tid != holder[s]) {
        if (handedOver[s]) fail(fn " on session " s " from thread " tid " after thread " holder[s] " took it over")
        handedOver[s] = 1; holder[s] = tid
    }
}
function options_before(s, what) {
    if (!versionSet[s]) fail(what " before the session's protocol version")
    if (!referralsOff[s]) fail(what " before the session's referrals were turned off")
}

# Messages of ldap_result that no call has named yet, per thread: held[tid, line] = session.
function obtain(s, type) {
    held[tid, NR] = s; heldType[tid, NR] = type; heldCount[tid]++
    lastObtained[tid] = NR
    results++
    if (type == "00000064") entries++
    else if (type == "00000073") references++
}
# Takes one of this thread's unnamed messages for `p`: `want` when given; for a free, the one the
# last ldap_result brought (freed at once); else the oldest, of session `s` when given. Only one
# obtained after `p` was last freed can be `p`: a freed block may come back as a new message.
function take(p, s, want, forFree,    k, parts, best, last) {
    best = ""
    last = lastObtained[tid]
    if (want != "" && ((tid, want) in held)) best = want
    else if (forFree && last != "" && ((tid, last) in held) && last + 0 > freedAt[p] + 0) best = last
    else {
        for (k in held) {
            split(k, parts, SUBSEP)
            if (parts[1] != tid || parts[2] + 0 <= freedAt[p] + 0 || (s != "" && held[k] != s)) continue
            if (best == "" || parts[2] + 0 < best + 0) best = parts[2]
        }
    }
    if (best == "") return ""
    takenType = heldType[tid, best]; takenSession = held[tid, best]
    delete held[tid, best]; delete heldType[tid, best]; heldCount[tid]--
    if (best == expectCode[tid]) delete expectCode[tid]
    return best
}
# A message named by a call on session `s`; false when it is no message this thread holds.
function name(p, s, want, fn) {
    if (p in live) {
        if (live[p] != "result") { fail(fn " on a " live[p] ", not a message: " p); return 0 }
        if (msgSession[p] != s) fail(fn " on a message of another session: " p)
        return 1
    }
    if (take(p, s, want, 0) == "") { fail(fn " on " p ", no message held: freed already, or never obtained"); return 0 }
    live[p] = "result"; owner[p] = tid; msgType[p] = takenType; msgSession[p] = takenSession
    return 1
}
# What this thread still holds of the directory's, or "".
function directory_things(    k, parts, out) {
    out = ""
    if (heldCount[tid] > 0) out = heldCount[tid] " messages never named"
    if (cursorCount[tid] > 0) out = out (out == "" ? "" : ", ") cursorCount[tid] " attribute cursors never released"
    for (k in live)
        if (owner[k] == tid && (live[k] == "result" || live[k] == "dn" || live[k] == "values" ||
                                live[k] == "cursor" || live[k] ~ /^attribute name/))
            out = out (out == "" ? "" : ", ") live[k] " " k
    if (expectCode[tid] != "") out = out (out == "" ? "" : ", ") "an answer whose code was never read"
    return out
}

BEGIN { size = hex(size_hex); base = -1; failures = 0 }

/trace:loaddll:.*Loaded L".*[\\]Corvane\.dll" at / {
    match($0, / at [0-9A-Fa-f]+:/)
    base = hex(substr($0, RSTART + 4, RLENGTH - 5))
    next
}

# A thread of Corvane's own starts: it opens one session, and ends with FreeLibraryAndExitThread.
/^[0-9A-Fa-f]+:Starting thread proc / {
    if (!ours($4)) next
    tid = substr($1, 1, index($1, ":") - 1)
    if (role[tid] == "opening") fail("thread " tid " started again before it ended")
    role[tid] = "opening"; stampsAtStart[tid] = stamps
    if (++threadsStarted > threadsCreated) fail("a thread at Corvane's code that Corvane never created")
    next
}

# A block of Corvane's may be freed by the host (the error text): count frees from anyone.
/:Call KERNEL32\.GlobalFree\(/ {
    split($0, a, /[()]/)
    b = a[2]
    if ((b in live) && live[b] == "global") { release(b); globalFrees++ }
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
    # A message that a call may or may not have handed over (StartTLS's, a failed ldap_result's)
    # can only be the one freed by the thread's very next call.
    maybeMessage = optional[tid]; delete optional[tid]
    if (fn ~ /^Reg/ && role[tid] == "opening") fail(fn " on an opening thread: only the logon reads the settings")

    if (fn == "CryptUnprotectData") {
        decrypts++
    } else if (fn == "LocalAlloc") {
        if (arg[1] != "00000000") fail("LocalAlloc with flags " arg[1] ": a password's copy is a fixed block")
    } else if (fn == "LocalFree") {
        # Corvane frees with LocalFree what DPAPI decrypted for it, and its own copies of that.
        if ((arg[1] in live) && live[arg[1]] == "secret copy") { release(arg[1]); copyFrees++ }
        else if (arg[1] in live) fail("LocalFree of a " live[arg[1]] ": " arg[1])
        else if (dpapiHeld <= 0) fail("LocalFree of something neither DPAPI nor LocalAlloc handed over: " arg[1])
        else { dpapiHeld--; secretFrees++ }
    } else if (fn == "GetModuleHandleExW") {
        if (arg[1] != "00000004") fail("GetModuleHandleExW with flags " arg[1] ": a counted reference, by address, is taken")
        if (!ours(arg[2])) fail("GetModuleHandleExW for an address outside Corvane: " arg[2])
    } else if (fn == "CreateThread") {
        if (!ours(arg[3])) fail("CreateThread of code outside Corvane: " arg[3])
        threadsCreated++
        # The copies made since the last thread (or the library default) are the new thread's:
        # an abandoned one may hold them past the logon's end.
        for (k in candidate) if (candidate[k] == tid) { openingCopy[k] = 1; delete candidate[k] }
    } else if (fn == "FreeLibrary") {
        if (hex(arg[1]) == base) refsReturned++ # the reference of a thread that could not be made
    } else if (fn == "FreeLibraryAndExitThread") {
        # No Ret follows: the thread ends here, holding nothing.
        if (role[tid] != "opening") fail("FreeLibraryAndExitThread on a thread Corvane did not start: " tid)
        if (hex(arg[1]) != base) fail("FreeLibraryAndExitThread of another module than Corvane: " arg[1])
        held_now = directory_things()
        if (held_now != "") fail("still held at the end of opening thread " tid ": " held_now)
        if (stamps > stampsAtStart[tid]) lateEnds++
        # Wine may give the thread's ID to a later thread.
        delete role[tid]; delete pending[tid]; delete lastObtained[tid]; delete opened[tid]
        delete optional[tid]; delete expectCode[tid]
        refsReturned++; threadsEnded++
    } else if (fn == "RegOpenKeyExW") {
        if (keyOpen[tid]) fail("the settings key opened while it was still open: left open on a path")
        if (arg[1] != "80000002" || (index($0, "L\"SOFTWARE\\\\Velmo\\\\Corvane\"") == 0 &&
                                     index($0, "L\"SOFTWARE\\\\Velmo\\\\Corvane\\\\Secret\"") == 0))
            fail("a registry key other than HKLM\\SOFTWARE\\Velmo\\Corvane opened")
        if (arg[3] != "00000000") fail("the settings key opened with options " arg[3])
        if (arg[4] != "00000001") fail("the settings key opened with rights " arg[4] ", not KEY_QUERY_VALUE alone")
        keyOpens++
        # The sessions are open: what this thread allocates from here on is the logon's own.
        delete openingPhase[tid]
        for (k in candidate) if (candidate[k] == tid) delete candidate[k]
    } else if (fn == "RegQueryValueExW") {
        if (!keyOpen[tid]) fail("a registry query without the settings key open")
        # A list entry: read at most once per logon, in order from index 0, never past a gap.
        if (match($0, /L"(adminGroup|userGroup)[0-9]+"/)) {
            entry = substr($0, RSTART + 2, RLENGTH - 3)
            list = entry; sub(/[0-9]+$/, "", list)
            index_ = substr(entry, length(list) + 1) + 0
            if (listEnded[tid, list]) fail(entry " read after " list "'s gap")
            else if (index_ != listNext[tid, list] + 0)
                fail(entry " read when " list (listNext[tid, list] + 0) " was next: read again or out of order")
            listNext[tid, list] = index_ + 1
            pendingEntry[tid] = list
            listReads++
        }
        if (keyHandle[tid] == "") keyHandle[tid] = arg[1]
        else if (arg[1] != keyHandle[tid]) fail("a query on another key than the one opened")
        keyQueries++
    } else if (fn == "RegQueryInfoKeyW") {
        # The settings' stamp, where a logon starts and where it ends.
        if (!keyOpen[tid]) fail("RegQueryInfoKeyW without the settings key open")
        if (keyHandle[tid] == "") keyHandle[tid] = arg[1]
        else if (arg[1] != keyHandle[tid]) fail("RegQueryInfoKeyW on another key than the one opened")
        if (arg[12] == "00000000") fail("RegQueryInfoKeyW with no place for the key's last write")
        stamps++
        cursors_forget_uncertain()
        held_now = directory_things()
        if (held_now != "") fail("still held where a logon starts or ends: " held_now)
        if (dpapiHeld > 0) fail("a decrypted password still held where a logon starts or ends")
        for (s in session) if (session[s] == "open" && holder[s] == tid) fail("session " s " still open where a logon starts or ends")
        # The next logon sets the library default again and reads its lists afresh.
        libraryDefault = 0
        for (k in listNext) if (index(k, tid SUBSEP) == 1) delete listNext[k]
        for (k in listEnded) if (index(k, tid SUBSEP) == 1) delete listEnded[k]
    } else if (fn == "RegCloseKey") {
        if (!keyOpen[tid]) fail("RegCloseKey without an open settings key: " arg[1])
        else if (keyHandle[tid] != "" && arg[1] != keyHandle[tid]) fail("RegCloseKey of another key: " arg[1])
        keyOpen[tid] = 0; keyHandle[tid] = ""
        keyCloses++
    } else if (fn == "ldap_set_option") {
        if (arg[1] == "00000000") {
            if (arg[2] != "00000011") fail("a library default other than the protocol version: " arg[2])
            if (libraryDefault) fail("the library default set twice in one logon")
            libraryDefault = 1; defaults++
            openingPhase[tid] = 1
        } else {
            session_call(arg[1], fn)
            if (bound[arg[1]]) fail("an option set on the session after its bind")
            if (arg[2] == "00000011") { versionSet[arg[1]] = 1; versionOptions++ }
            else if (arg[2] == "00000008") {
                if (arg[3] != "00000000") fail("LDAP_OPT_REFERRALS set to " arg[3] ", not LDAP_OPT_OFF: referrals chased")
                referralsOff[arg[1]] = 1; referralOptions++
            } else fail("ldap_set_option of another option than the protocol version and referrals: " arg[2])
        }
    } else if (fn == "ldap_initW" || fn == "ldap_sslinitW") {
        if (role[tid] != "opening") fail(fn " on the logon's own thread, not on an opening thread")
        else if (opened[tid]++) fail("a second session made on opening thread " tid)
        if (!libraryDefault) fail(fn " without the protocol version as the library default before it")
    } else if (fn == "ldap_unbind") {
        session_call(arg[1], fn)
        session[arg[1]] = "closed"
        unbinds++
        if (role[tid] == "opening") {
            openerUnbinds++
            if (stamps > stampsAtStart[tid]) lateUnbinds++ # its logon had already ended
            if (ownBindOk[arg[1]]) boundForNoOne++         # opened, but no one waited for it
        }
        # A session closed because a request went unanswered ends mid-logon, while the logon still
        # holds what came back so far; it must be gone where the logon ends all the same. The
        # opening's copies may still be held by a thread that the logon stopped waiting for.
        if (searched[arg[1]] && !abandonedOn[arg[1]]) {
            held_now = directory_things()
            if (held_now != "") fail("still held at unbind: " held_now)
            stillHeld = 0
            for (k in live) if (live[k] == "global" && owner[k] == tid && !openingCopy[k]) stillHeld++
            if (stillHeld > 0) fail(stillHeld " global blocks still held at unbind")
        }
    } else if (fn == "ldap_connect") {
        session_call(arg[1], fn)
        if (bound[arg[1]]) fail("ldap_connect after the bind")
    } else if (fn == "ldap_start_tls_sW") {
        session_call(arg[1], fn)
        if (bound[arg[1]]) fail("StartTLS after the session's bind: the bind went in clear")
        options_before(arg[1], "StartTLS")
        if (arg[3] == "00000000") fail("StartTLS with no place for its result")
        startTls++
    } else if (fn == "ldap_simple_bindA") {
        session_call(arg[1], fn)
        if (arg[2] != "00000000" || arg[3] != "00000000") fail("a bind with a DN or password through the narrow call")
        if (bound[arg[1]]) fail("an anonymous bind on a session already bound")
        options_before(arg[1], "the anonymous bind")
        bound[arg[1]] = 1; bindKind[arg[1]] = "own"
        anonBinds++
    } else if (fn == "ldap_simple_bindW") {
        session_call(arg[1], fn)
        if (arg[2] == "00000000") fail("an anonymous bind through the wide call")
        if (!bound[arg[1]]) {
            # The session's own bind, as the search account.
            options_before(arg[1], "the search account's bind")
            bound[arg[1]] = 1; bindKind[arg[1]] = "own"
            accountBinds++
        } else {
            if (userBound[arg[1]]) fail("a second user bind on one session")
            userBound[arg[1]] = 1; bindKind[arg[1]] = "user"
            userBinds++
        }
    } else if (fn == "ldap_result") {
        session_call(arg[1], fn)
        if (arg[5] == "00000000") fail("ldap_result with no place for its result")
        if (arg[2] == "ffffffff") fail("ldap_result for any request, not the one made")
        if (arg[3] == "00000001") {
            if (!(arg[1] in bindId) || arg[2] != bindId[arg[1]]) fail("ldap_result for all of request " arg[2] ", not the bind made")
        } else if (arg[3] == "00000000") {
            if (!searching[arg[1]]) fail("ldap_result for one message with no search being answered")
        } else fail("ldap_result with all = " arg[3])
        if (arg[4] == "00000000") unlimitedWaits++
        # Before the next message: the last one either kept (an entry) or freed, its code read.
        if (expectCode[tid] != "") fail("an answer's code never read with ldap_result2error")
        for (k in held) {
            split(k, parts, SUBSEP)
            if (parts[1] == tid && heldType[k] != "00000064") fail("a message of type " heldType[k] " still held when the next was asked for")
        }
        for (k in live)
            if (live[k] == "result" && owner[k] == tid && msgType[k] != "00000064")
                fail("a message of type " msgType[k] " still held when the next was asked for: " k)
        delete lastObtained[tid]
        awaited++
    } else if (fn == "ldap_result2error") {
        session_call(arg[1], fn)
        if (arg[3] != "00000000") fail("ldap_result2error told to free the result: ldap_msgfree does")
        if (name(arg[2], arg[1], expectCode[tid], fn)) {
            if (codeRead[arg[2]]++) fail("ldap_result2error twice on one message: " arg[2])
        }
    } else if (fn == "ldap_abandon") {
        session_call(arg[1], fn)
        if ((arg[1] in bindId) && arg[2] != bindId[arg[1]]) fail("ldap_abandon of request " arg[2] ", not the bind awaited")
        abandonedOn[arg[1]] = 1
        abandons++
    } else if (fn == "ldap_search_extW") {
        session_call(arg[1], fn)
        if (userBound[arg[1]]) fail("a search after the user's bind")
        if (!bound[arg[1]]) fail("a search on a session not bound")
        if (searching[arg[1]]) fail("a search while the last one's answer was still coming")
        if (arg[7] == "00000000") fail("a search without server controls (ManageDsaIT)")
        if (arg[11] == "00000000") fail("a search with no place for its message ID")
        searched[arg[1]] = 1
        searches++
    } else if (fn == "ldap_get_dnW") {
        session_call(arg[1], fn)
        name(arg[2], arg[1], "", fn)
    } else if (fn == "ldap_get_values_lenW") {
        session_call(arg[1], fn)
        name(arg[2], arg[1], "", fn)
    } else if (fn == "ldap_msgfree") {
        p = arg[1]
        if (expectCode[tid] != "") fail("a message freed before the answer's code was read")
        if (p == "00000000") {
            fail("ldap_msgfree of nothing")
        } else if (p in live) {
            if (live[p] != "result") fail("ldap_msgfree of a " live[p] ": " p)
            else release(p)
        } else if (take(p, "", "", 1) != "") {
            unread++ # an entry not kept, a reference, an unreadable message: freed unread
        } else if (maybeMessage) {
            results++ # the result StartTLS or a failed wait handed over after all
        } else fail("ldap_msgfree of " p ", no message held: freed twice, or never obtained")
        freedAt[p] = NR
        msgfrees++
    } else if (fn == "ldap_memfreeW") {
        if ((arg[1] in live) && (live[arg[1]] == "dn" || live[arg[1]] == "attribute name W")) release(arg[1])
        else fail("ldap_memfreeW of something not from ldap_get_dnW or the wide attribute calls: " arg[1])
        memfrees++
    } else if (fn == "ldap_memfreeA") {
        if ((arg[1] in live) && live[arg[1]] == "attribute name A") release(arg[1])
        else fail("ldap_memfreeA of something not from the narrow attribute calls: " arg[1])
        memfrees++
    } else if (fn == "ldap_first_attributeW" || fn == "ldap_first_attributeA") {
        session_call(arg[1], fn)
        name(arg[2], arg[1], "", fn)
        if (arg[3] == "00000000") fail(fn " with no place for its cursor")
    } else if (fn == "ldap_next_attributeW" || fn == "ldap_next_attributeA") {
        session_call(arg[1], fn)
        name(arg[2], arg[1], "", fn)
        p = arg[3]
        if (p in live) {
            if (live[p] != "cursor") fail(fn " on a " live[p] ", not a cursor: " p)
        } else if (!cursor_take(p)) fail(fn " on " p ", no cursor held: released already, or never obtained")
    } else if (fn == "ber_free") {
        p = arg[1]
        if (arg[2] != "00000000") fail("ber_free of a cursor with its buffer: the buffer is the entry's")
        if (p == "00000000") {
            # Releases nothing; at most the cursor a first call without a name left unmade.
        } else if (p in live) {
            if (live[p] != "cursor") fail("ber_free of a " live[p] ", not a cursor: " p)
            else { release(p); berFrees++ }
        } else if (cursor_take(p)) {
            release(p); berFrees++
        } else fail("ber_free of " p ", no cursor held: released twice, or never obtained")
    } else if (fn == "ldap_value_free_len") {
        if ((arg[1] in live) && live[arg[1]] == "values") release(arg[1])
        else fail("ldap_value_free_len of something not a value list: " arg[1])
        valueFrees++
    } else if (fn ~ /^ldap_/ || fn ~ /^ber_/) {
        # Unknown to this check: what it hands over, and how that is released, is not followed.
        fail(fn " is not one of the calls this check follows")
    }
    next
}

/:Ret  (wldap32|KERNEL32|advapi32|crypt32)\./ {
    if (!ours(substr($NF, 5))) next
    tid = substr($1, 1, index($1, ":") - 1)
    fn = pending[tid]
    rv = $0; sub(/^.*retval=/, "", rv); sub(/ .*/, "", rv)
    s = pendingArg[tid, 1]
    if (fn == "CryptUnprotectData") {
        if (rv != "00000000") dpapiHeld++
    } else if (fn == "RegOpenKeyExW") {
        if (rv == "00000000") { keyOpen[tid] = 1; keyHandle[tid] = "" } else keyFailedOpens++
    } else if (fn == "RegQueryValueExW") {
        if ((tid in pendingEntry) && rv != "00000000") listEnded[tid, pendingEntry[tid]] = 1
        delete pendingEntry[tid]
    } else if (fn == "GetModuleHandleExW") {
        if (rv != "00000000") refsTaken++
    } else if (fn == "CreateThread") {
        if (rv == "00000000") threadsCreated--
    } else if (fn == "ldap_initW" || fn == "ldap_sslinitW") {
        if (rv != "00000000") {
            if ((rv in session) && session[rv] == "open") fail("a second open session " rv)
            session[rv] = "open"; holder[rv] = tid
            delete handedOver[rv]; delete abandonedOn[rv]; delete versionSet[rv]; delete referralsOff[rv]
            delete bound[rv]; delete userBound[rv]; delete bindKind[rv]; delete bindId[rv]
            delete ownBindOk[rv]; delete searched[rv]; delete searching[rv]
            sessions++
        }
    } else if (fn == "ldap_simple_bindA" || fn == "ldap_simple_bindW") {
        if (rv != "ffffffff") bindId[s] = rv
    } else if (fn == "ldap_search_extW") {
        if (rv == "00000000") searching[s] = 1
    } else if (fn == "ldap_start_tls_sW") {
        optional[tid] = 1
    } else if (fn == "ldap_result") {
        all = pendingArg[tid, 3]
        if (rv == "00000000") {
            timeouts++ # nothing came
        } else if (rv == "ffffffff") {
            optional[tid] = 1
        } else {
            obtain(s, rv)
            # A search's done message and a bind's answer hold the request's code.
            if ((all == "00000000" && rv == "00000065") || (all == "00000001" && rv == "00000061")) expectCode[tid] = NR
        }
        # A done message ends a search's answer; so does a connection that is gone.
        if (all == "00000000" && (rv == "00000065" || rv == "ffffffff")) searching[s] = 0
        if (all == "00000001" && rv != "00000000") delete bindId[s]
    } else if (fn == "ldap_first_attributeW" || fn == "ldap_first_attributeA") {
        cursor_obtained(rv != "00000000")
        if (rv != "00000000") { live[rv] = "attribute name " substr(fn, length(fn)); owner[rv] = tid; attributeNames++ }
    } else if (fn == "ldap_result2error") {
        m = pendingArg[tid, 2]
        if (rv == "00000000" && msgType[m] == "00000061" && bindKind[s] == "own") ownBindOk[s] = 1
    } else if (rv == "00000000") {
        # nothing obtained
    } else if (fn == "GlobalAlloc" || fn == "LocalAlloc") {
        live[rv] = fn == "GlobalAlloc" ? "global" : "secret copy"; owner[rv] = tid
        if (openingPhase[tid]) candidate[rv] = tid
        if (fn == "GlobalAlloc") globalAllocs++; else secretCopies++
    } else if (fn == "ldap_get_dnW") {
        live[rv] = "dn"; owner[rv] = tid; dns++
    } else if (fn == "ldap_get_values_lenW") {
        live[rv] = "values"; owner[rv] = tid; valueLists++
    } else if (fn ~ /^ldap_(first|next)_attribute[AW]$/) {
        live[rv] = "attribute name " substr(fn, length(fn)); owner[rv] = tid; attributeNames++
    }
    delete pending[tid]
    next
}

END {
    if (base < 0) fail("Corvane.dll was never loaded")
    for (s in session) if (session[s] == "open") fail("session never unbound: " s)
    for (t in keyOpen) if (keyOpen[t]) fail("the settings key left open at the end on thread " t)
    for (t in role) if (role[t] == "opening") fail("opening thread " t " never ended with FreeLibraryAndExitThread")
    if (dpapiHeld != 0) fail(dpapiHeld " decrypted passwords never released")
    for (k in live) fail("never released: " live[k] " " k " (thread " owner[k] ")")
    for (k in held) { split(k, parts, SUBSEP); fail("a message of type " heldType[k] " never released (thread " parts[1] ")") }
    for (k in cursor) if (cursor[k]) { split(k, parts, SUBSEP); fail("an attribute cursor of line " parts[2] " never released with ber_free (thread " parts[1] ")") }
    if (unbinds != sessions) fail(sessions " sessions but " unbinds " unbinds")
    printf "sessions %d, unbinds %d (%d by the opening thread: %d after the logon had ended, %d of them bound for no one)\n", \
        sessions, unbinds, openerUnbinds, lateUnbinds, boundForNoOne
    printf "searches %d, user binds %d, anonymous binds %d, search account binds %d\n", \
        searches, userBinds, anonBinds, accountBinds
    printf "passwords decrypted %d, released %d; copies for opening threads %d, released %d\n", \
        decrypts, secretFrees, secretCopies, copyFrees
    printf "library defaults %d, session options: version %d, referrals off %d; StartTLS %d\n", \
        defaults, versionOptions, referralOptions, startTls
    printf "awaited answers %d (%d without a limit), timed out %d, abandoned %d\n", awaited, unlimitedWaits, timeouts, abandons
    printf "messages %d (%d entries, %d references), freed %d (%d unread)\n", results, entries, references, msgfrees, unread
    printf "DNs %d, attribute names %d, freed %d; value lists %d, freed %d; attribute cursors %d, released %d\n", \
        dns, attributeNames, memfrees, valueLists, valueFrees, cursors, berFrees
    printf "global blocks %d, freed %d\n", globalAllocs, globalFrees
    printf "settings key opened %d times (%d failed), %d queries (%d of list entries), %d stamps, closed %d times\n", \
        keyOpens, keyFailedOpens, keyQueries, listReads, stamps, keyCloses
    printf "opening threads %d, ended %d (%d after the logon had ended); DLL references taken %d, given back %d\n", \
        threadsStarted, threadsEnded, lateEnds, refsTaken, refsReturned
    # The scenarios must really have reached every kind of release.
    if (keyOpens != keyCloses + keyFailedOpens) fail(keyOpens " opens of the settings key but " keyCloses " closes")
    if (threadsStarted != threadsCreated || threadsEnded != threadsStarted)
        fail(threadsCreated " opening threads made, " threadsStarted " started, " threadsEnded " ended")
    if (refsTaken != refsReturned) fail(refsTaken " references to the DLL taken but " refsReturned " given back")
    if (versionOptions != sessions || referralOptions != sessions) fail("a session without its own options")
    if (sessions < 20 || searches < 30 || userBinds < 8 || unread < 1 || valueLists < 8 || abandons < 1 ||
        startTls < 1 || unlimitedWaits < 1 || accountBinds < 1 || secretCopies < 1 || lateUnbinds < 1 ||
        boundForNoOne < 1)
        fail("the traced logons did not exercise every path")
    if (results != msgfrees) fail(results " messages but " msgfrees " freed")
    if (failures) { print failures " failure(s)"; exit 1 }
    print "every obtained thing released once with its matching call"
}
