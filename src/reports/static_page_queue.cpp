#include "reports/static_page_queue.h"

#include "foundation/globals_struct.h"

namespace {

template <typename List>
const PageToGenerateInfo* FindIn(const List& list, const PageDescriptor& page, long view) {
    for (const PageToGenerateInfo& entry : list)
        if (entry.view == view && *entry.page == page) return &entry;
    return nullptr;
}

}  // namespace

const PageToGenerateInfo* StaticPageQueue::Find(const PageDescriptor& page, long view) const {
    const PageToGenerateInfo* found = FindIn(generated, page, view);
    return found ? found : FindIn(toGenerate, page, view);
}

StaticPageQueue& StaticPages(GlobalsStruct& gs) {
    // Made here, where the type is complete, so the pointer carries its deleter.
    if (!gs.staticPages) gs.staticPages = std::make_shared<StaticPageQueue>();
    return *gs.staticPages;
}
