# Read before relay_trace_check.awk (awk -f relay_trace_offline.awk -f relay_trace_check.awk), whose
# helpers it shares: Corvane's offline cache in the relay trace. Its CNG providers and hashes, each
# closed once, a hash before its provider; the store's files and its named mutex, each handle
# closed once by whichever thread, the mutex released by its holder before its handle is closed,
# never held where UserLogin returns or a renewal ends, the store written only under it; DPAPI's
# outputs and the security descriptors freed with LocalFree once, the known folder's text with
# CoTaskMemFree; the renewal threads: each made suspended after its reference to the DLL was
# taken, its priority lowered before it is resumed, ending with FreeLibraryAndExitThread, and
# never one made while two run. Portable awk (mawk).
#
# The trace shows what a call returns, not what it writes through a pointer. DPAPI's outputs, the
# descriptors of ConvertStringSecurityDescriptorToSecurityDescriptorW and the known folder's text
# are the one block the call itself allocated (LocalAlloc, CoTaskMemAlloc on the caller's thread
# during the call) and did not free before it returned. What the trace does not show that way (a
# CNG handle, a token, GetSecurityInfo's descriptor) is counted per thread until a later call
# names it; only one obtained after that value was last released can be it.

# The block a call that allocates its output handed over, or "" when the trace shows none or
# several (then it is counted, not named).
function window_take(t,    k, parts, found, n) {
    n = 0; found = ""
    for (k in windowBlock) {
        split(k, parts, SUBSEP)
        if (parts[1] == t) { n++; found = parts[2]; delete windowBlock[k] }
    }
    delete window[t]
    return n == 1 ? found : ""
}

# What this thread obtained of kind `kind`: named when the trace shows it, counted otherwise.
function obtained(kind, p, info) {
    gotKind[kind]++
    if (p != "") namedNow[kind]++
    if (p != "") {
        if ((p in live) && live[p] != "") fail("a " kind " handed out at " p ", which is still a " live[p])
        live[p] = kind; owner[p] = tid; liveInfo[p] = info
    } else {
        unnamed[tid, NR] = kind; unnamedInfo[tid, NR] = info
    }
}
# Names `p` as one of this thread's counted things whose kind matches `kinds`: the oldest one
# obtained after `p` was last released. The kind, or "" when there is none.
function unnamed_take(p, kinds,    k, parts, best, kind) {
    best = ""
    for (k in unnamed) {
        split(k, parts, SUBSEP)
        if (parts[1] != tid || unnamed[k] !~ kinds || parts[2] + 0 <= releasedAt[p] + 0) continue
        if (best == "" || parts[2] + 0 < best + 0) best = parts[2]
    }
    if (best == "") return ""
    kind = unnamed[tid, best]
    live[p] = kind; owner[p] = tid; liveInfo[p] = unnamedInfo[tid, best]
    delete unnamed[tid, best]; delete unnamedInfo[tid, best]
    return kind
}
# `p` as a thing of kind `kind` that this thread holds, named now if it was not yet; false (and a
# failure) when it is none.
function held_as(p, kind, fn) {
    if (p in live) {
        if (live[p] != kind) { fail(fn " on a " live[p] ", not a " kind ": " p); return 0 }
        return 1
    }
    if (unnamed_take(p, "^" kind "$") != "") return 1
    fail(fn " on " p ", no " kind " held: closed already, or never opened")
    return 0
}
function freed(p) { freedKind[live[p]]++; release(p) }

function holds_lock(t,    p) {
    for (p in lockHolder) if (lockHolder[p] == t) return 1
    return 0
}
# From its CreateThread to its FreeLibraryAndExitThread: a little longer than the plug-in's own
# count, which drops just before, so never fewer.
function renewals_running() { return renewalsMade - renewalsEnded }

# What thread `t` still holds of the store's, or "".
function store_things(t,    k, parts, out) {
    out = ""
    if (holds_lock(t)) out = "the store's lock"
    for (k in live)
        if (owner[k] == t && (live[k] in storeKind))
            out = out (out == "" ? "" : ", ") live[k] " " k
    for (k in unnamed) {
        split(k, parts, SUBSEP)
        if (parts[1] == t) out = out (out == "" ? "" : ", ") "a " unnamed[k] " of line " parts[2] " that no call named"
    }
    return out
}

