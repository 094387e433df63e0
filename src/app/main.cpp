#include "app/program.h"
#include "foundation/allocator.h"
#include "foundation/platform.h"

int main(int argc, char** argv) {
    // Big blocks come from the heap (BigBlocksFromHeap says why). Memory
    // freed at the top of the heap stays there for the same reason: given
    // back to the system, the next segment's merge would fault all of it in
    // again. The run's clean-up gives back what is free at its end.
    // The database workers allocate from the same heap as well: with a heap
    // of their own each, memory one of them freed would be of no use to the
    // others, and the run's peak would grow with the number of workers.
    BigBlocksFromHeap();
    KeepFreeHeapTopUpTo(1u << 30);
    OneHeapForAllThreads();
    return QuorvelMain(argc, argv);
}
