// The queue of a static report's pages: last in, first out, and each page and
// view found among the queued and the written pages.
#include "reports/static_page_queue.h"

#include <gtest/gtest.h>

#include "database/item_fields_fixture.h"
#include "reports/field_limit.h"
#include "reports/page_descriptor.h"

namespace {

PageDescriptor On(FieldsPair& f, long field, unsigned long item) {
    PageDescriptor page(f.gs, f.cs);
    page.SetFieldLimit(field, new FieldLimit(f.gs, f.cs, static_cast<unsigned long>(field), item));
    return page;
}

}  // namespace

TEST(StaticPageQueue, TakesTheLastAndFindsQueuedAndWrittenPages) {
    FieldsPair f;
    StaticPageQueue queue;
    PageDescriptor root(f.gs, f.cs);
    for (long view = 0; view < 3; view++) queue.Enqueue(root, view, 0, 6);
    queue.Enqueue(On(f, kHost, 4), 1, 1, 6);

    EXPECT_EQ(queue.Find(root, 2), queue.Find(PageDescriptor(root), 2));
    EXPECT_NE(queue.Find(root, 2), nullptr);
    EXPECT_EQ(queue.Find(root, 3), nullptr);
    EXPECT_NE(queue.Find(On(f, kHost, 4), 1), nullptr);
    EXPECT_EQ(queue.Find(On(f, kHost, 4), 0), nullptr);
    EXPECT_EQ(queue.Find(On(f, kHost, 5), 1), nullptr);
    // Equal pages are found however many fields their descriptors were made with.
    PageDescriptor shorter(f.gs, f.cs, 2, root);
    EXPECT_NE(queue.Find(shorter, 0), nullptr);

    long order[4];
    for (long& view : order) {
        const PageToGenerateInfo* before = &queue.Last();
        PageToGenerateInfo& taken = queue.TakeLast();
        EXPECT_EQ(&taken, before);
        view = taken.view;
        // A written page is still found, as the same entry.
        EXPECT_EQ(queue.Find(*taken.page, taken.view), &taken);
    }
    EXPECT_EQ(order[0], 1);
    EXPECT_EQ(order[1], 2);
    EXPECT_EQ(order[3], 0);
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.GeneratedCount(), 4u);

    queue.Clear();
    EXPECT_EQ(queue.Find(root, 0), nullptr);
    EXPECT_EQ(queue.GeneratedCount(), 0u);
}

// The file being written shows its page as the view narrowed it too, until the
// next file starts.
TEST(StaticPageQueue, ThePageBeingWrittenIsAlsoThePageAsNarrowed) {
    FieldsPair f;
    StaticPageQueue queue;
    PageDescriptor root(f.gs, f.cs);
    queue.Enqueue(On(f, kHost, 5), 1, 0, 6);
    queue.Enqueue(root, 1, 0, 6);
    queue.StartWriting(queue.TakeLast());
    EXPECT_TRUE(queue.IsBeingWritten(root, 1));
    EXPECT_FALSE(queue.IsBeingWritten(On(f, kHost, 4), 1));
    queue.WritingShownAs(On(f, kHost, 4));
    EXPECT_TRUE(queue.IsBeingWritten(root, 1));
    EXPECT_TRUE(queue.IsBeingWritten(On(f, kHost, 4), 1));
    EXPECT_FALSE(queue.IsBeingWritten(On(f, kHost, 4), 0));

    queue.StartWriting(queue.TakeLast());
    EXPECT_TRUE(queue.IsBeingWritten(On(f, kHost, 5), 1));
    EXPECT_FALSE(queue.IsBeingWritten(On(f, kHost, 4), 1));
    EXPECT_FALSE(queue.IsBeingWritten(root, 1));
}
