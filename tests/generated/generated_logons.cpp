// Logons that nobody chose: from a seed, a directory, rounds of random settings and a sequence
// of logons, some of them through a relay that cuts the connection or hangs at a random request.
// Each answer of the real DLL, loaded once, is compared with what the ground truth says; memory
// and handles must not grow with the logons.
//   generated_logons ldif SEED FILE [KIND]            writes the seed's directory as LDIF
//   generated_logons check SEED PORT LOGONS [KIND]    makes the logons against a slapd holding it
// KIND: rfc2307 (the default), rfc2307bis or rfc2307bis-wide (generated_world.h).
#include "ldap_relay.h" // winsock2.h before windows.h
#include "corvane_plugin.h"
#include "ground_truth.h"
#include "ldap_holders.h"
#include "leak_check.h"
#include "settings_key.h"
#include "test_env.h"

#include <algorithm>
#include <memory>
#include <stdlib.h>

namespace {

constexpr int kLogonsPerRound = 50; // then the settings change
constexpr int kWarmUpLogons = 1000; // before memory and handles are first measured
constexpr int kProgressLogons = 10000; // a line for a long run's watcher

enum class Fault { None, Cut, Stall, StallMidAnswer };

struct Logon {
    std::wstring name, password;
    const char *kind;
    Fault fault = Fault::None;
    int at = 0; // the request the fault strikes
};

Logon RandomLogon(Random &random, const World &world)
{
    const User *u = &world.users[Pick(random, static_cast<int>(world.users.size()))];
    if (Chance(random, 20)) { // a fifth of users whose names go beyond ASCII, found by their UTF-8
        std::vector<const User *> beyond;
        for (const User &other : world.users)
            if (!IsAscii(other.uids[0]))
                beyond.push_back(&other);
        if (!beyond.empty())
            u = beyond[Pick(random, static_cast<int>(beyond.size()))];
    }
    Logon logon{u->uids[Pick(random, static_cast<int>(u->uids.size()))], u->password, "right password"};
    switch (Pick(random, 20)) {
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
        logon.name = Uppered(logon.name), logon.kind = "name in capitals";
        break;
    case 6:
        logon.name = Lowered(logon.name), logon.kind = "name in small letters";
        break;
    case 7:
        logon.name.assign(300 + Pick(random, 100), L'*'), logon.kind = "name of escapes";
        break;
    case 8:
        for (wchar_t &c : logon.name)
            c = Chance(random, 50) ? Upper(c) : Lower(c);
        logon.kind = "name in mixed case";
        break;
    case 9:
        if (WithMarkedLetter(random, logon.name))
            logon.kind = "look-alike: a macron or stroke letter";
        break;
    case 10:
        if (WithFullwidth(random, logon.name))
            logon.kind = "look-alike: fullwidth letters";
        break;
    case 11:
        logon.name = WithBlanks(random, logon.name), logon.kind = "look-alike: blanks at the ends";
        break;
    case 12: {
        const wchar_t lone = static_cast<wchar_t>((Chance(random, 50) ? 0xD800 : 0xDC00) + Pick(random, 0x400));
        logon.name.insert(static_cast<size_t>(Pick(random, static_cast<int>(logon.name.size()) + 1)), 1, lone);
        logon.kind = "a lone surrogate in the name";
        break;
    }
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
    printf("--- reproduction: seed %u%s%s, logon %d (%s)%s\n", seed, world.kind == Kind::Rfc2307 ? "" : ", ",
           world.kind == Kind::Rfc2307 ? "" : KindName(world.kind), index, logon.kind,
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

// What Wine's client kept of the values that the logons read: its ldap_get_values_lenW and
// ldap_value_free_len hold on to each value's bytes (Windows' client is the system's own).
struct ClientGrowth {
    bool made;
    ClientBytes bytes;
    int reads;
};

// The value reads the ground truth says the logons made, made again on the same entries, and
// what they cost: the uid values of every entry that was read, the gidNumber (and memberOf, when
// the logon asked for it) of every one that was confirmed. What the client keeps goes with the
// values' lengths (a long uid's thousand bytes at each read), so that no rate measured on one
// entry would do.
ClientGrowth ReplayValueReads(int port, const World &world, const std::vector<int> &uidReads,
                              const std::vector<int> &groupReads, const std::vector<int> &memberOfReads)
{
    const ClientGrowth failed{false, {}, 0};
    LdapSession session(ldap_initA(const_cast<char *>("127.0.0.1"), port));
    if (!session)
        return failed;
    ULONG version = LDAP_VERSION3;
    ldap_set_option(session.get(), LDAP_OPT_PROTOCOL_VERSION, &version);
    if (ldap_simple_bind_sA(session.get(), nullptr, nullptr) != LDAP_SUCCESS)
        return failed;
    WCHAR uid[] = L"uid", gid[] = L"gidNumber", memberOf[] = L"memberOf", anyEntry[] = L"(objectClass=*)";
    WCHAR *attributes[] = {uid, gid, world.kind != Kind::Rfc2307 ? memberOf : nullptr, nullptr};
    std::vector<LdapResult> results; // held until the reads are measured
    std::vector<LDAPMessage *> entries(world.users.size(), nullptr);
    for (size_t u = 0; u < world.users.size(); ++u) {
        if (uidReads[u] == 0)
            continue;
        LDAPMessage *raw = nullptr;
        const ULONG code = ldap_search_sW(session.get(), const_cast<WCHAR *>(world.users[u].dn.c_str()),
                                          LDAP_SCOPE_BASE, anyEntry, attributes, 0, &raw);
        results.emplace_back(raw);
        // Only a search that succeeded: Wine's ldap_first_entry asserts on a result without entries.
        if (code != LDAP_SUCCESS || !results.back() || !(entries[u] = ldap_first_entry(session.get(), raw)))
            return failed;
    }
    const SIZE_T heap = HeapBytesInUse(), committed = PrivateBytes();
    int reads = 0;
    for (size_t u = 0; u < world.users.size(); ++u) {
        for (int i = 0; i < uidReads[u]; ++i, ++reads)
            LdapBinaryValues(ldap_get_values_lenW(session.get(), entries[u], uid));
        for (int i = 0; i < groupReads[u]; ++i, ++reads)
            LdapBinaryValues(ldap_get_values_lenW(session.get(), entries[u], gid));
        for (int i = 0; i < memberOfReads[u]; ++i, ++reads)
            LdapBinaryValues(ldap_get_values_lenW(session.get(), entries[u], memberOf));
    }
    ClientBytes bytes;
    bytes.heap = static_cast<double>(HeapBytesInUse()) - static_cast<double>(heap);
    bytes.committed = static_cast<double>(PrivateBytes()) - static_cast<double>(committed);
    return {true, bytes, reads};
} // the results, then the session, are released here

// Corvane's own growth per logon between the two measurements, the client's taken out
// (leak_check.h: the measure and the threshold).
bool Flat(const Footprint &first, const Footprint &last, int logons, const ClientGrowth &client)
{
    const LeakVerdict v = JudgeGrowth(first, last, logons, client.bytes);
    printf("over %d logons after the first %d: heap in use %+.1f B/logon, committed %+.1f B/logon beyond the client's "
           "own (the logons' %d value reads made again: %.1f B of heap and %.1f B committed per logon), handles "
           "%+.3f/logon (%ld, then %ld)%s\n",
           logons, kWarmUpLogons, v.heapPerLogon, v.committedPerLogon, client.reads, client.bytes.heap / logons,
           client.bytes.committed / logons, v.handlesPerLogon, first.handles, last.handles, v.flat ? "" : ": GROWS");
    printf("as measured: heap in use %lu, then %lu bytes; committed %lu, then %lu bytes (allowed: under %.0f B/logon "
           "of heap, %.1f B/logon committed, %.1f handles/logon)\n",
           static_cast<unsigned long>(first.heap), static_cast<unsigned long>(last.heap),
           static_cast<unsigned long>(first.committed), static_cast<unsigned long>(last.committed), kLeakBytesPerLogon,
           v.committedAllowance, kLeakHandlesPerLogon);
    return v.flat;
}

int Check(unsigned seed, int port, int logons, Kind kind)
{
    const World world = Generate(seed, kind);
    Random random(seed ^ 0x5eedu);
    // Held so that a mismatch can be tried again with the DLL loaded afresh.
    std::unique_ptr<CorvanePlugin> plugin(new CorvanePlugin);
    if (!plugin->UserLogin)
        return 2;
    int mismatches = 0, allowed = 0, admins = 0, allowedBeyondAscii = 0, unconfirmed = 0;
    int faults[4] = {}; // by Fault
    // The entries whose values the measured logons read, by the user's place in the world.
    std::vector<int> uidReads(world.users.size()), groupReads(world.users.size()), memberOfReads(world.users.size());
    // The DN layout's walks (those that met a group): how far they went.
    int walks = 0, mostMet = 0, deepest = 0, fullWalks = 0, cutWalks = 0, allowedWhenFull = 0, mostSearches = 0,
        fullDecided = 0, nestingDecided = 0;
    Settings settings;
    Footprint first = {};
    for (int i = 0; i < logons; ++i) {
        if (i == kWarmUpLogons)
            first = MeasureFootprint();
        if (i % kLogonsPerRound == 0) {
            settings = RandomSettings(random, world);
            WriteSettings(settings, port, ClosedPort());
        }
        Logon logon = RandomLogon(random, world);
        Expected want = Expect(world, settings, logon.name, logon.password);
        // The membership search, or without one (member_of) the first search above the groups.
        if (logon.fault == Fault::StallMidAnswer &&
            (logon.at = want.membershipRequest ? want.membershipRequest : want.levelRequest) == 0)
            logon.fault = Fault::None; // no membership search to strike
        // A stall past the logon's last request changes nothing but its time limit, 1 s: where a
        // search's answer may be many entries (groups that list groups), a busy Wine can take
        // longer than that to read them, which says nothing of the plug-in.
        if (logon.fault == Fault::Stall && world.kind != Kind::Rfc2307 && logon.at > want.requests)
            logon.fault = Fault::None;
        if (logon.fault != Fault::None) {
            want = Faulted(want, logon.at, settings.failover);
            ++faults[static_cast<int>(logon.fault)];
        }
        const LogonOutcome got = Run(*plugin, settings, logon, port);
        if (want.entryRead && i >= kWarmUpLogons) {
            const size_t at = static_cast<size_t>(want.entryRead - world.users.data());
            ++uidReads[at];
            groupReads[at] += want.groupValueRead;
            memberOfReads[at] += want.memberOfRead;
        }
        if (want.groupsMet > 0) {
            ++walks;
            mostMet = std::max(mostMet, want.groupsMet);
            deepest = std::max(deepest, want.levelsSearched);
            fullWalks += want.full;
            cutWalks += want.cutShort;
            allowedWhenFull += want.full && want.result;
            fullDecided += want.fullDecided;
            nestingDecided += want.nestingDecided;
            mostSearches = std::max(mostSearches, want.levelSearches);
        }
        unconfirmed += want.entryRead && !want.groupValueRead;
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
        allowedBeyondAscii += want.result && !IsAscii(logon.name);
        if ((i + 1) % kProgressLogons == 0) {
            printf("%d logons, %d mismatches\n", i + 1, mismatches);
            fflush(stdout);
        }
    }
    if (logons > kWarmUpLogons) {
        const Footprint last = MeasureFootprint();
        const ClientGrowth client = ReplayValueReads(port, world, uidReads, groupReads, memberOfReads);
        if (!client.made) {
            printf("memory: the logons' value reads could not be made again, so the client's growth is unknown\n");
            ++mismatches;
        } else if (!Flat(first, last, logons - kWarmUpLogons, client)) {
            ++mismatches;
        }
    } else {
        printf("memory and handles: not measured, the run is not longer than its %d logons of warm-up\n",
               kWarmUpLogons);
    }
    SettingsKey::Remove();
    printf("seed %u: %d logons (through the relay: %d cut, %d hung at a request, %d hung halfway through an "
           "answer), %d users, %d groups, size limit %d; %d allowed (%d as administrators, %d by names beyond "
           "ASCII); %d found an entry that was not the name typed; %d mismatches\n",
           seed, logons, faults[1], faults[2], faults[3], static_cast<int>(world.users.size()),
           static_cast<int>(world.groups.size()), world.sizeLimit, allowed, admins, allowedBeyondAscii, unconfirmed,
           mismatches);
    if (kind != Kind::Rfc2307)
        printf("%s: users %s memberOf; %d walks met a group: at most %d groups, %d searches above the direct "
               "groups, %d levels; %d stopped full at %d groups (%d of them allowed, %d decided otherwise than the "
               "groups past it would have), %d at an answer past the size limit; %d would have decided otherwise "
               "with a level more\n",
               KindName(kind), world.memberOf ? "with" : "without", walks, mostMet, mostSearches, deepest, fullWalks,
               1000, allowedWhenFull, fullDecided, cutWalks, nestingDecided);
    return mismatches ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    Kind kind = Kind::Rfc2307;
    const std::string mode = argc > 1 ? argv[1] : "";
    if ((argc == 4 || (argc == 5 && ParseKind(argv[4], kind))) && mode == "ldif") {
        FILE *out = fopen(argv[3], "wb");
        if (!out)
            return 2;
        WriteLdif(Generate(static_cast<unsigned>(strtoul(argv[2], nullptr, 10)), kind), out);
        fclose(out);
        return 0;
    }
    if ((argc == 5 || (argc == 6 && ParseKind(argv[5], kind))) && mode == "check")
        return Check(static_cast<unsigned>(strtoul(argv[2], nullptr, 10)), atoi(argv[3]), atoi(argv[4]), kind);
    fputs("usage: generated_logons ldif SEED FILE [KIND] | check SEED PORT LOGONS [KIND]\n"
          "  KIND: rfc2307 (the default), rfc2307bis, rfc2307bis-wide\n",
          stderr);
    return 2;
}
