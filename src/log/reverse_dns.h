// Reverse lookups of host names and the descriptions of top-level domains.
#ifndef QUORVEL_LOG_REVERSE_DNS_H
#define QUORVEL_LOG_REVERSE_DNS_H

// Fills the process-wide domain descriptions from the built-in domain table.
void InitDomainNames();

#endif
