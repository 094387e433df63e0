#!/bin/sh
# Whole-process static report benchmark: writes the static HTML report of the
# 1,000,000-line database of bench/db_build.sh (built once with
# QUORVEL_BENCH_KEEP into DIR and reused; only read here) on one core, at the
# default click depth and with -ghcd 1, and prints for each the wall time,
# the pages written, pages per second and the peak resident memory. The
# reports go to a temporary folder, removed at the end.
#
#   bench/static_report.sh [PROGRAM [DIR]]   (defaults: build/quorvel, build/bench-pages)
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
. "$src/bench/kept_database.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-reportbench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
cp "$program" "$work/quorvel"
cd "$work"

# report NAME [OPTION VALUE]: writes the report into NAME/ and prints its figures.
report() {
    name=$1
    shift
    TZ=UTC "$helper" run "$name.time" taskset -c 0 ./quorvel -rfcf "$dir/c.cfg" -ghtd "$work/$name" "$@" -cm ghf \
        > "$name.out" 2>&1
    read seconds kb faults rc < "$name.time"
    [ "$rc" = 0 ] || { tail -n 20 "$name.out" >&2; echo "$name failed (exit $rc)" >&2; exit 1; }
    pages=$(find "$name" -name index.html | wc -l)
    pages=$((pages - 1))
    awk -v name="$name" -v s="$seconds" -v pages="$pages" -v kb="$kb" 'BEGIN {
        printf "%s: %.1f s, %d pages, %.2f pages/s, peak resident %.1f MB\n",
               name, s, pages, (s > 0 ? pages / s : 0), kb / 1024 }'
}

report default-depth
report click-depth-1 -ghcd 1
