// Every page of the built-in manual: the pages the all-documentation page
// joins, in reading order, then the two it leaves out.
#ifndef QUORVEL_TESTS_ADMIN_DOC_PAGES_H
#define QUORVEL_TESTS_ADMIN_DOC_PAGES_H

#include <iterator>
#include <vector>

#include "admin/help_pages.h"

inline std::vector<const char*> AllDocPages() {
    std::vector<const char*> pages(std::begin(kJoinedDocPages), std::end(kJoinedDocPages));
    pages.push_back("startup");
    pages.push_back("configpage");
    return pages;
}

#endif
