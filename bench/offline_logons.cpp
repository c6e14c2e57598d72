#include "offline_logons.h"

#include "offline_store.h"
#include "password_verifier.h"
#include "sample_spread.h"

#include <memory>
#include <stdio.h>
#include <vector>
#include <wchar.h>

namespace {

// The verifier of `user`'s entry, as the store holds it now; false when the store holds none.
bool ReadVerifier(const WCHAR *user, PasswordVerifier &verifier)
{
    std::unique_ptr<OfflineEntries> entries(new OfflineEntries);
    if (ReadOfflineStore(*entries) != OfflineStoreState::Read)
        return false;
    for (ULONG i = 0; i < entries->Count(); ++i) {
        const OfflineEntry &entry = entries->At(i);
        if (entry.accountName && wcscmp(entry.accountName.get(), user) == 0) {
            verifier = entry.verifier;
            return true;
        }
    }
    return false;
}

// 1 allowed, 0 refused; -1 with the connection error, which only a logon the cache did not
// decide gives.
int OfflineLogon(UserLoginFn userLogin, const WCHAR *user, const WCHAR *password)
{
    LoginInfo info{};
    const int result = userLogin(user, password, &info);
    if (!info.errorText)
        return result;
    GlobalFree(info.errorText);
    return -1;
}

} // namespace

int OfflineTimings(UserLoginFn userLogin, const WCHAR *user, const WCHAR *password, int logons)
{
    if (logons < 1)
        return 0;
    PasswordVerifier verifier;
    if (!ReadVerifier(user, verifier)) {
        fputs("logon_bench: the offline store holds no entry of the user (small-cached makes it)\n", stderr);
        return 1;
    }
    // The warm-up, and a check that the store decides: a server that answered there would not.
    const int first = OfflineLogon(userLogin, user, password);
    if (first != 1 || !PasswordMatches(password, verifier)) {
        fprintf(stderr, "logon_bench: the offline logon decided %d, not 1 (-1: the connection error)\n", first);
        return 1;
    }
    std::vector<double> logonMs, checkMs;
    int otherwise = 0;
    for (int i = 0; i < logons; ++i) {
        // Alternating which goes first, as the online logons rotate with their floors.
        for (int k = 0; k < 2; ++k) {
            const bool logon = (k + i) % 2 == 0;
            const double t0 = Now();
            if (logon)
                otherwise += OfflineLogon(userLogin, user, password) != 1;
            else
                PasswordMatches(password, verifier);
            (logon ? logonMs : checkMs).push_back((Now() - t0) * 1000);
        }
    }
    if (otherwise) {
        fprintf(stderr, "logon_bench: %d of the %d offline logons were not allowed\n", otherwise, logons);
        return 1;
    }
    std::vector<double> rest, share;
    for (int i = 0; i < logons; ++i) {
        rest.push_back(logonMs[i] - checkMs[i]);
        share.push_back(checkMs[i] / logonMs[i]);
    }
    printf("offline, the small case's user from the store: %d logons and as many checks alone, the server's port "
           "refusing, the right password\n",
           logons);
    PrintTimes("offline logon (UserLogin)", logonMs);
    char check[64];
    snprintf(check, sizeof check, "PBKDF2 check alone (%lu iter.)", static_cast<unsigned long>(verifier.iterations));
    PrintTimes(check, checkMs);
    PrintTimes("offline logon less the check, pairs", rest);
    const Spread s = Summarise(share);
    printf("  the check's share of an offline logon, pairs: median %.3f  (p10 %.3f, p90 %.3f)\n", s.median, s.low,
           s.high);
    return 0;
}
