#include "user_login.h"

#include "directory_lookups.h"
#include "directory_session.h"
#include "group_lists.h"
#include "text_conversion.h"

namespace {

struct GroupFlags {
    bool allowed = false;
    bool admin = false;
};

// Both lists are always asked, the administrator list first.
void AskBothLists(const WCHAR *groupDn, GroupFlags &flags)
{
    if (IsListedGroup(L"adminGroup", groupDn))
        flags.admin = flags.allowed = true;
    if (IsListedGroup(L"userGroup", groupDn))
        flags.allowed = true;
}

// Every membership entry is asked about, also once both flags are set.
void AskAboutMemberships(const char *userName, GroupFlags &flags)
{
    LdapResult memberships = SearchMemberships(userName);
    if (!memberships)
        return;
    for (LDAPMessage *entry = ldap_first_entry(DirectorySession, memberships.get()); entry;
         entry = ldap_next_entry(DirectorySession, entry)) {
        LdapWideText groupDn(ldap_get_dnW(DirectorySession, entry));
        if (groupDn)
            AskBothLists(groupDn.get(), flags);
    }
}


// Everything between opening and closing the session.
GroupFlags DecideOnOpenSession(const WCHAR *userName, const WCHAR *password)
{
    GroupFlags flags;
    GlobalText narrowUser = ToNarrowText(userName);
    if (!narrowUser)
        return flags;

    PrimaryGroupFinding found = FindPrimaryGroup(narrowUser.get());
    if (found.primaryGroupDn) {
        AskBothLists(found.primaryGroupDn.get(), flags);
        found.primaryGroupDn.reset();
    }
    AskAboutMemberships(narrowUser.get(), flags);

    if (flags.allowed && !VerifyUserPassword(found.userDn.get(), password))
        flags.allowed = false;
    return flags; // the user DN, then the narrow user name, are released here
}

} // namespace

bool DecideLogin(const WCHAR *userName, const WCHAR *password, LoginInfo *info)
{
    if (!info)
        return false;
    if (!OpenDirectorySession()) {
        // The host owns the copy from here on; a null pointer when none could be made.
        info->errorText = CopyWideText(L"Error connecting to server").release();
        return false;
    }
    const GroupFlags flags = DecideOnOpenSession(userName, password);
    if (flags.allowed && flags.admin)
        info->isAdmin = 1;
    CloseDirectorySession();
    return flags.allowed;
}
