#include "server_opening.h"

#include "directory_session.h"
#include "refused_bind_memo.h"
#include "text_conversion.h"

#include <memory>
#include <new>

namespace {

// Who has the say over an opening: the thread, until it finishes or the logon stops waiting.
enum : LONG { kRunning, kHandedOver, kAbandoned };

// Abandoned openings whose threads have not ended yet, in this process.
volatile LONG openingsLeftBehind = 0;

// What the logon and the opening thread share. Each holds one reference (the logon's taken at
// its making, the thread's just before the thread starts); the last to let go releases it, so
// neither ever touches it after that.
struct OpeningJob {
    volatile LONG references = 1;
    volatile LONG state = kRunning;
    HANDLE finished = nullptr;
    HMODULE module = nullptr; // the thread's own reference to the DLL
    WideText host;            // none: the client's default host
    ULONG port = 0;
    Transport transport = Transport::Clear;
    DWORD limitSeconds = 0;
    SessionIdentity identity; // the thread's own copy: the logon may be gone before it binds
    // The results, read by the logon only once handed over.
    LdapSession session;
    OpeningStep step = OpeningStep::Start;
    ULONG code = LDAP_SUCCESS;
    LdapWideText serverText;
};

void Release(OpeningJob *job)
{
    if (InterlockedDecrement(&job->references) == 0) {
        if (job->finished)
            CloseHandle(job->finished);
        delete job;
    }
}

bool NoConnection(ULONG code) { return code == LDAP_SERVER_DOWN || code == LDAP_CONNECT_ERROR; }

// The steps of an opening, each as bounded as the client allows; the thread's wait bounds the
// rest. Each step is noted before it is taken, and the code of the one that failed is kept.
LdapSession OpenOn(OpeningJob &job)
{
    WCHAR *host = job.host.get();
    LdapSession handle(job.transport == Transport::Ldaps ? ldap_sslinitW(host, job.port, 1)
                                                         : ldap_initW(host, job.port));
    if (!handle) {
        job.code = LdapGetLastError();
        return nullptr;
    }
    // Windows' client starts a session at v2 whatever the library default says; the option must
    // be set on the session itself, before its first bind. A session that will not speak v3, or
    // would chase a referral to a server the settings never name, is not one to log on through.
    ULONG version = LDAP_VERSION3;
    if (ldap_set_option(handle.get(), LDAP_OPT_PROTOCOL_VERSION, &version) != LDAP_SUCCESS ||
        ldap_set_option(handle.get(), LDAP_OPT_REFERRALS, LDAP_OPT_OFF) != LDAP_SUCCESS) {
        job.code = LDAP_LOCAL_ERROR;
        return nullptr;
    }
    DirectorySession session(std::move(handle), job.limitSeconds);

    // Windows' client connects here within the limit (an LDAPS handshake included). Wine's
    // returns at once and connects with the first request.
    job.step = OpeningStep::Connect;
    l_timeval wait{static_cast<LONG>(job.limitSeconds), 0};
    if (session.Limited() && (job.code = ldap_connect(session.get(), &wait)) != LDAP_SUCCESS)
        return nullptr;
    if (job.transport == Transport::StartTls) {
        // No fall-back: a server that will not start TLS gets no bind, not even an anonymous one.
        job.step = OpeningStep::StartTls;
        ULONG serverCode = 0;
        LDAPMessage *rawResult = nullptr;
        job.code = ldap_start_tls_sW(session.get(), &serverCode, &rawResult, nullptr, nullptr);
        LdapResult result(rawResult);
        if (job.code != LDAP_SUCCESS) {
            if (serverCode != LDAP_SUCCESS)
                job.code = serverCode; // the server's own refusal
            else if (NoConnection(job.code))
                job.step = OpeningStep::Connect; // Wine's client connects with the extended request
            return nullptr;
        }
    }
    bool sent = false;
    job.code = SimpleBind(session, job.identity.dn.get(), job.identity.password.get(), &sent, &job.serverText);
    job.step = sent && !NoConnection(job.code) ? OpeningStep::Bind : OpeningStep::Connect;
    // Noted here rather than by the logon: an answer that comes after the logon stopped waiting
    // counted against the account all the same.
    if (job.code == LDAP_INVALID_CREDENTIALS && job.identity.dn)
        RememberRefusedBind(job.identity.fingerprint, GetTickCount64());
    if (job.code != LDAP_SUCCESS)
        return nullptr;
    return session.TakeHandle();
}

DWORD WINAPI OpenOnThread(void *context)
{
    OpeningJob *job = static_cast<OpeningJob *>(context);
    // The session is put in place before the state says so: the logon reads it only once the
    // state is kHandedOver, and the interlocked exchange orders the two.
    job->session = OpenOn(*job);
    if (InterlockedCompareExchange(&job->state, kHandedOver, kRunning) != kRunning) {
        job->session.reset(); // abandoned: unbound here, before the thread lets go
        InterlockedDecrement(&openingsLeftBehind);
    }
    SetEvent(job->finished);
    const HMODULE module = job->module;
    Release(job);
    FreeLibraryAndExitThread(module, 0);
}

struct JobRelease {
    void operator()(OpeningJob *job) const { Release(job); }
};
using JobReference = std::unique_ptr<OpeningJob, JobRelease>;

// The thread's start: its reference to the job and to the DLL, which keeps this code loaded
// while it runs, even when the host unloads the DLL after a logon that stopped waiting.
bool StartOpening(OpeningJob &job)
{
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&OpenOnThread),
                            &job.module))
        return false;
    InterlockedIncrement(&job.references); // the thread's
    HANDLE thread = CreateThread(nullptr, 0, OpenOnThread, &job, 0, nullptr);
    if (!thread) {
        InterlockedDecrement(&job.references); // never taken up
        FreeLibrary(job.module);
        return false;
    }
    CloseHandle(thread);
    return true;
}

} // namespace

