// Pages kept in the master record as status pages, so that a link naming the
// record's id can fetch them again after the request has ended.
#ifndef QUORVEL_FOUNDATION_STATUS_PAGES_H
#define QUORVEL_FOUNDATION_STATUS_PAGES_H

#include <string>

struct GlobalsStruct;
struct ConfigStruct;

// The page with the value of every password_checksum field emptied: the
// administrative proof belongs to the request that was given it.
std::string WithoutProof(const char* page);
// Keeps a copy of the page, without its proof, as the record's status page.
void KeepStatusPage_E(GlobalsStruct& gs, ConfigStruct& cs, const char* page);

#endif
