# Sourced by the page benchmarks, with the script's arguments: sets program
# (PROGRAM, default build/quorvel, as an absolute path), helper (the timing
# helper beside it) and dir (DIR, default bench-pages beside the program,
# absolute), building the 1,000,000-line database there when it is missing
# or was made from another version of bench/make_log (db_build.sh leaves the
# log generator's checksum in DIR/make_log.sum).
program=$(cd "$(dirname "${1:-build/quorvel}")" && pwd)/$(basename "${1:-build/quorvel}")
helper=$(dirname "$program")/quorvel_db_bench_helper
[ -x "$helper" ] || { echo "$helper is missing: build the project first" >&2; exit 1; }
dir=${2:-$(dirname "$program")/bench-pages}
if [ ! -f "$dir/c.cfg" ] || [ "$(cat "$dir/make_log.sum" 2>/dev/null)" != "$(cksum < "$src/bench/make_log")" ]; then
    QUORVEL_BENCH_KEEP="$dir" sh "$src/bench/db_build.sh" "$program" 1000000
fi
dir=$(cd "$dir" && pwd)
