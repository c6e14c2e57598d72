#include "server_opening.h"

#include "directory_session.h"
#include "text_conversion.h"

#include <memory>
#include <new>

namespace {

// Who has the say over an opening: the thread, until it finishes or the logon stops waiting.
enum : LONG { kRunning, kHandedOver, kAbandoned };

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
    LdapSession session;      // the result, taken by the logon only once handed over
};

void Release(OpeningJob *job)
{
    if (InterlockedDecrement(&job->references) == 0) {
        if (job->finished)
            CloseHandle(job->finished);
        delete job;
    }
}

// The steps of an opening, each as bounded as the client allows; the thread's wait bounds the rest.
LdapSession OpenOn(const OpeningJob &job)
{
    WCHAR *host = job.host.get();
    LdapSession handle(job.transport == Transport::Ldaps ? ldap_sslinitW(host, job.port, 1)
                                                         : ldap_initW(host, job.port));
    if (!handle)
        return nullptr;
    // Windows' client starts a session at v2 whatever the library default says; the option must
    // be set on the session itself, before its first bind. A session that will not speak v3, or
    // would chase a referral to a server the settings never name, is not one to log on through.
    ULONG version = LDAP_VERSION3;
    if (ldap_set_option(handle.get(), LDAP_OPT_PROTOCOL_VERSION, &version) != LDAP_SUCCESS ||
        ldap_set_option(handle.get(), LDAP_OPT_REFERRALS, LDAP_OPT_OFF) != LDAP_SUCCESS)
        return nullptr;
    DirectorySession session(std::move(handle), job.limitSeconds);

    // Windows' client connects here within the limit (an LDAPS handshake included). Wine's
    // returns at once and connects with the first request.
    l_timeval wait{static_cast<LONG>(job.limitSeconds), 0};
    if (session.Limited() && ldap_connect(session.get(), &wait) != LDAP_SUCCESS)
        return nullptr;
    if (job.transport == Transport::StartTls) {
        // No fall-back: a server that will not start TLS gets no bind, not even an anonymous one.
        ULONG serverCode = 0;
        LDAPMessage *rawResult = nullptr;
        const ULONG code = ldap_start_tls_sW(session.get(), &serverCode, &rawResult, nullptr, nullptr);
        LdapResult result(rawResult);
        if (code != LDAP_SUCCESS)
            return nullptr;
    }
    if (SimpleBind(session, job.identity.dn.get(), job.identity.password.get()) != LDAP_SUCCESS)
        return nullptr;
    return session.TakeHandle();
}

DWORD WINAPI OpenOnThread(void *context)
{
    OpeningJob *job = static_cast<OpeningJob *>(context);
    // The session is put in place before the state says so: the logon reads it only once the
    // state is kHandedOver, and the interlocked exchange orders the two.
    job->session = OpenOn(*job);
    if (InterlockedCompareExchange(&job->state, kHandedOver, kRunning) != kRunning)
        job->session.reset(); // abandoned: unbound here, before the thread lets go
    SetEvent(job->finished);
    const HMODULE module = job->module;
    Release(job);
    FreeLibraryAndExitThread(module, 0);
}

struct JobRelease {
    void operator()(OpeningJob *job) const { Release(job); }
};
using JobReference = std::unique_ptr<OpeningJob, JobRelease>;

} // namespace

LdapSession OpenServerWithin(const WCHAR *host, ULONG port, Transport transport, DWORD limitSeconds,
                             const SessionIdentity &identity)
{
    JobReference job(new (std::nothrow) OpeningJob); // the logon's reference
    if (!job)
        return nullptr;
    job->host = host ? CopyWideText(host) : nullptr;
    job->port = port;
    job->transport = transport;
    job->limitSeconds = limitSeconds;
    job->identity.dn = identity.dn ? CopyWideText(identity.dn.get()) : nullptr;
    job->identity.password = identity.password.Copy();
    job->finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const bool copied = (!host || job->host) && (!identity.dn || (job->identity.dn && job->identity.password.get()));
    // The thread's reference to the DLL keeps this code loaded while it runs, even when the host
    // unloads the DLL after a logon that stopped waiting.
    if (!copied || !job->finished ||
        !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&OpenOnThread),
                            &job->module))
        return nullptr;
    InterlockedIncrement(&job->references); // the thread's
    HANDLE thread = CreateThread(nullptr, 0, OpenOnThread, job.get(), 0, nullptr);
    if (!thread) {
        InterlockedDecrement(&job->references); // never taken up
        FreeLibrary(job->module);
        return nullptr;
    }
    CloseHandle(thread);

    WaitForSingleObject(job->finished, limitSeconds ? 1000 * limitSeconds : INFINITE);
    if (InterlockedCompareExchange(&job->state, kAbandoned, kRunning) == kRunning)
        return nullptr; // out of time: the thread finishes on its own
    return std::move(job->session); // finished in time (or just now): the session is ours
}
