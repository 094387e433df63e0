#include "reports/static_page_queue.h"

#include <algorithm>
#include <utility>

#include "foundation/database_info.h"
#include "foundation/globals_struct.h"
#include "reports/field_limit.h"

// Pages are equal when every field's limit holds the same items (fields a
// page was made without read as their roots), so the key lists them all.
std::string StaticPageQueue::Key(const PageDescriptor& page, long view) {
    long current = page.gs.dbInfo ? page.gs.dbInfo->numDatabaseFields : 0;
    long fields = std::max(current, page.numFields);
    std::string key = std::to_string(view);
    for (long i = 0; i < fields; i++) {
        key += '/';
        const FieldLimit* limit = page.GetFieldLimit(i);
        if (!limit) {
            key += '-';
            continue;
        }
        for (size_t k = 0; k < limit->items.size(); k++) {
            if (k) key += ';';
            key += std::to_string(limit->items[k]);
        }
    }
    return key;
}

void StaticPageQueue::Enqueue(const PageDescriptor& page, long view, long clickDepth, long numFields) {
    toGenerate.emplace_back(new PageToGenerateInfo(page, view, clickDepth, numFields));
    // The first entry for a page stays the one found.
    index.emplace(Key(page, view), toGenerate.back().get());
}

PageToGenerateInfo& StaticPageQueue::TakeLast() {
    generated.push_back(std::move(toGenerate.back()));
    toGenerate.pop_back();
    return *generated.back();
}

const PageToGenerateInfo* StaticPageQueue::Find(const PageDescriptor& page, long view) const {
    auto found = index.find(Key(page, view));
    return found == index.end() ? nullptr : found->second;
}

void StaticPageQueue::Clear() {
    index.clear();
    toGenerate.clear();
    generated.clear();
    clickDepth = 0;
    writing.clear();
    writingShown.clear();
}

void StaticPageQueue::StartWriting(const PageToGenerateInfo& entry) {
    clickDepth = entry.clickDepth;
    writing = Key(*entry.page, entry.view);
    writingView = entry.view;
    writingShown.clear();
}

void StaticPageQueue::WritingShownAs(const PageDescriptor& page) {
    if (!writing.empty()) writingShown = Key(page, writingView);
}

bool StaticPageQueue::IsBeingWritten(const PageDescriptor& page, long view) const {
    if (writing.empty()) return false;
    std::string key = Key(page, view);
    return key == writing || key == writingShown;
}

StaticPageQueue& StaticPages(GlobalsStruct& gs) {
    // Made here, where the type is complete, so the pointer carries its deleter.
    if (!gs.staticPages) gs.staticPages = std::make_shared<StaticPageQueue>();
    return *gs.staticPages;
}
