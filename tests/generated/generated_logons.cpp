// Logons that nobody chose: from a seed, a directory, rounds of random settings and a sequence
// of logons, some of them through a relay that cuts the connection or hangs at a random request.
// Each answer of the real DLL, loaded once, is compared with what the ground truth says; memory
// and handles must not grow with the logons.
//   generated_logons ldif SEED FILE               writes the seed's directory as LDIF
//   generated_logons check SEED PORT LOGONS       makes the logons against a slapd holding it
#include "ldap_relay.h" // winsock2.h before windows.h
#include "corvane_plugin.h"
#include "ground_truth.h"
#include "ldap_holders.h"
#include "process_counters.h"
#include "settings_key.h"
#include "test_env.h"

#include <algorithm>
#include <memory>
#include <stdlib.h>

namespace {

constexpr int kLogonsPerRound = 50; // then the settings change
constexpr int kWarmUpLogons = 1000; // before memory and handles are first measured
constexpr int kProgressLogons = 10000; // a line for a long run's watcher
// Corvane's own growth per logon, beyond the client's, must stay under these: a leak of 32 bytes
// or of one handle per logon fails.
constexpr double kBytesPerLogon = 16;
constexpr double kHandlesPerLogon = 0.1;

enum class Fault { None, Cut, Stall, StallMidAnswer };

struct Logon {
    std::wstring name, password;
    const char *kind;
    Fault fault = Fault::None;
    int at = 0; // the request the fault strikes
};

Logon RandomLogon(Random &random, const World &world)
{
    const User &u = world.users[Pick(random, static_cast<int>(world.users.size()))];
    Logon logon{u.uids[Pick(random, static_cast<int>(u.uids.size()))], u.password, "right password"};
    switch (Pick(random, 14)) {
    case 0:
        logon.password += L"x", logon.kind = "wrong password";
        break;
    case 1:
        logon.password.clear(), logon.kind = "empty password";
        break;
    case 2:
        logon.password.assign(1024, L'p'), logon.kind = "over-long password";
        break;
    case 3:
        logon.password.assign(1023, L'p'), logon.kind = "longest password";
        break;
    case 4:
        logon.name = L"nobody-" + RandomName(random, 5), logon.kind = "unknown user";
        break;
    case 5:
        std::transform(logon.name.begin(), logon.name.end(), logon.name.begin(), ::towupper);
        logon.kind = "name in capitals";
        break;
    case 6:
        std::transform(logon.name.begin(), logon.name.end(), logon.name.begin(), ::towlower);
        logon.kind = "name in small letters";
        break;
    case 7:
        logon.name.assign(300 + Pick(random, 100), L'*'), logon.kind = "name of escapes";
        break;
    default:
        break;
    }
    // A stall costs its second: few of them. The one halfway through an answer strikes the
    // membership search (which request that is follows from the logon).
    const int fault = Pick(random, 1000);
    if (fault < 54) {
        logon.fault = fault < 50 ? Fault::Cut : fault < 52 ? Fault::Stall : Fault::StallMidAnswer;
        logon.at = 1 + Pick(random, 6);
    }
    return logon;
}

// One logon through the real DLL; with a fault, through the relay and with a limit of 1 s. With
// failover the relay is the first server, and the directory's own the next.
LogonOutcome Run(CorvanePlugin &plugin, const Settings &settings, const Logon &logon, int port)
{
    if (logon.fault == Fault::None)
        return RunLogon(plugin, logon.name, logon.password);
    if (settings.failover)
        SettingsKey::SetText(L"server", ServerValue(settings, RelayPort()));
    else
        SettingsKey::SetText(L"port", std::to_wstring(RelayPort()));
    if (logon.fault != Fault::Cut)
        SettingsKey::SetNumber(L"timeout", 1);
    LogonOutcome got;
    {
        std::unique_ptr<LdapRelay> relay(
            logon.fault == Fault::Cut ? new LdapRelay(RelayPort(), port, logon.at)
            : logon.fault == Fault::Stall
                ? new LdapRelay(LdapRelay::Stalling(RelayPort(), port, logon.at, 4000))
                : new LdapRelay(LdapRelay::StallingMidAnswer(RelayPort(), port, logon.at, 4000)));
        got = RunLogon(plugin, logon.name, logon.password);
    }
    WriteConnection(settings, port, ClosedPort());
    return got;
}

bool Same(const LogonOutcome &got, const Expected &want)
{
    return got.result == want.result && got.adminSet == want.admin &&
           got.errorText == (want.connectionError ? L"Error connecting to server" : L"") && got.otherChanges.empty();
}

std::string Describe(int result, bool admin, bool errorText)
{
    return std::string(result ? "allowed" : "refused") + (admin ? ", isAdmin set" : "") +
           (errorText ? ", with the connection error" : "");
}

const char *FaultText(Fault fault)
{
    return fault == Fault::Cut     ? "the relay cuts the connection at request "
           : fault == Fault::Stall ? "the relay hangs at request "
                                   : "the relay hangs after the first message of the answer to request ";
}

// What a failing logon needs to be repeated in a table test: its settings, the entries it
// concerns, the logon itself; and whether it fails alone, in a DLL that made no logon before.
void PrintReproduction(unsigned seed, int index, const World &world, const Settings &settings, const Logon &logon,
                       const Expected &want, bool failsAlone)
{
    printf("--- reproduction: seed %u, logon %d (%s)%s\n", seed, index, logon.kind,
           failsAlone ? "; it fails again with the DLL loaded afresh"
                      : "; with the DLL loaded afresh it does not fail: the logons before it matter");
    fputs(DescribeSettings(settings, ClosedPort()).c_str(), stdout);
    printf("# the entries concerned (the server's size limit for anonymous searches: %d)\n", world.sizeLimit);
    const Concerned concerned = EntriesConcerned(world, logon.name);
    for (const User *u : concerned.users)
        fputs(UserLdif(*u).c_str(), stdout);
    for (const Group *g : concerned.groups)
        fputs(GroupLdif(*g).c_str(), stdout);
    if (logon.fault != Fault::None)
        printf("# %s%d%s\n", FaultText(logon.fault), logon.at, logon.fault != Fault::Cut ? ", timeout 1" : "");
    printf("{\"seed %u logon %d\", %s, %s, %d, %s},\n---\n", seed, index, WideLiteral(logon.name).c_str(),
           WideLiteral(logon.password).c_str(), want.result, want.admin ? "true" : "false");
}

struct Counters {
    SIZE_T heap, privateBytes;
    long handles;
    int valueReads; // of the client's ldap_get_values_len, whose own growth is measured apart
};

Counters Measure(int valueReads) { return {HeapBytesInUse(), PrivateBytes(), HandleCount(), valueReads}; }

// What Wine's ldap_get_values_lenA and ldap_value_free_len keep per pair (Wine's client holds
// on to some bytes each time; Windows' is the system's own): measured on a user's entry, the
// call the plug-in makes once per logon that finds one.
struct ClientGrowth {
    double heap, privateBytes;
};
struct Unbind {
    void operator()(LDAP *session) const { ldap_unbind(session); }
};
using Session = std::unique_ptr<LDAP, Unbind>;

ClientGrowth MeasureValuesLenGrowth(int port)
{
    constexpr int kCalls = 20000;
    Session session(ldap_initA(const_cast<char *>("127.0.0.1"), port));
    if (!session)
        return {0, 0};
    ULONG version = LDAP_VERSION3;
    ldap_set_option(session.get(), LDAP_OPT_PROTOCOL_VERSION, &version);
    char gid[] = "gidNumber";
    char *attributes[] = {gid, nullptr};
    LDAPMessage *raw = nullptr;
    if (ldap_simple_bind_sA(session.get(), nullptr, nullptr) != LDAP_SUCCESS)
        return {0, 0};
    const ULONG code = ldap_search_sA(session.get(), const_cast<char *>("ou=people,dc=example,dc=org"),
                                      LDAP_SCOPE_SUBTREE, const_cast<char *>("(gidNumber=*)"), attributes, 0, &raw);
    LdapResult result(raw); // whatever the code: a size limit leaves entries too
    LDAPMessage *entry = result && (code == LDAP_SUCCESS || code == LDAP_SIZELIMIT_EXCEEDED)
                             ? ldap_first_entry(session.get(), result.get())
                             : nullptr;
    if (!entry)
        return {0, 0};
    const SIZE_T heap = HeapBytesInUse(), committed = PrivateBytes();
    for (int i = 0; i < kCalls; ++i)
        LdapBinaryValues(ldap_get_values_lenA(session.get(), entry, gid));
    return {(static_cast<double>(HeapBytesInUse()) - heap) / kCalls,
            (static_cast<double>(PrivateBytes()) - committed) / kCalls};
} // the result, then the session, are released here

// Corvane's own growth per logon between the two measurements, the client's taken out.
bool Flat(const Counters &first, const Counters &last, int logons, const ClientGrowth &client)
{
    const int reads = last.valueReads - first.valueReads;
    const double heap = (static_cast<double>(last.heap) - first.heap - client.heap * reads) / logons;
    const double committed =
        (static_cast<double>(last.privateBytes) - first.privateBytes - client.privateBytes * reads) / logons;
    const double handles = static_cast<double>(last.handles - first.handles) / logons;
    // Committed memory grows in steps of 64 KiB: a few of them are allowed, which over a short run
    // hides a small leak (the heap's figure shows it there), and over a long one does not.
    const double steps = 4 * 65536.0 / logons;
    const bool flat = first.handles > 0 && heap < kBytesPerLogon && committed < kBytesPerLogon + steps &&
                      handles < kHandlesPerLogon;
    printf("over %d logons after the first %d: heap in use %+.1f B/logon beyond the client's %.1f B per value read "
           "(%d reads), committed %+.1f B/logon beyond the client's %.1f, handles %+.3f/logon (%ld, then %ld)%s\n",
           logons, kWarmUpLogons, heap, client.heap, reads, committed, client.privateBytes, handles, first.handles,
           last.handles, flat ? "" : ": GROWS");
    printf("as measured: heap in use %lu, then %lu bytes; committed %lu, then %lu bytes\n",
           static_cast<unsigned long>(first.heap), static_cast<unsigned long>(last.heap),
           static_cast<unsigned long>(first.privateBytes), static_cast<unsigned long>(last.privateBytes));
    return flat;
}

int Check(unsigned seed, int port, int logons)
{
    const World world = Generate(seed);
    Random random(seed ^ 0x5eedu);
    // Held so that a mismatch can be tried again with the DLL loaded afresh.
    std::unique_ptr<CorvanePlugin> plugin(new CorvanePlugin);
    if (!plugin->UserLogin)
        return 2;
    int mismatches = 0, allowed = 0, admins = 0, valueReads = 0;
    int faults[4] = {}; // by Fault
    Settings settings;
    Counters first = {};
    for (int i = 0; i < logons; ++i) {
        if (i == kWarmUpLogons)
            first = Measure(valueReads);
        if (i % kLogonsPerRound == 0) {
            settings = RandomSettings(random, world);
            WriteSettings(settings, port, ClosedPort());
        }
        Logon logon = RandomLogon(random, world);
        Expected want = Expect(world, settings, logon.name, logon.password);
        if (logon.fault == Fault::StallMidAnswer && (logon.at = want.membershipRequest) == 0)
            logon.fault = Fault::None; // no membership search to strike
        if (logon.fault != Fault::None) {
            want = Faulted(want, logon.at, settings.failover);
            ++faults[static_cast<int>(logon.fault)];
        }
        const LogonOutcome got = Run(*plugin, settings, logon, port);
        valueReads += want.groupValueRead;
        if (!Same(got, want) && ++mismatches <= 10) {
            printf("MISMATCH logon %d: %s, %s: got %s, want %s\n", i, logon.kind,
                   logon.fault == Fault::None ? "no fault" : FaultText(logon.fault),
                   Describe(got.result, got.adminSet, !got.errorText.empty()).c_str(),
                   Describe(want.result, want.admin, want.connectionError).c_str());
            plugin.reset(); // unloaded: nothing of the logons before survives
            plugin.reset(new CorvanePlugin);
            const bool failsAlone = !Same(Run(*plugin, settings, logon, port), want);
            PrintReproduction(seed, i, world, settings, logon, want, failsAlone);
        }
        allowed += want.result;
        admins += want.admin;
        if ((i + 1) % kProgressLogons == 0) {
            printf("%d logons, %d mismatches\n", i + 1, mismatches);
            fflush(stdout);
        }
    }
    if (logons > kWarmUpLogons) {
        const Counters last = Measure(valueReads);
        if (!Flat(first, last, logons - kWarmUpLogons, MeasureValuesLenGrowth(port)))
            ++mismatches;
    } else {
        printf("memory and handles: not measured, the run is not longer than its %d logons of warm-up\n",
               kWarmUpLogons);
    }
    SettingsKey::Remove();
    printf("seed %u: %d logons (through the relay: %d cut, %d hung at a request, %d hung halfway through an "
           "answer), %d users, %d groups, size limit %d; %d allowed (%d as administrators); %d mismatches\n",
           seed, logons, faults[1], faults[2], faults[3], static_cast<int>(world.users.size()),
           static_cast<int>(world.groups.size()), world.sizeLimit, allowed, admins, mismatches);
    return mismatches ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::string(argv[1]) == "ldif") {
        FILE *out = fopen(argv[3], "wb");
        if (!out)
            return 2;
        WriteLdif(Generate(static_cast<unsigned>(strtoul(argv[2], nullptr, 10))), out);
        fclose(out);
        return 0;
    }
    if (argc == 5 && std::string(argv[1]) == "check")
        return Check(static_cast<unsigned>(strtoul(argv[2], nullptr, 10)), atoi(argv[3]), atoi(argv[4]));
    fputs("usage: generated_logons ldif SEED FILE | check SEED PORT LOGONS\n", stderr);
    return 2;
}