LONG OpeningsLeftBehind() { return openingsLeftBehind; }

LdapSession OpenServerWithin(const WCHAR *host, ULONG port, Transport transport, DWORD limitSeconds, DWORD waitMs,
                             const SessionIdentity &identity, ServerOpening *report)
{
    ServerOpening unreported;
    ServerOpening &outcome = report ? *report : unreported;
    outcome = ServerOpening();
    if (identity.dn && WasBindRefused(identity.fingerprint, GetTickCount64(), &outcome.refusedMsAgo)) {
        outcome.refusedBefore = true;
        return nullptr;
    }
    outcome.notTried = true;
    if (waitMs == 0 || openingsLeftBehind >= kMaxOpeningsLeftBehind)
        return nullptr; // as a silent server: no time left, or no more threads to leave behind
    JobReference job(new (std::nothrow) OpeningJob); // the logon's reference
    if (!job)
        return nullptr;
    job->host = host ? CopyWideText(host) : nullptr;
    job->port = port;
    job->transport = transport;
    job->limitSeconds = limitSeconds;
    job->identity.dn = identity.dn ? CopyWideText(identity.dn.get()) : nullptr;
    job->identity.password = identity.password.Copy();
    job->identity.fingerprint = identity.fingerprint;
    job->finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const bool copied = (!host || job->host) && (!identity.dn || (job->identity.dn && job->identity.password.get()));
    if (!copied || !job->finished || !StartOpening(*job))
        return nullptr;
    outcome.notTried = false;

    WaitForSingleObject(job->finished, waitMs);
    // Counted as left behind before the logon lets go, so that the thread's decrement, which
    // comes only once it sees the job abandoned, never precedes it.
    InterlockedIncrement(&openingsLeftBehind);
    if (InterlockedCompareExchange(&job->state, kAbandoned, kRunning) == kRunning) {
        outcome.timedOut = true;
        return nullptr; // out of time: the thread finishes on its own
    }
    InterlockedDecrement(&openingsLeftBehind); // finished in time (or just now): nothing left behind
    outcome.step = job->step;
    outcome.code = job->code;
    outcome.serverText = std::move(job->serverText);
    outcome.opened = job->session != nullptr;
    return std::move(job->session);
}
