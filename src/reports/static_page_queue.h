// The pages a static report still has to write and those it has written: the
// offline links of a page queue their targets here.
#ifndef QUORVEL_REPORTS_STATIC_PAGE_QUEUE_H
#define QUORVEL_REPORTS_STATIC_PAGE_QUEUE_H

#include <deque>
#include <memory>
#include <vector>

#include "reports/page_descriptor.h"

struct GlobalsStruct;

// One page of the report: its own copy of the page descriptor, the view shown
// (0-based), how many clicks it lies below the top pages and the database's
// field count when it was queued.
struct PageToGenerateInfo {
    PageToGenerateInfo(const PageDescriptor& page, long view, long clickDepth, long numFields)
        : page(new PageDescriptor(page)), view(view), clickDepth(clickDepth), numFields(numFields) {}

    std::unique_ptr<PageDescriptor> page;
    long view;
    long clickDepth;
    long numFields;
};

struct StaticPageQueue {
    std::deque<PageToGenerateInfo> toGenerate;
    std::vector<PageToGenerateInfo> generated;
    // Click depth of the page being generated.
    long clickDepth = 0;

    // The entry for the page and view, looked for among the generated pages
    // first, then in the queue; null when neither holds it.
    const PageToGenerateInfo* Find(const PageDescriptor& page, long view) const;
};

// The record's queue, made the first time it is needed.
StaticPageQueue& StaticPages(GlobalsStruct& gs);

#endif
