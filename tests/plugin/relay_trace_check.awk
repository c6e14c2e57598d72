# Reads a Wine relay trace (+relay,+snoop,+loaddll) and checks Corvane's calls into wldap32, the global
# and local heaps, the registry, events and handles, DPAPI and the threads it opens sessions on:
# every thing obtained released once with its matching call, by whichever thread. The offline
# cache's calls, and its renewal threads, are relay_trace_offline.awk's, read before this file.
#
# The settings: a read is one open of HKLM\SOFTWARE\Velmo\Corvane by the logon's thread alone,
# closed before the next; a logon's read opens it for KEY_QUERY_VALUE | KEY_NOTIFY, arms the change
# notification on an event of its own before its first query, asks every query for the type,
# looks at the event once (without waiting) after its last query, closes the event and then the
# key; IsRequired's read opens it for KEY_QUERY_VALUE alone and reads `required` alone. The Secret
# subkey is opened only under the open settings key, read once and closed before the next registry
# call. A read whose look finds the key changed sends no password and is followed by the logon's
# second read; a second read that finds it changed again ends the logon; never a third.
#
# A read's open and its close, and the host's call of UserLogin and its return (+snoop), are where
# a logon (or its second read) starts and ends: nothing of the directory's held there, no session of the thread open, no decrypted password held; the
# lists are read afresh in each read. Also: nothing of the directory's held at the unbind of a
# session that searched; the library default set by the logon's thread before each opening thread;
# the protocol and referral options on each session before its first bind; exactly one unbind
# per session and no call on it after; the user's bind only after the last look at the settings,
# once per logon, and no search after it; a logon allowed only with that bind accepted (or, when
# no server answered, the password checked against the cached verifier); at most four opening
# threads left behind at a time, none made while four are; every thread of Corvane's taking its
# reference to the DLL before it is made, and every opening thread ending with
# FreeLibraryAndExitThread. Portable awk (mawk).
#
# The trace shows what a call returns, not what it writes through a pointer: the messages of
# ldap_result are counted per thread until a later call names them (ldap_result2error,
# ldap_get_dnW, ldap_msgfree), and so are the attribute cursors (BerElement) of
# ldap_first_attribute, until ldap_next_attribute or ber_free names them; the search account's
# password from CryptUnprotectData is the block DPAPI allocated during the call (window_take), or,
# where the trace shows none, counted per thread until a LocalFree of a block that Corvane did
# not allocate itself. Whether a logon reads attributes by cursor at all is its own affair: every
# cursor it obtains must be released with ber_free, none twice, and none may be held where a
# logon starts or ends. The server's text of
# an opening's bind, which ldap_parse_resultW may or may not hand over, is counted likewise until
# an ldap_memfreeW names it: releasing it is right, and none may be released that no parse could
# have handed over.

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
# A line's thread: its first field up to the colon.
function thread_of(field) { return substr(field, 1, index(field, ":") - 1) }
# What a Ret line, or the host's RET of an export, says the call returned.
function retval(line,    r) { r = line; sub(/^.*retval=/, "", r); sub(/ .*/, "", r); return r }
# A Call line: its thread (tid), function (fn), argument list (list) and the list's words, arg[1..n].
function read_call() {
    tid = thread_of($1)
    fn = $0; sub(/^.*:Call [A-Za-z0-9]+\./, "", fn); sub(/\(.*/, "", fn)
    list = $0; sub(/^[^(]*\(/, "", list); sub(/\) ret=[0-9a-f]+$/, "", list)
    n = args(list, arg)
}
# The hex words of an argument list, strings removed (DNs hold commas). Each made a plain string:
# split() gives numeric strings, and two of them such as 000000e4 and 000000e8 (both zero
# times a power of ten) would compare equal.
function args(list, out,    n, i) {
    gsub(/ L?"([^"\\]|\\.)*"/, "", list)
    n = split(list, out, ",")
    for (i = 1; i <= n; i++) out[i] = out[i] ""
    return n
}
function release(k) {
    delete live[k]; delete owner[k]; delete openingCopy[k]; delete candidate[k]
    delete msgType[k]; delete msgSession[k]; delete codeRead[k]
    delete liveInfo[k]; delete heldAtUnbind[k]; delete toRenewal[k]
    releasedAt[k] = NR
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
        let_go(opener[s]) # the opening finished in time after all
    }
}
function options_before(s, what) {
    if (!versionSet[s]) fail(what " before the session's protocol version")
    if (!referralsOff[s]) fail(what " before the session's referrals were turned off")
}

