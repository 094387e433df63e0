// Descriptions of top-level domains ("fr" is France, "edu" is Educational).
#ifndef QUORVEL_LOG_DOMAIN_NAMES_H
#define QUORVEL_LOG_DOMAIN_NAMES_H

#include "foundation/process_globals.h"

struct GlobalsStruct;
struct ConfigStruct;

// One row of the built-in table: a lower-case top-level domain and its description.
struct DomainData {
    const char* domain;
    const char* description;
};

// The built-in table; its last row has a null domain.
extern const DomainData domainData[];

// Fills domainDescriptions and max_domain_description_length (process
// globals) from domainData; a later row with a key already present replaces
// its description.
void InitDomainNames();

// The description of the host's top-level domain (the text after its last ".",
// in any letter case) as a temporary-pool copy, or null when the host has no
// "." or the domain is not known. Sets the error flag and returns the empty
// text only when the pool cannot hold the copy.
const char* GetDomainDescription_E(GlobalsStruct& gs, ConfigStruct& cs, const char* host);

#endif
