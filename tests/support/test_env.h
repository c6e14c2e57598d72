// What the CTest fixtures tell the Windows test programs, through the environment.
#pragma once

#include <string>

// An environment variable; the test fails (returns "") when it is not set.
std::string RequiredEnv(const char *name);

int LdapPort();       // the main slapd
int NoAnonPort();     // the slapd that refuses anonymous binds
int ClosedPort();     // nothing listens there
int RelayPort();      // free for the tests' own relay
std::string ToWinePath(const std::string &unixPath); // Z: drive form of a Unix path
int Relay2Port();     // free for a second relay
int ProviderPort();   // the replicated pair: the provider
int ConsumerPort();   // and its consumer
int TlsPort();        // the TLS server: StartTLS
int LdapsPort();      // and LDAPS
int DropPort();       // for a listener that drops SYNs, and for nothing else
int BisPort();        // the slapd whose groups list members by DN
int DirsrvPort();     // the 389 Directory Server
// The Samba AD domain controller's own loopback address, from the file its fixture leaves.
std::wstring SambaAddress();