# Opening threads whose logon stopped waiting for them and that may still hold their session: from
# the logon's wait that timed out until the thread unbinds its session, another thread takes the
# session over (the opening finished just as the wait ended) or the thread ends. The plug-in counts
# such an opening from after that wait until after that unbind, so this count is never above its.
function left_behind(    t, n) {
    n = 0
    for (t in leftBehind) if (leftBehind[t]) n++
    return n
}
function let_go(t) { delete leftBehind[t] }

# Where a read of the settings starts or ends: nothing of the directory's or the offline store's
# held by this thread (its lock included), no session of its open, no decrypted password held.
function logon_mark(where,    held_now, s, k) {
    cursors_forget_uncertain()
    held_now = directory_things()
    if (held_now != "") fail("still held where " where ": " held_now)
    held_now = store_things(tid)
    if (held_now != "") fail("still held of the offline store where " where ": " held_now)
    if (dpapiUnnamed[tid] > 0) fail("a decrypted password still held where " where)
    for (k in live) if (live[k] == "decrypted password" && owner[k] == tid) fail("the decrypted password " k " still held where " where)
    for (s in session) if (session[s] == "open" && holder[s] == tid) fail("session " s " still open where " where)
}
# An opening prepared (the library default set) that made no thread: with four left behind, the
# one refused at once.
function opening_not_made() {
    if (!openingPhase[tid]) return
    if (left_behind() >= 4) refusedAtOnce++; else openingsNotMade++
    delete openingPhase[tid]
}
# A read starts or ends: its lists are read afresh, and no opening is prepared.
function read_afresh(    k) {
    for (k in listNext) if (index(k, tid SUBSEP) == 1) delete listNext[k]
    for (k in listEnded) if (index(k, tid SUBSEP) == 1) delete listEnded[k]
    opening_not_made()
    for (k in candidate) if (candidate[k] == tid) delete candidate[k]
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
    tid = thread_of($1)
    if (role[tid] != "") fail("thread " tid " started again before it ended")
    role[tid] = "opening"; readEndsAtStart[tid] = readEnds
    if (++threadsStarted > threadsCreated) fail("a thread at Corvane's code that Corvane never created")
    # Threads start in the order they were made: this one's logon waits on the event made for it.
    else {
        e = createdEvent[threadsStarted]; delete createdEvent[threadsStarted]
        threadOfEvent[e] = tid
        if (e in timedOutBeforeStart) { leftBehind[tid] = 1; delete timedOutBeforeStart[e] }
    }
    next
}

