// Helper of bench/db_build.sh, a program of its own (not part of the
// Google Benchmark binary, and built without libbenchmark):
//
//   quorvel_db_bench_helper run REPORT COMMAND...
//       runs COMMAND and writes its wall time in seconds, peak resident
//       memory (KiB), minor page faults (both from wait4) and exit status
//       to REPORT, then on a second line its user and system CPU seconds
//       (a rough profile: the share spent in system calls);
//   quorvel_db_bench_helper hits FILE...
//       prints the hits summed over every used entry of the segment files.
//
// Segment files are little-endian: length, version, F, two reserved bytes,
// entries, slots, F + 2 widths; then slots of used byte, items, bytes, hits.
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

uint64_t LittleEndian(const unsigned char* p, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; i--) v = v << 8 | p[i];
    return v;
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

int Run(const char* report, char** argv) {
    timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        execvp(argv[0], argv);
        _exit(127);
    }
    int status;
    rusage usage;
    if (wait4(pid, &status, 0, &usage) < 0) return 1;
    clock_gettime(CLOCK_MONOTONIC, &end);
    double seconds = static_cast<double>(end.tv_sec - start.tv_sec) +
                     static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
    FILE* out = fopen(report, "w");
    if (!out) return 1;
    fprintf(out, "%.3f %ld %ld %d\n%.3f %.3f\n", seconds, usage.ru_maxrss, usage.ru_minflt,
            WIFEXITED(status) ? WEXITSTATUS(status) : 128, Seconds(usage.ru_utime), Seconds(usage.ru_stime));
    return fclose(out) != 0;
}

// Adds the hits of one segment file to total (in file order, as one running
// sum); files that cannot be read add nothing.
void AddSegmentHits(const char* file, double& total) {
    FILE* in = fopen(file, "rb");
    if (!in) return;
    unsigned char head[80];
    if (fread(head, 1, 13, in) == 13 && head[2] <= 59 && fread(head + 13, 1, head[2] + 2u, in) == head[2] + 2u) {
        const int fields = head[2];
        const int hitsWidth = head[14 + fields];
        size_t size = 1;
        for (int i = 0; i < fields + 2; i++) size += head[13 + i];
        const uint64_t slots = LittleEndian(head + 9, 4);
        std::vector<unsigned char> entry(size);
        for (uint64_t s = 0; s < slots && fread(entry.data(), 1, size, in) == size; s++) {
            if (!entry[0] || hitsWidth == 0) continue;
            const unsigned char* p = entry.data() + size - static_cast<size_t>(hitsWidth);
            if (hitsWidth == 8) {
                // Eight-byte hits are doubles.
                uint64_t bits = LittleEndian(p, 8);
                double value;
                memcpy(&value, &bits, sizeof value);
                total += value;
            } else {
                total += static_cast<double>(LittleEndian(p, hitsWidth));
            }
        }
    }
    fclose(in);
}

int Hits(int count, char** files) {
    double total = 0;
    for (int f = 0; f < count; f++) AddSegmentHits(files[f], total);
    printf("%.0f\n", total);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 3 && strcmp(argv[1], "run") == 0) return Run(argv[2], argv + 3);
    if (argc > 1 && strcmp(argv[1], "hits") == 0) return Hits(argc - 2, argv + 2);
    fprintf(stderr, "usage: %s run REPORT COMMAND... | hits FILE...\n", argc > 0 ? argv[0] : "quorvel_db_bench_helper");
    return 2;
}