BEGIN {
    # The kinds of this file's things, and those of them that LocalFree releases.
    localNames = "security descriptor|store in the clear|protected store"
    localKinds = "^(" localNames ")$"
    n = split(localNames "|known folder text|algorithm|hash|token|file|mutex", names, "|")
    for (i = 1; i <= n; i++) storeKind[names[i]] = 1
}

# The allocations inside a call of Corvane's that hands over a block: the caller's own thread,
# called by the system's code.
/:(Call|Ret ) (KERNEL32|kernelbase)\.Local(Alloc|Free)\(|:(Call|Ret ) (combase|ole32)\.CoTaskMem(Alloc|Free)\(/ {
    if (!ours(substr($NF, 5))) {
        t = thread_of($1)
        if (t in window) {
            if ($1 ~ /:Ret$/) {
                rv = retval($0)
                if ($2 ~ /Alloc\(/ && rv != "00000000") windowBlock[t, rv] = 1
            } else if ($2 ~ /Free\(/) {
                p = $2; sub(/^[^(]*\(/, "", p); sub(/[,)].*/, "", p)
                delete windowBlock[t, p]
            }
        }
        next
    }
}

# A logon starts: what it did of the cache so far is its own.
/^[0-9A-Fa-f]+:CALL Corvane\.UserLogin\(/ {
    t = thread_of($1)
    storeReadInLogon[t] = 0; storeWrittenInLogon[t] = 0; cacheChecked[t] = 0; renewalMadeInLogon[t] = 0
}
/^[0-9A-Fa-f]+:RET  Corvane\.UserLogin\(/ {
    t = thread_of($1)
    rv = retval($0)
    if (renewalMadeInLogon[t] && rv != "00000001") fail("a renewal made by a logon that was refused")
    if (cacheChecked[t] && rv == "00000001") cachedLogons++
}

# A renewal starts: the thread made for it (its code and argument), not an opening's.
/^[0-9A-Fa-f]+:Starting thread proc / {
    startArg = $5; sub(/^\(arg=/, "", startArg); sub(/\).*/, "", startArg)
    key = tolower($4) SUBSEP tolower(startArg)
    if (key in renewalToStart) {
        tid = thread_of($1)
        delete renewalToStart[key]
        if (role[tid] != "") fail("thread " tid " started as a renewal while it was still a " role[tid] " thread")
        role[tid] = "renewal"
        renewalsStarted++
        next
    }
}

/:Call [A-Za-z0-9]+\.[A-Za-z0-9]+\(/ && ours(substr($NF, 5)) {
    read_call()
    p = arg[1]
    handled = 1
    if (fn ~ /^BCrypt/) {
        if (fn == "BCryptOpenAlgorithmProvider") {
            if (arg[1] == "00000000") fail("BCryptOpenAlgorithmProvider with no place for its handle")
        } else if (fn == "BCryptCloseAlgorithmProvider") {
            if (held_as(p, "algorithm", fn)) {
                for (k in live) if (live[k] == "hash" && liveInfo[k] == p) fail("the provider " p " closed before its hash " k)
                freed(p)
            }
        } else if (fn == "BCryptCreateHash") {
            if (held_as(p, "algorithm", fn)) hashOf[tid] = p
            if (arg[3] != "00000000") fail("a hash given an object buffer of Corvane's: its state is CNG's")
        } else if (fn == "BCryptHashData" || fn == "BCryptFinishHash") {
            held_as(p, "hash", fn)
        } else if (fn == "BCryptDestroyHash") {
            if (held_as(p, "hash", fn)) freed(p)
        } else if (fn == "BCryptDeriveKeyPBKDF2") {
            held_as(p, "algorithm", fn)
            if (role[tid] == "" && inExport[tid] == "UserLogin") {
                # The cached verifier: the store read in this logon, and the wrong password
                # counted there, under the lock, before the check.
                if (!storeReadInLogon[tid]) fail("a password checked against a verifier that this logon did not read from the store")
                if (!storeWrittenInLogon[tid]) fail("a password checked against the cache before the attempt was counted in the store")
            } else if (role[tid] != "renewal") fail("a verifier derived outside a logon and a renewal")
            derivations++
        } else if (fn == "BCryptGenRandom") {
            if (p != "00000000") held_as(p, "algorithm", fn)
            else if (arg[4] != "00000002") fail("BCryptGenRandom with neither a provider nor the system's preferred one")
        } else fail(fn " is not one of the calls this check follows")
    } else if (fn == "CryptUnprotectData" || fn == "CryptProtectData") {
        window[tid] = 1
        if (arg[7] == "00000000") fail(fn " with no place for its output")
        if (fn == "CryptUnprotectData" && !storeBytesRead[tid]) handled = 0 # the search account's password
        delete storeBytesRead[tid]
    } else if (fn == "ConvertStringSecurityDescriptorToSecurityDescriptorW" || fn == "SHGetKnownFolderPath") {
        window[tid] = 1
    } else if (fn == "GetSecurityInfo") {
        if (!((p in live) && live[p] == "file")) fail("GetSecurityInfo of " p ", no file of Corvane's")
    } else if (fn == "OpenProcessToken") {
        # nothing to check: the token is counted at its return
    } else if (fn == "CoTaskMemFree") {
        if (p == "00000000") {
            # frees nothing: the known folder's text of a call that handed over none
        } else if ((p in live) && live[p] == "known folder text") freed(p)
        else if (!(p in live) && unnamed_take(p, "^known folder text$") != "") freed(p)
        else fail("CoTaskMemFree of something SHGetKnownFolderPath did not hand over, or freed already: " p)
    } else if (fn == "LocalFree") {
        if ((p in live) && live[p] ~ localKinds) freed(p)
        else if (!(p in live) && unnamed_take(p, localKinds) != "") freed(p)
        else handled = 0 # the search account's password, or a copy of it
    } else if (fn == "CreateMutexW") {
        if (index($0, "L\"Global\\\\CorvaneOfflineStore\"") == 0) fail("a mutex other than the store's lock made: " list)
        if (arg[2] != "00000000") fail("the store's lock made already taken: it is waited for")
        if (arg[1] == "00000000" || !has_descriptor(tid)) fail("the store's lock made without its access rights")
    } else if (fn == "WaitForSingleObject") {
        if ((p in live) && live[p] == "mutex") {
            if (holds_lock(tid)) fail("the store's lock waited for by a thread that holds it already")
            if (arg[2] == "ffffffff" || hex(arg[2]) > 5000) fail("the store's lock waited for " arg[2] " ms: never longer than 5 s")
            lockWaits++
        } else handled = 0
    } else if (fn == "ReleaseMutex") {
        if (!((p in live) && live[p] == "mutex")) fail("ReleaseMutex of " p ", no mutex of Corvane's")
        else if (lockHolder[p] != tid) fail("ReleaseMutex of the store's lock " p " by a thread that does not hold it")
        else { delete lockHolder[p]; lockReleases++ }
    } else if (fn == "CreateFileW") {
        if (index($0, "\\\\logons.dat\"")) openedKind[tid] = "store"
        else if (index($0, "\\\\logons.new\"")) {
            openedKind[tid] = "next store"
            if (!holds_lock(tid)) fail("the next store made without the store's lock")
        } else if (index($0, "\\\\Corvane")) openedKind[tid] = "folder"
        else { fail("CreateFileW of another file than the store's: " $0); openedKind[tid] = "other" }
    } else if (fn == "ReadFile") {
        if (!((p in live) && live[p] == "file" && liveInfo[p] == "store")) fail("ReadFile of " p ", not the store opened by Corvane")
        storeBytesRead[tid] = 1
    } else if (fn == "WriteFile" || fn == "FlushFileBuffers") {
        if (!((p in live) && live[p] == "file" && liveInfo[p] == "next store")) fail(fn " of " p ", not the next store opened by Corvane")
        if (!holds_lock(tid)) fail(fn " without the store's lock")
    } else if (fn == "MoveFileExW") {
        if (!holds_lock(tid)) fail("the store replaced without its lock")
        if (index($0, "\\\\logons.new\",") == 0 || index($0, "\\\\logons.dat\",") == 0) fail("MoveFileExW of other files than the next store over the store: " $0)
        for (k in live) if (live[k] == "file" && liveInfo[k] == "next store") fail("the next store moved while its file " k " is still open")
    } else if (fn == "CloseHandle") {
        if ((p in live) && (live[p] == "file" || live[p] == "mutex")) {
            if (live[p] == "mutex" && (p in lockHolder)) fail("the store's lock closed while thread " lockHolder[p] " holds it: abandoned, not released")
            freed(p)
        } else if ((p in live) && live[p] == "renewal handle") {
            if (!resumed[p]) fail("a renewal's thread handle closed before the thread was resumed: it never runs")
            delete resumed[p]; delete lowered[p]; release(p); renewalHandleCloses++
        } else if (!(p in live) && unnamed_take(p, "^token$") != "") freed(p)
        else handled = 0
    } else if (fn == "CreateThread" && arg[5] == "00000004") {
        # A renewal: made suspended, so that its priority is lowered before it runs.
        if (!ours(arg[3])) fail("CreateThread of code outside Corvane: " arg[3])
        if (role[tid] != "") fail("a renewal made on a thread of Corvane's own")
        if (inExport[tid] != "UserLogin") fail("a renewal made outside a logon")
        if (!userBindOk[tid]) fail("a renewal made without the user's bind accepted")
        if (renewalMadeInLogon[tid]) fail("a second renewal made in one logon")
        if (refsPending[tid] < 1) fail("a renewal made before its reference to the DLL was taken")
        if (renewalProc == "") renewalProc = arg[3]
        else if (arg[3] != renewalProc) fail("renewals made at two places of Corvane's code: " renewalProc ", " arg[3])
        running = renewals_running()
        if (running >= 2) fail("a renewal made while " running " run: two at most")
    } else if (fn == "SetThreadPriority" || fn == "ResumeThread") {
        if (!((p in live) && live[p] == "renewal handle")) fail(fn " of " p ", no renewal's thread handle")
        else if (resumed[p]) fail(fn " of the renewal " p " after it was resumed")
        else if (fn == "SetThreadPriority") {
            if (hex(arg[2]) < 2147483648) fail("a renewal's priority set to " arg[2] ", not below normal")
            lowered[p] = 1
        } else {
            if (!lowered[p]) fail("a renewal resumed before its priority was lowered")
            resumed[p] = 1
        }
    } else if (fn == "FreeLibraryAndExitThread" && role[tid] == "renewal") {
        # No Ret follows: the thread ends here, holding nothing.
        if (hex(arg[1]) != base) fail("FreeLibraryAndExitThread of another module than Corvane: " arg[1])
        held_now = store_things(tid)
        if (held_now != "") fail("still held at the end of renewal " tid ": " held_now)
        delete role[tid]; delete storeCall[tid]; delete storeBytesRead[tid]
        refsReturned++; renewalsEnded++
        next
    } else handled = 0
    if (handled) {
        storeCall[tid] = fn
        for (i = 1; i <= n; i++) storeArg[tid, i] = arg[i]
        next
    }
}

/:Ret  [A-Za-z0-9]+\.[A-Za-z0-9]+\(\) retval=/ && ours(substr($NF, 5)) {
    tid = thread_of($1)
    if (!(tid in storeCall)) {
        # the other file's
    } else {
        fn = storeCall[tid]; delete storeCall[tid]
        rv = retval($0)
        p = storeArg[tid, 1]
        if (fn == "BCryptOpenAlgorithmProvider") {
            if (rv == "00000000") obtained("algorithm", "", "")
        } else if (fn == "BCryptCreateHash") {
            if (rv == "00000000") obtained("hash", "", hashOf[tid])
            delete hashOf[tid]
        } else if (fn == "BCryptDeriveKeyPBKDF2") {
            if (rv == "00000000" && role[tid] == "" && inExport[tid] == "UserLogin") cacheChecked[tid] = 1
        } else if (fn == "CryptUnprotectData" || fn == "CryptProtectData") {
            b = window_take(tid)
            if (rv != "00000000") {
                obtained(fn == "CryptProtectData" ? "protected store" : "store in the clear", b, "")
                if (fn == "CryptUnprotectData") storeReadInLogon[tid] = 1
            }
        } else if (fn == "ConvertStringSecurityDescriptorToSecurityDescriptorW") {
            b = window_take(tid)
            if (rv != "00000000") obtained("security descriptor", b, "")
        } else if (fn == "SHGetKnownFolderPath") {
            # Its text is freed on failure too, when it handed one over.
            b = window_take(tid)
            if (b != "" || rv == "00000000") obtained("known folder text", b, "")
        } else if (fn == "GetSecurityInfo") {
            if (rv == "00000000" && storeArg[tid, 8] != "00000000") obtained("security descriptor", "", "")
        } else if (fn == "OpenProcessToken") {
            if (rv != "00000000") obtained("token", "", "")
        } else if (fn == "CreateMutexW") {
            if (rv != "00000000") obtained("mutex", rv, "")
        } else if (fn == "WaitForSingleObject") {
            # Abandoned (80): its holder ended without releasing it, and now it is this thread's.
            if (rv == "00000000" || rv == "00000080") { lockHolder[p] = tid; locksTaken++ }
            else if (rv == "00000102") lockWaitsTimedOut++
        } else if (fn == "CreateFileW") {
            if (rv != "ffffffff") obtained("file", rv, openedKind[tid])
            delete openedKind[tid]
        } else if (fn == "MoveFileExW") {
            if (rv != "00000000") { storeWrites++; if (role[tid] == "") storeWrittenInLogon[tid] = 1 }
        } else if (fn == "CreateThread") {
            if (rv != "00000000") {
                live[rv] = "renewal handle"; owner[rv] = tid
                renewalToStart[storeArg[tid, 3] SUBSEP storeArg[tid, 4]] = 1
                refsPending[tid]--
                renewalMadeInLogon[tid] = 1
                # The user's entry and password copy go with it: the unbind's check lets them be.
                for (k in live) if (live[k] == "global" && owner[k] == tid && !openingCopy[k]) toRenewal[k] = 1
                renewalsMade++
                if (renewals_running() > mostRenewals) mostRenewals = renewals_running()
            }
        }
        next
    }
}

END {
    for (t in role) if (role[t] == "renewal") fail("renewal " t " never ended with FreeLibraryAndExitThread")
    for (k in unnamed) { split(k, parts, SUBSEP); fail("a " unnamed[k] " of line " parts[2] " never released (thread " parts[1] ")") }
    for (p in lockHolder) fail("the store's lock " p " still held at the end by thread " lockHolder[p])
    printf "CNG providers %d, closed %d; hashes %d, destroyed %d; verifiers derived %d\n", \
        gotKind["algorithm"], freedKind["algorithm"], gotKind["hash"], freedKind["hash"], derivations
    printf "store's lock: handles %d, closed %d; waits %d (%d timed out), taken %d, released %d\n", \
        gotKind["mutex"], freedKind["mutex"], lockWaits, lockWaitsTimedOut, locksTaken, lockReleases
    printf "files %d, closed %d; stores written %d; tokens %d, closed %d\n", \
        gotKind["file"], freedKind["file"], storeWrites, gotKind["token"], freedKind["token"]
    printf "stores decrypted %d, freed %d; encrypted %d, freed %d; security descriptors %d, freed %d; folder texts %d, freed %d\n", \
        gotKind["store in the clear"], freedKind["store in the clear"], gotKind["protected store"], freedKind["protected store"], \
        gotKind["security descriptor"], freedKind["security descriptor"], gotKind["known folder text"], freedKind["known folder text"]
    printf "named when obtained: stores decrypted %d, encrypted %d, descriptors %d, folder texts %d\n", \
        namedNow["store in the clear"], namedNow["protected store"], namedNow["security descriptor"], namedNow["known folder text"]
    printf "renewals %d, started %d, ended %d (at most %d at once), thread handles closed %d; logons allowed by the cache %d\n", \
        renewalsMade, renewalsStarted, renewalsEnded, mostRenewals, renewalHandleCloses, cachedLogons
    if (renewalsStarted != renewalsMade || renewalsEnded != renewalsMade || renewalHandleCloses != renewalsMade)
        fail(renewalsMade + 0 " renewals made, " renewalsStarted + 0 " started, " renewalsEnded + 0 " ended, " \
             renewalHandleCloses + 0 " handles closed")
    if (gotKind["algorithm"] < 1 || gotKind["hash"] < 1 || gotKind["mutex"] < 1 || locksTaken < 1 || lockWaitsTimedOut < 1 ||
        gotKind["file"] < 1 || storeWrites < 1 || gotKind["token"] < 1 || gotKind["store in the clear"] < 1 ||
        gotKind["protected store"] < 1 || gotKind["security descriptor"] < 1 || gotKind["known folder text"] < 1 ||
        renewalsMade < 3 || mostRenewals < 2 || cachedLogons < 1)
        fail("the traced logons did not exercise every path of the offline cache")
}

# Whether thread `t` holds a security descriptor (the lock's access rights) now.
function has_descriptor(t,    k, parts) {
    for (k in live) if (owner[k] == t && live[k] == "security descriptor") return 1
    for (k in unnamed) { split(k, parts, SUBSEP); if (parts[1] == t && unnamed[k] == "security descriptor") return 1 }
    return 0
}
