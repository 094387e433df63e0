#include "log/reverse_dns.h"

void InitDomainNames() {}
