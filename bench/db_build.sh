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
# Run from the source folder after building. The build folder is PROGRAM's:
# the helper that times the runs and sums the hits, quorvel_db_bench_helper
# (bench/db_bench_helper.cpp), is taken from there. Needs taskset. Every file
# made goes to a temporary folder, removed at the end.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
program=$(cd "$(dirname "${1:-build/quorvel}")" && pwd)/$(basename "${1:-build/quorvel}")
helper=$(dirname "$program")/quorvel_db_bench_helper
[ -x "$helper" ] || { echo "$helper is missing: build the project first" >&2; exit 1; }
lines=${2:-1000000}
extra=$((lines / 10))
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-dbbench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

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

TZ=UTC "$helper" run build.time taskset -c 0 ./quorvel -rfcf "$work/c.cfg" -cm cd > build.out 2>&1
read build_s build_kb build_rc < build.time
[ "$build_rc" = 0 ] || { cat build.out >&2; echo "build failed (exit $build_rc)" >&2; exit 1; }
additions=$("$helper" hits db/hits_by_*/db*)
size=$(du -sk db | cut -f1)

cat new.log >> a.log
TZ=UTC "$helper" run update.time taskset -c 0 ./quorvel -rfcf "$work/c.cfg" -cm ud > update.out 2>&1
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
