// Host names: this machine's name, names to IP texts and back, the fully
// qualified and URL-safe forms of a name, and the reverse lookup of an IP
// number. Results are texts in the run's temporary pool unless said otherwise;
// every question to the network goes through the installed Resolver.
#ifndef QUORVEL_LOG_REVERSE_DNS_H
#define QUORVEL_LOG_REVERSE_DNS_H

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;


// True when every character is a digit or "." (so also for the empty text).
bool IsIPNumber(const char* text);

// A copy of name when it is an IP number, else GetIPNumberFromHostname2_E.
const char* GetIPNumberFromHostname_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name);
// The dotted text of the first address of name, or a copy of name when the
// resolver knows none (not an error).
const char* GetIPNumberFromHostname2_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name);
// This machine's name; "(unresolvable)" (a constant) when it cannot be had.
const char* GetLocalHostname_E(GlobalsStruct& gs, ConfigStruct& cs);
// Always empty: the system keeps no local domain name.
const char* GetLocalDomainName_E(GlobalsStruct& gs, ConfigStruct& cs);
// name made fully qualified: an IP text as it is; a name without "." becomes
// its IP text when it resolves; a trailing "." after com, org, net, edu, mil or
// gov is dropped.
const char* GetFullyQualifiedHostname_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name);
// name up to its first "." (all of it when it has none).
const char* GetUnqualifiedHostname_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name);
// A form of name that can stand in a URL: its IP text when it holds "/", "\"
// or ":" or has no ".", otherwise name unchanged.
sstring GetSafeHostname_E(GlobalsStruct& gs, ConfigStruct& cs, const char* name);

// Nothing to start on this platform.
void InitializeNetworking_E(GlobalsStruct& gs, ConfigStruct& cs);
// InitializeNetworking_E, once per process.
void EnsureNetworkingInitialized_E(GlobalsStruct& gs, ConfigStruct& cs);

// The host name of an IP text, lower-cased and without trailing blanks, in the
// temporary pool. With never_look_up_ip_numbers a copy of the text, and the
// resolver is not asked; nor is it for anything but a dotted quad. When there is
// no name the result is ipText itself (the caller's text, not a copy).
const char* NSLookup_E(GlobalsStruct& gs, ConfigStruct& cs, const char* ipText);

#endif
