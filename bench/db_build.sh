#!/bin/sh
# Whole-process database benchmark: builds a database from the first 300,000
# lines of a generated combined log and another from its first LINES lines,
# each on one core, then appends LINES / 10 newer lines to the second and
# updates it. Prints each build's lines per second, peak resident
# memory and minor page faults (wait4 ru_maxrss, ru_minflt), how many times
# the small build's time the big one takes (a linear build takes the ratio of
# the lines), the update's time as a fraction of the big build's, and the hash
# additions per second (every addition adds one hit, so the additions of the
# build are the hits summed over every segment entry).
#
#   bench/db_build.sh [PROGRAM [LINES]]   (defaults: build/quorvel, 1000000)
#
# Run from the source folder after building. The build folder is PROGRAM's:
# the helper that times the runs and sums the hits, quorvel_db_bench_helper
# (bench/db_bench_helper.cpp), is taken from there. Needs taskset. Every file
# made goes to a temporary folder, removed at the end; with QUORVEL_BENCH_KEEP
# set to a folder, the files go there and stay: the updated log a.log, the
# configuration c.cfg that reads it and its database a-db/ (for the page
# benchmarks, bench/stats_page.sh).
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
program=$(cd "$(dirname "${1:-build/quorvel}")" && pwd)/$(basename "${1:-build/quorvel}")
helper=$(dirname "$program")/quorvel_db_bench_helper
[ -x "$helper" ] || { echo "$helper is missing: build the project first" >&2; exit 1; }
lines=${2:-1000000}
small=300000
[ "$small" -le "$lines" ] || small=$lines
extra=$((lines / 10))
if [ -n "${QUORVEL_BENCH_KEEP:-}" ]; then
    mkdir -p "$QUORVEL_BENCH_KEEP"
    work=$(cd "$QUORVEL_BENCH_KEEP" && pwd)
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-dbbench-XXXXXX")
    trap 'rm -rf "$work"' EXIT INT TERM
fi

# The log: lines + extra lines, the extra ones (the newest) kept for the update.
sh "$src/bench/make_log" "$work/all.log" $((lines + extra))
head -n "$small" "$work/all.log" > "$work/small.log"
head -n "$lines" "$work/all.log" > "$work/a.log"
tail -n "$extra" "$work/all.log" > "$work/new.log"
rm "$work/all.log"

# configure NAME: the configuration NAME.cfg reads NAME.log into NAME-db/.
configure() {
    {
        cat "$src/tests/data/combined-default.cfg"
        printf '\nlff ApacheExtended\nlp "%s"\ndd "%s"\n' "$work/$1.log" "$work/$1-db/"
    } > "$work/$1.cfg"
}

# run WHAT NAME MODE: runs the program on NAME.cfg in that command mode and
# reads the report of the run into WHAT_s, WHAT_kb and WHAT_faults.
run() {
    TZ=UTC "$helper" run "$1.time" taskset -c 0 ./quorvel -rfcf "$work/$2.cfg" -cm "$3" > "$1.out" 2>&1
    read seconds kb faults rc < "$1.time"
    [ "$rc" = 0 ] || { cat "$1.out" >&2; echo "$1 failed (exit $rc)" >&2; exit 1; }
    eval "$1_s=\$seconds $1_kb=\$kb $1_faults=\$faults"
}

configure small
configure a
cp "$program" "$work/quorvel"
cd "$work"

run small small cd
rm -rf small-db
run build a cd
additions=$("$helper" hits a-db/hits_by_*/db*)
size=$(du -sk a-db | cut -f1)

cat new.log >> a.log
run update a ud
rm -f small.log new.log small.cfg
cp a.cfg c.cfg

awk -v small="$small" -v ss="$small_s" -v skb="$small_kb" -v sf="$small_faults" \
    -v lines="$lines" -v extra="$extra" -v bs="$build_s" -v bkb="$build_kb" -v bf="$build_faults" \
    -v us="$update_s" -v ukb="$update_kb" -v adds="$additions" -v size="$size" 'BEGIN {
    printf "build:  %d lines in %.2f s = %.0f lines/s, peak memory %.1f MiB, %d minor page faults\n",
           small, ss, small / ss, skb / 1024, sf
    printf "build:  %d lines in %.2f s = %.0f lines/s, peak memory %.1f MiB, %d minor page faults\n",
           lines, bs, lines / bs, bkb / 1024, bf
    printf "        %.2f times the time of %d lines (%.2f times the lines)\n", bs / ss, small, lines / small
    printf "        %.0f hash additions (%.0f per line) = %.0f additions/s; database %.1f MiB\n",
           adds, adds / lines, adds / bs, size / 1024
    printf "update: %d lines in %.2f s = %.0f lines/s, peak memory %.1f MiB, %.1f%% of the build time\n",
           extra, us, extra / us, ukb / 1024, 100 * us / bs
}'
