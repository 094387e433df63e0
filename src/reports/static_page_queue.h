// The pages a static report still has to write and those it has written: the
// offline links of a page queue their targets here.
#ifndef QUORVEL_REPORTS_STATIC_PAGE_QUEUE_H
#define QUORVEL_REPORTS_STATIC_PAGE_QUEUE_H

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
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

// A stack of pages to write (appended at the end, taken from the end) and
// the list of pages written, with an index by page and view so that a report
// of many pages finds a page without searching both lists.
class StaticPageQueue {
public:
    void Enqueue(const PageDescriptor& page, long view, long clickDepth, long numFields);
    bool Empty() const { return toGenerate.empty(); }
    size_t QueuedCount() const { return toGenerate.size(); }
    size_t GeneratedCount() const { return generated.size(); }
    // The entry that would be taken next; the queue must not be empty.
    const PageToGenerateInfo& Last() const { return *toGenerate.back(); }
    // Moves the last queued entry to the written pages and returns it; it
    // stays valid until Clear.
    PageToGenerateInfo& TakeLast();
    // The entry for the page and view, among the written pages or in the
    // queue; null when neither holds it.
    const PageToGenerateInfo* Find(const PageDescriptor& page, long view) const;
    void Clear();
    // The entry whose file is being written now: its click depth, and which
    // page and view it is.
    void StartWriting(const PageToGenerateInfo& entry);
    // The page being written as its view narrowed it: the file shows that
    // page too.
    void WritingShownAs(const PageDescriptor& page);
    bool IsBeingWritten(const PageDescriptor& page, long view) const;

    // Click depth of the page being generated.
    long clickDepth = 0;

private:
    static std::string Key(const PageDescriptor& page, long view);

    // Key of the page being written; empty while none is. Then its view,
    // and the key of the page as narrowed (empty when it was not).
    std::string writing;
    long writingView = 0;
    std::string writingShown;

    std::vector<std::unique_ptr<PageToGenerateInfo>> toGenerate;
    std::vector<std::unique_ptr<PageToGenerateInfo>> generated;
    std::unordered_map<std::string, const PageToGenerateInfo*> index;
};

// The record's queue, made the first time it is needed.
StaticPageQueue& StaticPages(GlobalsStruct& gs);

#endif