# The host's calls of Corvane's exports (+snoop): where a logon, or IsRequired, starts and ends.
/^[0-9A-Fa-f]+:CALL Corvane\.[A-Za-z]+\(/ {
    tid = thread_of($1)
    fn = $2; sub(/^Corvane\./, "", fn); sub(/\(.*/, "", fn)
    if (inExport[tid] != "") fail(fn " called inside " inExport[tid])
    inExport[tid] = fn
    if (fn == "UserLogin") {
        logonReads[tid] = 0; readChanged[tid] = 0; userBindsInLogon[tid] = 0; userBindOk[tid] = 0
        logon_mark("a logon starts")
        logons++
    } else if (fn == "IsRequired") {
        requiredReads[tid] = 0
        requiredCalls++
    }
    next
}
/^[0-9A-Fa-f]+:RET  Corvane\.[A-Za-z]+\(/ {
    tid = thread_of($1)
    fn = $2; sub(/^Corvane\./, "", fn); sub(/\(.*/, "", fn)
    rv = retval($0)
    if (inExport[tid] != fn) fail(fn " returned, but " (inExport[tid] == "" ? "nothing" : inExport[tid]) " was called")
    inExport[tid] = ""
    if (keyOpen[tid]) fail(fn " returned with the settings key open")
    if (eventDue[tid] != "") { fail(fn " returned with the settings' event " eventDue[tid] " still open"); delete eventDue[tid] }
    if (refsPending[tid]) { fail(fn " returned with a reference to the DLL that no thread took"); refsPending[tid] = 0 }
    if (fn == "UserLogin") {
        logon_mark("a logon ends")
        if (logonReads[tid] < 1) fail("a logon that never opened its settings")
        if (rv == "00000001") {
            if (readChanged[tid]) fail("a logon allowed on settings that changed while it read them")
            if (!userBindOk[tid] && !cacheChecked[tid])
                fail("a logon allowed without the user's bind accepted or the password checked against the cache")
            allowedLogons++
        } else if (rv != "00000000") fail("UserLogin returned " rv ", not 1 or 0")
        if (readChanged[tid]) refusedChanged++
    } else if (fn == "IsRequired") {
        if (requiredReads[tid] != 1) fail("IsRequired opened the settings " (requiredReads[tid] + 0) " times, not once")
        if (rv != "00000000" && rv != "00000001") fail("IsRequired returned " rv ", not 1 or 0")
        if (rv == "00000001") requiredOnes++
    }
    next
}

# A block of Corvane's may be freed by the host (the error text): count frees from anyone.
/:Call KERNEL32\.GlobalFree\(/ {
    split($0, a, /[()]/)
    b = a[2]
    t = thread_of($1)
    if ((b in heldAtUnbind) && role[t] != "renewal")
        fail("a global block held at the unbind of line " heldAtUnbind[b] ", freed after it by thread " t ", not by the renewal it went to")
    if ((b in live) && live[b] == "global") { release(b); globalFrees++ }
    else if (ours(substr($NF, 5))) fail("GlobalFree of a block not ours or already freed: " b)
    next
}

/:Call (wldap32|KERNEL32|advapi32|crypt32)\./ {
    if (!ours(substr($NF, 5))) next
    read_call()
    pending[tid] = fn
    for (i = 1; i <= n; i++) pendingArg[tid, i] = arg[i]
    # A message that a call may or may not have handed over (StartTLS's, a failed ldap_result's)
    # can only be the one freed by the thread's very next call.
    maybeMessage = optional[tid]; delete optional[tid]
    if (fn ~ /^Reg/ && role[tid] != "") fail(fn " on " role[tid] " thread " tid ": only the logon reads the settings")
    if ((fn == "CreateEventW" || fn == "WaitForSingleObject") && role[tid] != "")
        fail(fn " on " role[tid] " thread " tid ": the logon makes and waits on the events")
    # A read's event goes with its key: closed just before it, or by the very next call.
    if (eventDue[tid] != "") {
        if (fn != "CloseHandle" || arg[1] != eventDue[tid]) fail("the settings' event " eventDue[tid] " not closed with its key")
        delete eventDue[tid]
    }
    # The Secret subkey is closed before any other registry call.
    if (fn ~ /^Reg/ && secretOpen[tid] && !(fn == "RegCloseKey" || (fn == "RegQueryValueExW" && !secretQueried[tid])))
        fail(fn " while the Secret subkey is still open: it is read once and closed at once")

    if (fn == "CryptUnprotectData") {
        if (!secretQueried[tid]) fail("a password decrypted in a read that did not read the Secret subkey")
        decrypts++
    } else if (fn == "LocalAlloc") {
        if (arg[1] != "00000000") fail("LocalAlloc with flags " arg[1] ": a password's copy is a fixed block")
    } else if (fn == "LocalFree") {
        # Corvane frees with LocalFree what DPAPI decrypted for it, and its own copies of that.
        if ((arg[1] in live) && live[arg[1]] == "secret copy") { release(arg[1]); copyFrees++ }
        else if ((arg[1] in live) && live[arg[1]] == "decrypted password") { release(arg[1]); secretFrees++ }
        else if (arg[1] in live) fail("LocalFree of a " live[arg[1]] ": " arg[1])
        else if (dpapiUnnamed[tid] <= 0) fail("LocalFree of something neither DPAPI, LocalAlloc nor a security call handed over: " arg[1])
        else { dpapiUnnamed[tid]--; secretFrees++ }
    } else if (fn == "GetModuleHandleExW") {
        if (arg[1] != "00000004") fail("GetModuleHandleExW with flags " arg[1] ": a counted reference, by address, is taken")
        if (!ours(arg[2])) fail("GetModuleHandleExW for an address outside Corvane: " arg[2])
    } else if (fn == "CreateThread") {
        if (!ours(arg[3])) fail("CreateThread of code outside Corvane: " arg[3])
        if (!openingPhase[tid]) fail("an opening thread made without the library default set before it")
        if (refsPending[tid] < 1) fail("an opening thread made before its reference to the DLL was taken")
        n = left_behind()
        if (n >= 4) fail("an opening thread made while " n " openings were left behind: at most four, then none")
        threadsCreated++
        createdEvent[threadsCreated] = lastEvent[tid]
        # The copies made since the library default are the new thread's: an abandoned one may
        # hold them past the logon's end. What the logon allocates after is its own.
        for (k in candidate) if (candidate[k] == tid) { openingCopy[k] = 1; delete candidate[k] }
        delete openingPhase[tid]
    } else if (fn == "FreeLibrary") {
        if (hex(arg[1]) == base) { refsReturned++; refsPending[tid]-- } # the reference of a thread that could not be made
    } else if (fn == "FreeLibraryAndExitThread") {
        # No Ret follows: the thread ends here, holding nothing.
        if (role[tid] != "opening") fail("FreeLibraryAndExitThread on a thread Corvane did not start: " tid)
        if (hex(arg[1]) != base) fail("FreeLibraryAndExitThread of another module than Corvane: " arg[1])
        held_now = directory_things()
        if (held_now != "") fail("still held at the end of opening thread " tid ": " held_now)
        if (readEnds > readEndsAtStart[tid]) lateEnds++
        let_go(tid)
        # Wine may give the thread's ID to a later thread.
        delete role[tid]; delete pending[tid]; delete lastObtained[tid]; delete opened[tid]
        delete optional[tid]; delete expectCode[tid]
        refsReturned++; threadsEnded++
    } else if (fn == "CreateEventW") {
        # An event of the process, unnamed, reset by hand, not signalled: the settings' watch or
        # an opening's end.
        if (arg[1] != "00000000" || arg[2] != "00000001" || arg[3] != "00000000" || arg[4] != "00000000")
            fail("CreateEventW(" list "): an unnamed manual-reset event, not signalled, is made")
    } else if (fn == "CloseHandle") {
        p = arg[1]
        if ((p in live) && (live[p] == "event" || live[p] == "thread handle")) {
            if (live[p] == "event" && (p in watchOf)) {
                if (owner[p] != tid) fail("the settings' event " p " closed by thread " tid ", not the logon's")
                if (keyOpen[tid] && keyEvent[tid] == p && !looked[tid]) fail("the settings' event closed before the logon looked at it")
                delete watchOf[p]
            }
            if (live[p] == "event") eventCloses++; else threadHandleCloses++
            release(p); delete eventUsed[p]; delete threadOfEvent[p]
        } else fail("CloseHandle of " p ": no handle of Corvane's, or closed already")
    } else if (fn == "WaitForSingleObject") {
        p = arg[1]
        if (!((p in live) && live[p] == "event")) fail("WaitForSingleObject on " p ": no event of Corvane's")
        else if (keyOpen[tid] && p == keyEvent[tid]) {
            # The look at the settings: once per read, after its last query, without waiting.
            if (arg[2] != "00000000") fail("the settings' event waited on for " arg[2] " ms: the logon only looks")
            if (looked[tid]) fail("the settings' event looked at twice in one read")
            looked[tid] = "?"
            looks++
        } else if (p in watchOf) {
            fail("WaitForSingleObject on the event of a read that is no longer open: " p)
        } else {
            # The logon's wait for an opening thread, on the event made for that thread.
            if (owner[p] != tid) fail("an opening waited for by thread " tid ", not the one that made it")
            if (eventUsed[p]++) fail("an opening's event waited on twice: " p)
            openingWaits++
        }
    } else if (fn == "RegNotifyChangeKeyValue") {
        if (!keyOpen[tid]) fail("RegNotifyChangeKeyValue without the settings key open")
        else {
            if (keyRights[tid] != "00000011") fail("a change notification on a key opened without KEY_NOTIFY")
            if (keyHandle[tid] == "") keyHandle[tid] = arg[1]
            else if (arg[1] != keyHandle[tid]) fail("a change notification on another key than the settings key: " arg[1])
            if (keyEvent[tid] != "") fail("a second change notification on one read of the settings")
            if (keyQueryCount[tid] > 0) fail("the change notification armed after the first query: a change before it goes unseen")
        }
        if (arg[2] != "00000001") fail("a change notification without the subkeys: the Secret's changes go unseen")
        if (arg[3] != "00000005") fail("a change notification for " arg[3] ", not REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET")
        if (arg[5] != "00000001") fail("a change notification that is not asynchronous: the logon would wait for a change")
        p = arg[4]
        if (!((p in live) && live[p] == "event")) fail("a change notification on " p ", no event of Corvane's")
        else {
            if (owner[p] != tid) fail("a change notification on another thread's event: " p)
            if (eventUsed[p]++ || (p in watchOf)) fail("a change notification on an event already in use: " p)
            watchOf[p] = tid
        }
        keyEvent[tid] = p
        notifications++
    } else if (fn == "RegOpenKeyExW") {
        if (arg[3] != "00000000") fail("a registry key opened with options " arg[3])
        if (arg[1] == "80000002") {
            if (index($0, "L\"SOFTWARE\\\\Velmo\\\\Corvane\"") == 0)
                fail("a registry key other than HKLM\\SOFTWARE\\Velmo\\Corvane opened")
            if (keyOpen[tid]) fail("the settings key opened while it was still open: left open on a path")
            if (arg[4] == "00000011") {
                # A logon's read: its first, or its second after the first found the key changed.
                if (inExport[tid] != "UserLogin") fail("the settings opened for a logon outside UserLogin")
                if (++logonReads[tid] == 2) {
                    if (!readChanged[tid]) fail("the settings read again in a logon whose first read found them unchanged")
                    secondReads++
                } else if (logonReads[tid] > 2) fail("the settings read " logonReads[tid] " times in one logon: twice at most")
                logon_mark("a read of the settings starts")
                logonOpens++
            } else if (arg[4] == "00000001") {
                if (inExport[tid] != "IsRequired") fail("the settings opened for queries alone outside IsRequired")
                if (requiredReads[tid]++) fail("IsRequired opened the settings twice")
                queryOpens++
            } else fail("the settings key opened with rights " arg[4] ": KEY_QUERY_VALUE | KEY_NOTIFY for a logon, KEY_QUERY_VALUE for IsRequired")
            read_afresh()
            pendingOpen[tid] = "settings"; pendingRights[tid] = arg[4]
        } else if (index($0, "L\"Secret\"") > 0 && keyOpen[tid] && arg[1] == keyHandle[tid]) {
            # The search account's subkey, under the read's own key.
            if (keyRights[tid] != "00000011") fail("the Secret subkey opened outside a logon's read")
            if (looked[tid]) fail("the Secret subkey opened after the logon looked at the settings")
            if (secretOpen[tid]) fail("the Secret subkey opened while it was still open")
            if (arg[4] != "00000001") fail("the Secret subkey opened with rights " arg[4] ", not KEY_QUERY_VALUE alone")
            pendingOpen[tid] = "secret"
        } else {
            fail("a registry key opened other than the settings key and the Secret subkey under the open settings key: " list)
            pendingOpen[tid] = "other"
        }
        keyOpens++
    } else if (fn == "RegQueryValueExW") {
        if (arg[6] == "00000000") fail("a registry query with no place for the size")
        if (!keyOpen[tid]) fail("a registry query without the settings key open")
        else if (secretOpen[tid]) {
            # The subkey's one read: its handle is the one that is not the settings key's.
            if (index($0, "L\"bind_password\"") == 0) fail("a query of another value than bind_password while the Secret subkey is open")
            if (secretQueried[tid]++) fail("the Secret subkey read twice")
            if (arg[1] == keyHandle[tid]) fail("bind_password read from the settings key, not its Secret subkey")
            else if (secretHandle[tid] == "") secretHandle[tid] = arg[1]
            else if (arg[1] != secretHandle[tid]) fail("a query on another key than the Secret subkey: " arg[1])
            if (arg[4] == "00000000") fail("bind_password read without asking for its type")
            secretQueries++
        } else {
            if (keyHandle[tid] == "") keyHandle[tid] = arg[1]
            else if (arg[1] != keyHandle[tid]) fail("a query on another key than the open settings key: " arg[1])
            if (looked[tid]) fail("a query of the settings after the logon looked whether they changed")
            if (keyRights[tid] == "00000011") {
                if (keyEvent[tid] == "") fail("a query before the change notification was armed")
                if (arg[4] == "00000000") fail("a logon's query without asking for the type")
                if (index($0, "L\"required\"") > 0) fail("a logon reads `required`: that is IsRequired's")
            } else if (index($0, "L\"required\"") == 0 || keyQueryCount[tid] > 0)
                fail("IsRequired reads another value than `required`, or more than once")
            # A list entry: read at most once per read of the settings, in order from index 0,
            # never past a gap.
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
            keyQueryCount[tid]++
        }
        keyQueries++
    } else if (fn == "RegCloseKey") {
        if (!keyOpen[tid]) fail("RegCloseKey without an open settings key: " arg[1])
        else if (secretOpen[tid]) {
            if (arg[1] == keyHandle[tid]) fail("the settings key closed while its Secret subkey was open")
            else if (secretHandle[tid] != "" && arg[1] != secretHandle[tid]) fail("RegCloseKey of another key than the Secret subkey: " arg[1])
            secretOpen[tid] = 0; secretHandle[tid] = ""; secretQueried[tid] = 0
            secretCloses++
        } else {
            if (keyHandle[tid] != "" && arg[1] != keyHandle[tid]) fail("RegCloseKey of another key than the settings key: " arg[1])
            if (keyRights[tid] == "00000011") {
                # The read ends: the logon ends here, or reads once more.
                if (!looked[tid]) fail("a read of the settings ended without looking whether they changed")
                readChanged[tid] = looked[tid] == "changed"
                if (readChanged[tid]) changedReads++
                logon_mark("a read of the settings ends")
                if (keyEvent[tid] != "" && (keyEvent[tid] in live)) eventDue[tid] = keyEvent[tid]
                readEnds++
            }
            read_afresh()
            keyOpen[tid] = 0; keyHandle[tid] = ""; keyRights[tid] = ""; keyEvent[tid] = ""
            looked[tid] = ""; keyQueryCount[tid] = 0
        }
        keyCloses++
    } else if (fn == "ldap_set_option") {
        if (arg[1] == "00000000") {
            # Before each server's opening, so that the session its thread makes inherits it.
            if (arg[2] != "00000011") fail("a library default other than the protocol version: " arg[2])
            if (role[tid] == "opening") fail("the library default set on an opening thread")
            opening_not_made()
            defaults++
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
    } else if (fn == "ldap_unbind") {
        session_call(arg[1], fn)
        session[arg[1]] = "closed"
        unbinds++
        let_go(opener[arg[1]])
        if (role[tid] == "opening") {
            openerUnbinds++
            if (readEnds > readEndsAtStart[tid]) {
                lateUnbinds++                                   # its logon had already ended
                if (bindAnswered[arg[1]]) answeredForNoOne++    # its bind answered, no one waiting
            }
        }
        # A session closed because a request went unanswered ends mid-logon, while the logon still
        # holds what came back so far; it must be gone where the logon ends all the same. The
        # opening's copies may still be held by a thread that the logon stopped waiting for.
        if (searched[arg[1]] && !abandonedOn[arg[1]]) {
            held_now = directory_things()
            if (held_now != "") fail("still held at unbind: " held_now)
            # What a renewal was made with may be its entry: it is, when the renewal frees it.
            stillHeld = 0
            for (k in live)
                if (live[k] == "global" && owner[k] == tid && !openingCopy[k]) {
                    if (k in toRenewal) heldAtUnbind[k] = NR
                    else stillHeld++
                }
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
            # The password goes out once per logon, on the state of the settings it was decided by.
            if (!keyOpen[tid] || keyRights[tid] != "00000011") fail("the user's bind outside a read of the settings")
            else if (looked[tid] == "") fail("the user's bind before the logon looked whether the settings changed")
            else if (looked[tid] != "unchanged") fail("the user's bind in a read whose settings changed")
            if (userBindsInLogon[tid]++) fail("the user's password sent twice in one logon")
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
    } else if (fn == "ldap_parse_resultW") {
        # An opening's bind answer: its code and the server's text, the message left to ldap_msgfree.
        session_call(arg[1], fn)
        if (arg[4] != "00000000" || arg[6] != "00000000" || arg[7] != "00000000")
            fail("ldap_parse_resultW asked for the matched DN, referrals or controls, which nothing releases")
        if (arg[8] != "00000000") fail("ldap_parse_resultW told to free the result: ldap_msgfree does")
        if (arg[3] == "00000000") fail("ldap_parse_resultW with no place for the code")
        if (name(arg[2], arg[1], expectCode[tid], fn)) {
            if (codeRead[arg[2]]++) fail("an answer's code read twice: " arg[2])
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
            else {
                if ((msgType[p] == "00000061" || msgType[p] == "00000065") && !codeRead[p])
                    fail("an answer freed before its code was read: " p)
                release(p)
            }
        } else if (take(p, "", "", 1) != "") {
            unread++ # an entry not kept, a reference, an unreadable message: freed unread
        } else if (maybeMessage) {
            results++ # the result StartTLS or a failed wait handed over after all
        } else fail("ldap_msgfree of " p ", no message held: freed twice, or never obtained")
        freedAt[p] = NR
        msgfrees++
    } else if (fn == "ldap_memfreeW") {
        if ((arg[1] in live) && (live[arg[1]] == "dn" || live[arg[1]] == "attribute name W")) release(arg[1])
        else if (arg[1] in live) fail("ldap_memfreeW of a " live[arg[1]] ": " arg[1])
        else if (serverTextsUnnamed > 0) { serverTextsUnnamed--; serverTextFrees++ }
        else fail("ldap_memfreeW of something not from ldap_get_dnW, ldap_parse_resultW or the wide attribute calls: " arg[1])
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
    tid = thread_of($1)
    fn = pending[tid]
    rv = retval($0)
    s = pendingArg[tid, 1]
    if (fn == "CryptUnprotectData") {
        b = window_take(tid)
        if (rv != "00000000") {
            if (b != "") { live[b] = "decrypted password"; owner[b] = tid; decryptsNamed++ } else dpapiUnnamed[tid]++
        }
    } else if (fn == "RegOpenKeyExW") {
        if (rv != "00000000") {
            # No key: every value reads as missing, and nothing can have changed.
            keyFailedOpens++
            if (pendingOpen[tid] == "settings") readChanged[tid] = 0
            if (pendingOpen[tid] == "settings" && pendingRights[tid] == "00000011") keyFailedLogonOpens++
        } else if (pendingOpen[tid] == "settings") {
            keyOpen[tid] = 1; keyHandle[tid] = ""; keyRights[tid] = pendingRights[tid]; keyEvent[tid] = ""
            looked[tid] = ""; keyQueryCount[tid] = 0
        } else if (pendingOpen[tid] == "secret") {
            secretOpen[tid] = 1; secretHandle[tid] = ""; secretQueried[tid] = 0; secretOpens++
        } else otherOpens++
        delete pendingOpen[tid]
    } else if (fn == "WaitForSingleObject") {
        p = pendingArg[tid, 1]
        if (keyOpen[tid] && p == keyEvent[tid] && looked[tid] == "?") {
            # Signalled, or the look failed: the settings may have changed.
            looked[tid] = rv == "00000102" ? "unchanged" : "changed"
        } else if (rv == "00000102") {
            # The logon stopped waiting: the opening is left behind.
            timedOutWaits++
            if (p in threadOfEvent) leftBehind[threadOfEvent[p]] = 1
            else timedOutBeforeStart[p] = 1
        }
    } else if (fn == "CreateEventW") {
        if (rv != "00000000") { live[rv] = "event"; owner[rv] = tid; lastEvent[tid] = rv; events++ }
    } else if (fn == "RegNotifyChangeKeyValue") {
        if (rv != "00000000") failedNotifications++
    } else if (fn == "ldap_parse_resultW") {
        m = pendingArg[tid, 2]
        if (rv != "00000000") codeRead[m]-- # not read: ldap_result2error reads it
        else if (pendingArg[tid, 5] != "00000000") { serverTextsUnnamed++; serverTexts++ }
    } else if (fn == "RegQueryValueExW") {
        if ((tid in pendingEntry) && rv != "00000000") listEnded[tid, pendingEntry[tid]] = 1
        delete pendingEntry[tid]
    } else if (fn == "GetModuleHandleExW") {
        if (rv != "00000000") { refsTaken++; refsPending[tid]++ }
    } else if (fn == "CreateThread") {
        if (rv == "00000000") { delete createdEvent[threadsCreated]; threadsCreated-- }
        else { live[rv] = "thread handle"; owner[rv] = tid; threadHandles++; refsPending[tid]-- }
    } else if (fn == "ldap_initW" || fn == "ldap_sslinitW") {
        if (rv != "00000000") {
            if ((rv in session) && session[rv] == "open") fail("a second open session " rv)
            session[rv] = "open"; holder[rv] = tid; opener[rv] = tid
            delete handedOver[rv]; delete abandonedOn[rv]; delete versionSet[rv]; delete referralsOff[rv]
            delete bound[rv]; delete userBound[rv]; delete bindKind[rv]; delete bindId[rv]
            delete bindAnswered[rv]; delete searched[rv]; delete searching[rv]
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
        if (all == "00000001" && rv == "00000061") bindAnswered[s] = 1
    } else if (fn == "ldap_first_attributeW" || fn == "ldap_first_attributeA") {
        cursor_obtained(rv != "00000000")
        if (rv != "00000000") { live[rv] = "attribute name " substr(fn, length(fn)); owner[rv] = tid; attributeNames++ }
    } else if (fn == "ldap_result2error") {
        m = pendingArg[tid, 2]
        if (msgType[m] == "00000061" && bindKind[s] == "user" && rv == "00000000") userBindOk[tid] = 1
    } else if (rv == "00000000") {
        # nothing obtained
    } else if (fn == "GlobalAlloc" || fn == "LocalAlloc") {
        # A block is handed out again only once it was freed: a release this check missed.
        if (rv in live) fail(fn " handed out " rv ", which is still a " live[rv])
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
    for (t in secretOpen) if (secretOpen[t]) fail("the Secret subkey left open at the end on thread " t)
    for (t in inExport) if (inExport[t] != "") fail(inExport[t] " never returned on thread " t)
    for (t in role) if (role[t] == "opening") fail("opening thread " t " never ended with FreeLibraryAndExitThread")
    for (t in dpapiUnnamed) if (dpapiUnnamed[t] != 0) fail(dpapiUnnamed[t] " decrypted passwords never released (thread " t ")")
    for (k in live) fail("never released: " live[k] " " k " (thread " owner[k] ")")
    for (k in held) { split(k, parts, SUBSEP); fail("a message of type " heldType[k] " never released (thread " parts[1] ")") }
    for (k in cursor) if (cursor[k]) { split(k, parts, SUBSEP); fail("an attribute cursor of line " parts[2] " never released with ber_free (thread " parts[1] ")") }
    if (unbinds != sessions) fail(sessions " sessions but " unbinds " unbinds")
    printf "sessions %d, unbinds %d (%d by the opening thread: %d after the logon had ended, %d of them with their bind answered)\n", \
        sessions, unbinds, openerUnbinds, lateUnbinds, answeredForNoOne
    printf "searches %d, user binds %d, anonymous binds %d, search account binds %d\n", \
        searches, userBinds, anonBinds, accountBinds
    printf "passwords decrypted %d (%d named by DPAPI's own block), released %d; copies for opening threads %d, released %d\n", \
        decrypts, decryptsNamed, secretFrees, secretCopies, copyFrees
    printf "library defaults %d, session options: version %d, referrals off %d; StartTLS %d\n", \
        defaults, versionOptions, referralOptions, startTls
    printf "awaited answers %d (%d without a limit), timed out %d, abandoned %d\n", awaited, unlimitedWaits, timeouts, abandons
    printf "messages %d (%d entries, %d references), freed %d (%d unread)\n", results, entries, references, msgfrees, unread
    printf "DNs %d, attribute names %d, freed %d; value lists %d, freed %d; attribute cursors %d, released %d\n", \
        dns, attributeNames, memfrees, valueLists, valueFrees, cursors, berFrees
    printf "global blocks %d, freed %d\n", globalAllocs, globalFrees
    printf "keys opened %d times (%d failed), closed %d times: settings for %d logons (%d read twice, %d reads changed), %d for IsRequired; Secret %d\n", \
        keyOpens, keyFailedOpens, keyCloses, logons, secondReads, changedReads, queryOpens, secretOpens
    printf "queries %d (%d of list entries, %d of the Secret); change notifications %d, looks %d\n", \
        keyQueries, listReads, secretQueries, notifications, looks
    printf "events %d, closed %d; thread handles %d, closed %d; waits for openings %d (%d timed out)\n", \
        events, eventCloses, threadHandles, threadHandleCloses, openingWaits, timedOutWaits
    printf "server texts handed over at most %d, released %d\n", serverTexts, serverTextFrees
    printf "openings made no thread %d times (%d with four left behind)\n", openingsNotMade + refusedAtOnce, refusedAtOnce
    printf "exports: UserLogin %d (%d allowed, %d refused on settings that changed twice), IsRequired %d (%d required)\n", \
        logons, allowedLogons, refusedChanged, requiredCalls, requiredOnes
    printf "opening threads %d, ended %d (%d after the logon had ended); DLL references taken %d, given back %d\n", \
        threadsStarted, threadsEnded, lateEnds, refsTaken, refsReturned
    # The scenarios must really have reached every kind of release.
    if (keyOpens != keyCloses + keyFailedOpens) fail(keyOpens " opens of the settings key but " keyCloses " closes")
    if (threadsStarted != threadsCreated || threadsEnded != threadsStarted)
        fail(threadsCreated " opening threads made, " threadsStarted " started, " threadsEnded " ended")
    if (refsTaken != refsReturned) fail(refsTaken " references to the DLL taken but " refsReturned " given back")
    if (versionOptions != sessions || referralOptions != sessions) fail("a session without its own options")
    if (looks != logonOpens - keyFailedLogonOpens) fail(logonOpens " reads for logons but " looks " looks at their settings")
    if (sessions < 20 || searches < 30 || userBinds < 8 || unread < 1 || valueLists < 8 || abandons < 1 ||
        startTls < 1 || unlimitedWaits < 1 || accountBinds < 1 || secretCopies < 1 || lateUnbinds < 1 ||
        answeredForNoOne < 1 || secondReads < 2 || changedReads < 3 || queryOpens < 2 || secretOpens < 1 ||
        refusedAtOnce < 1 || serverTextFrees < 1)
        fail("the traced logons did not exercise every path")
    if (results != msgfrees) fail(results " messages but " msgfrees " freed")
    if (failures) { print failures " failure(s)"; exit 1 }
    print "every obtained thing released once with its matching call"
}
