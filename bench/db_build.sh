#!/bin/sh
# Whole-process database benchmark: builds a database from a generated
# 1,000,000-line combined log on one core, then appends 100,000 newer lines
# and updates it. Prints the build's lines per second, the peak resident
# memory of each run (wait4 ru_maxrss), the update's time as a fraction of the
# build's, and the hash additions per second (every addition adds one hit, so
# the additions of the build are the hits summed over every segment entry).
#
#   bench/db_build.sh [PROGRAM [LINES]]   (defaults: build/quorvel, 1000000)
#
# Run from the source folder. Needs a C compiler (cc) and taskset.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
program=$(cd "$(dirname "${1:-build/quorvel}")" && pwd)/$(basename "${1:-build/quorvel}")
lines=${2:-1000000}
extra=$((lines / 10))
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-dbbench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# Two helpers: "run REPORT COMMAND..." executes a command and writes its wall
# time, peak resident memory (KiB, from wait4) and exit status to REPORT; "hits" sums the hits of every entry of segment
# files (little-endian layout: length, version, F, two reserved bytes,
# entries, slots, F + 2 widths; entries of used byte, items, bytes, hits).
cat > "$work/helpers.c" <<'EOF'
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static uint64_t le(const unsigned char* p, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; i--) v = v << 8 | p[i];
    return v;
}

static int run(const char* report, char** argv) {
    struct timespec a, b;
    clock_gettime(CLOCK_MONOTONIC, &a);
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv);
        _exit(127);
    }
    int status;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) < 0) return 1;
    clock_gettime(CLOCK_MONOTONIC, &b);
    double seconds = (double)(b.tv_sec - a.tv_sec) + (double)(b.tv_nsec - a.tv_nsec) / 1e9;
    FILE* out = fopen(report, "w");
    if (!out) return 1;
    fprintf(out, "%.3f %ld %d\n", seconds, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128);
    return fclose(out) != 0;
}

static int hits(int count, char** files) {
    double total = 0;
    for (int f = 0; f < count; f++) {
        FILE* in = fopen(files[f], "rb");
        if (!in) continue;
        unsigned char head[80];
        if (fread(head, 1, 13, in) != 13 || head[2] > 59 || fread(head + 13, 1, head[2] + 2u, in) != head[2] + 2u) {
            fclose(in);
            continue;
        }
        int fields = head[2], size = 1, bytesWidth = head[13 + fields], hitsWidth = head[14 + fields];
        for (int i = 0; i < fields + 2; i++) size += head[13 + i];
        uint64_t slots = le(head + 9, 4);
        unsigned char* entry = malloc((size_t)size);
        for (uint64_t s = 0; s < slots && fread(entry, 1, (size_t)size, in) == (size_t)size; s++) {
            if (!entry[0] || hitsWidth == 0) continue;
            const unsigned char* p = entry + size - hitsWidth;
            if (hitsWidth == 8) {
                uint64_t bits = le(p, 8);
                double value;
                memcpy(&value, &bits, sizeof value);
                total += value;
            } else {
                total += (double)le(p, hitsWidth);
            }
        }
        (void)bytesWidth;
        free(entry);
        fclose(in);
    }
    printf("%.0f\n", total);
    return 0;
}

int main(int argc, char** argv) {
    if (argc > 3 && strcmp(argv[1], "run") == 0) return run(argv[2], argv + 3);
    if (argc > 1 && strcmp(argv[1], "hits") == 0) return hits(argc - 2, argv + 2);
    return 2;
}
EOF
cc -O2 -o "$work/helpers" "$work/helpers.c"

# The log: lines + extra lines, the extra ones (the newest) kept for the update.
sh "$src/bench/make_log" "$work/all.log" $((lines + extra))
head -n "$lines" "$work/all.log" > "$work/a.log"
tail -n "$extra" "$work/all.log" > "$work/new.log"
rm "$work/all.log"

{
    cat "$src/tests/data/combined-default.cfg"
    printf '\nlff ApacheExtended\nlp "%s"\ndd "%s"\n' "$work/a.log" "$work/db/"
} > "$work/c.cfg"
cp "$program" "$work/quorvel"
cd "$work"

TZ=UTC "$work/helpers" run build.time taskset -c 0 ./quorvel -rfcf "$work/c.cfg" -cm cd > build.out 2>&1
read build_s build_kb build_rc < build.time
[ "$build_rc" = 0 ] || { cat build.out >&2; echo "build failed (exit $build_rc)" >&2; exit 1; }
additions=$("$work/helpers" hits db/hits_by_*/db*)
size=$(du -sk db | cut -f1)

cat new.log >> a.log
TZ=UTC "$work/helpers" run update.time taskset -c 0 ./quorvel -rfcf "$work/c.cfg" -cm ud > update.out 2>&1
read update_s update_kb update_rc < update.time
[ "$update_rc" = 0 ] || { cat update.out >&2; echo "update failed (exit $update_rc)" >&2; exit 1; }

awk -v lines="$lines" -v extra="$extra" -v bs="$build_s" -v bkb="$build_kb" -v us="$update_s" -v ukb="$update_kb" \
    -v adds="$additions" -v size="$size" 'BEGIN {
    printf "build:  %d lines in %.2f s = %.0f lines/s, peak memory %.1f MiB\n", lines, bs, lines / bs, bkb / 1024
    printf "        %.0f hash additions (%.0f per line) = %.0f additions/s; database %.1f MiB\n",
           adds, adds / lines, adds / bs, size / 1024
    printf "update: %d lines in %.2f s = %.0f lines/s, peak memory %.1f MiB, %.1f%% of the build time\n",
           extra, us, extra / us, ukb / 1024, 100 * us / bs
}'
