// Descriptions of top-level domains ("fr" is France, "edu" is Educational).
#ifndef QUORVEL_LOG_DOMAIN_NAMES_H
#define QUORVEL_LOG_DOMAIN_NAMES_H

#include <cstring>
#include <map>

#include "foundation/sstring.h"

struct GlobalsStruct;
struct ConfigStruct;

// One row of the built-in table: a lower-case top-level domain and its description.
struct DomainData {
    const char* domain;
    const char* description;
};

// The built-in table; its last row has a null domain.
extern const DomainData domainData[];

// Orders keys byte by byte and lets a plain C text be looked up without
// building an sstring.
struct DomainKeyLess {
    using is_transparent = void;
    bool operator()(const sstring& a, const sstring& b) const { return strcmp(a.c_str(), b.c_str()) < 0; }
    bool operator()(const sstring& a, const char* b) const { return strcmp(a.c_str(), b) < 0; }
    bool operator()(const char* a, const sstring& b) const { return strcmp(a, b.c_str()) < 0; }
};

// Process-wide: top-level domain to description, filled once at start-up.
extern std::map<sstring, sstring, DomainKeyLess> domainDescriptions;
// Length of the longest description, for aligning labels.
extern long max_domain_description_length;

// Fills domainDescriptions and max_domain_description_length from domainData;
// a later row with a key already present replaces its description.
void InitDomainNames();

// The description of the host's top-level domain (the text after its last ".",
// in any letter case) as a temporary-pool copy, or null when the host has no
// "." or the domain is not known. Sets the error flag and returns the empty
// text only when the pool cannot hold the copy.
const char* GetDomainDescription_E(GlobalsStruct& gs, ConfigStruct& cs, const char* host);

#endif
