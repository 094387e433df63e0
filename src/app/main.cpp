#include <malloc.h>

#include "app/program.h"

int main(int argc, char** argv) {
    // Database work allocates and frees tables of tens of megabytes over and
    // over; from the heap they are reused, while mapped blocks would come
    // back as fresh pages, each a page fault, for every table.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    return QuorvelMain(argc, argv);
}
