#!/bin/sh
# Whole-process statistics page benchmark, the pages answered as CGI
# requests on one core (taskset -c BENCH_CPU, default 0) from a loopback peer.
#
#   bench/stats_page.sh [PROGRAM [DIR]]   (defaults: build/quorvel, build/bench-pages)
#       On the 1,000,000-line database of bench/db_build.sh (built once with
#       QUORVEL_BENCH_KEEP into DIR and reused while bench/make_log is
#       unchanged): the page table (view 1) and the host table (view 3), 20
#       runs each (median and largest); then the individual-hits view of
#       all days and of one day (a day in the middle of the log, picked from
#       the calendar) and the session view of all days, 3 runs each
#       (median); then the session view of three days (that middle day, the
#       busiest and the quietest), 3 runs each, each printed with its share
#       of the page views beside the time of all days and the ratio.
#   BENCH_ONE_DAY=1 bench/stats_page.sh [PROGRAM]
#       On a log of one day, 100,000 lines from some 10,000 hosts
#       (bench/make_log FILE 100000 1 10000), in a temporary folder: its
#       database build on all cores (median of 3), then the session view and
#       the individual-hits view (3 runs each), each with its ratio to the
#       build.
#
# BENCH_CPU (default 0) names the core; on a shared machine, take one that
# others do not pin to. Each slow page run is stopped after BENCH_PAGE_TIMEOUT seconds (default
# 600; printed as "> 600 s"), and a page that takes over a minute or is
# stopped is not asked again, so the script finishes. The in-process figures
# and the hit queries per page come from the Google Benchmark binary:
# QUORVEL_BENCH_DB=DIR build-bench/quorvel_bench --benchmark_filter=StatsPage.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
limit=${BENCH_PAGE_TIMEOUT:-600}
cpu=${BENCH_CPU:-0}
one_day=${BENCH_ONE_DAY:-}
[ "$one_day" != 0 ] || one_day=
if [ -n "$one_day" ]; then
    program=$(cd "$(dirname "${1:-build/quorvel}")" && pwd)/$(basename "${1:-build/quorvel}")
    helper=$(dirname "$program")/quorvel_db_bench_helper
    [ -x "$helper" ] || { echo "$helper is missing: build the project first" >&2; exit 1; }
    dir=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-daybench-XXXXXX")
    trap 'rm -rf "$dir"' EXIT INT TERM
else
    . "$src/bench/kept_database.sh"
fi
cp "$program" "$dir/quorvel"
cd "$dir"

# The program's information folder: its password file, and a folder to serve
# images from (without them every request answers with the setup questions).
# Requests name configurations of the configurations folder only.
mkdir -p QuorvelInfo/Configs www
[ -f QuorvelInfo/QuorvelPassword ] || {
    printf %s 0123456789abcdef0123456789abcdef > QuorvelInfo/QuorvelPassword
    chmod 600 QuorvelInfo/QuorvelPassword
}
./quorvel -v 0 -pv true > /dev/null
sed -i -e "s|^quorvel_server_directory .*|quorvel_server_directory \"$dir/www/\"|" \
    -e 's|^quorvel_server_url .*|quorvel_server_url "/qv/"|' QuorvelInfo/QuorvelDefaultConfig
grep -q "^quorvel_server_directory \"$dir/www/\"" QuorvelInfo/QuorvelDefaultConfig || {
    echo "cannot set the server folder in QuorvelInfo/QuorvelDefaultConfig" >&2
    exit 1
}

# request NAME QUERY: one timed CGI request into page.NAME; sets seconds, or
# over=1 when it was stopped at the limit. Anything but a statistics page
# ends the benchmark.
request() {
    over=
    TZ=UTC QUERY_STRING="$2" GATEWAY_INTERFACE=CGI/1.1 REQUEST_METHOD=GET REMOTE_ADDR=127.0.0.1 \
        HTTP_USER_AGENT=bench "$helper" run "time.$1" timeout -k 10 "$limit" taskset -c "$cpu" ./quorvel "$2" \
        > "page.$1" 2>&1 < /dev/null || true
    read -r seconds kb faults rc < "time.$1"
    case $rc in
        124 | 137) over=1; return 0 ;;
    esac
    if [ "$rc" != 0 ] || ! grep -q '<title>Statistics</title>' "page.$1" || ! grep -q '</html>' "page.$1"; then
        head -c 2000 "page.$1" >&2
        echo "$1: no statistics page (exit $rc)" >&2
        exit 1
    fi
}

# fast NAME QUERY: RUNS requests; prints the median and the largest.
fast() {
    i=0
    : > "times.$1"
    while [ $i -lt 20 ]; do
        request "$1" "$2"
        [ -z "$over" ] || { echo "$1: > $limit s"; return 0; }
        echo "$seconds" >> "times.$1"
        i=$((i + 1))
    done
    sort -n "times.$1" | awk -v name="$1" '
        { t[NR] = $1 }
        END { printf "%s: median %.1f ms, largest %.1f ms over %d runs\n",
                     name, 1000 * (t[int((NR + 1) / 2)] + t[int(NR / 2) + 1]) / 2, 1000 * t[NR], NR }'
}

# slow NAME QUERY: up to 3 requests, fewer once one takes over a minute or
# is stopped; sets slow_s to the median seconds (empty when stopped) and
# prints it.
slow() {
    i=0
    : > "times.$1"
    slow_s=
    while [ $i -lt 3 ]; do
        request "$1" "$2"
        if [ -n "$over" ]; then
            echo "$1: > $limit s (stopped)"
            return 0
        fi
        echo "$seconds" >> "times.$1"
        i=$((i + 1))
        awk -v s="$seconds" 'BEGIN { exit !(s > 60) }' && break
    done
    slow_s=$(sort -n "times.$1" | awk '{ t[NR] = $1 } END { print (t[int((NR + 1) / 2)] + t[int(NR / 2) + 1]) / 2 }')
    awk -v name="$1" -v s="$slow_s" -v n="$i" -v rows="$(grep -c '^<tr>' "page.$1" || true)" 'BEGIN {
        printf "%s: %.3f s (median of %d; %d table rows)\n", name, s, n, rows }'
}

sessions="asv+session%20statistics%20(computed)"
hits="asv+all%20hits%20individually%20(computed)"

# The limits of one day: from the calendar, the day links' item numbers,
# the one in the middle (by the page's order) for the full log.
day_limits() {
    request calendar "rfcf+c+cm+vs+asv+calendar"
    grep -o 'spbn+[0-9,]*+1+asv+overview">[0-9]*<' page.calendar | sed 's/^spbn+\([0-9,]*\)+.*/\1/' > days
    n=$(wc -l < days)
    [ "$n" -gt 0 ] || { echo "no day in the calendar" >&2; exit 1; }
    sed -n "$(((n + 1) / 2))p" days
}

if [ -n "$one_day" ]; then
    sh "$src/bench/make_log" "$dir/a.log" 100000 1 10000
    {
        cat "$src/tests/data/combined-default.cfg"
        printf '\nlff ApacheExtended\nlp "%s"\ndd "%s"\n' "$dir/a.log" "$dir/a-db/"
    } > QuorvelInfo/Configs/c
    : > times.build
    for i in 1 2 3; do
        rm -rf a-db
        TZ=UTC "$helper" run time.build ./quorvel -rfcf c -cm cd > build.out 2>&1 < /dev/null || true
        read -r seconds kb faults rc < time.build
        [ "$rc" = 0 ] || { tail -n 20 build.out >&2; echo "the build failed (exit $rc)" >&2; exit 1; }
        echo "$seconds" >> times.build
    done
    build=$(sort -n times.build | sed -n 2p)
    echo "one day, 100000 lines from $(cut -d' ' -f1 a.log | sort -u | wc -l) hosts:" \
        "build on $(nproc) cores $build s (median of 3)"
    for view in sessions hits; do
        eval "query=\$$view"
        slow "day-$view" "rfcf+c+cm+vs+$query"
        if [ -n "$slow_s" ]; then
            awk -v v="$view" -v s="$slow_s" -v b="$build" 'BEGIN { printf "    %s / build: %.2f\n", v, s / b }'
        else
            awk -v v="$view" -v s="$limit" -v b="$build" 'BEGIN { printf "    %s / build: > %.0f\n", v, s / b }'
        fi
    done
    exit 0
fi

# The limits of the busiest and of the quietest day of the calendar (the
# last day left out): a day's date item comes before those of its seconds,
# given out in time order, so the gap to the next day's item counts the
# seconds with hits.
busiest_and_quietest() {
    grep -o 'spbn+[0-9,]*+1+asv+overview">[0-9]*<' page.calendar |
        sed 's/^spbn+\([0-9,]*\)+1+asv+overview">\([0-9]*\)<$/\1 \2/' | awk '
        $2 <= 31 {
            n = split($1, v, ","); item = 0
            for (i = 1; i <= n; i++) if (v[i] + 0 > item) item = v[i] + 0
            if (days++) { gap = item - last; if (most == "" || gap > most) { most = gap; busiest = prev }
                          if (least == "" || gap < least) { least = gap; quietest = prev } }
            last = item; prev = $1
        }
        END { print busiest; print quietest }'
}

# page_views PAGE: the total page views an overview page shows.
page_views() {
    sed -n '/Total page views:/{n;s/<[^>]*>//g;s/[^0-9]//g;p;q}' "$1"
}

cp c.cfg QuorvelInfo/Configs/c
fast view-1 "rfcf+c+cm+vs+asv+1"
fast view-3 "rfcf+c+cm+vs+asv+3"
day=$(day_limits)
slow all-days-hits "rfcf+c+cm+vs+$hits"
slow one-day-hits "rfcf+c+cm+vs+spbn+$day+1+$hits"
sed -n 's/^ during \([^<]*\)<br>.*/    (the day: \1)/p' "page.one-day-hits" | head -n 1
slow all-days-sessions "rfcf+c+cm+vs+$sessions"
all_days=$slow_s

# The session view of single days beside that of all days: the day in the
# middle of the log, the busiest and the quietest, each with its share of
# the page views.
request overview-all "rfcf+c+cm+vs+asv+overview"
total=$(page_views page.overview-all)
: > sessions.days
for which in middle busiest quietest; do
    case $which in
        middle) limits=$day ;;
        busiest) limits=$(busiest_and_quietest | sed -n 1p) ;;
        quietest) limits=$(busiest_and_quietest | sed -n 2p) ;;
    esac
    request "overview-$which" "rfcf+c+cm+vs+spbn+$limits+1+asv+overview"
    slow "one-day-sessions-$which" "rfcf+c+cm+vs+spbn+$limits+1+$sessions"
    echo "$which $(sed -n 's/^ during \([^<]*\)<br>.*/\1/p' "page.overview-$which" | head -n 1)" \
        "$(page_views "page.overview-$which") ${slow_s:-stopped}" >> sessions.days
done
awk -v all="${all_days:-}" -v total="$total" -v limit="$limit" '
    BEGIN {
        if (all == "") { print "sessions of one day beside all days: all days stopped"; exit }
        printf "sessions of one day beside all days (%.3f s):\n", all
    }
    {
        if ($4 == "stopped") { printf "    %-8s %s  %5.2f%% of the page views: > %d s\n", $1, $2, 100 * $3 / total, limit; next }
        printf "    %-8s %s  %5.2f%% of the page views: %.3f s, %.3f s for all days, ratio %.2f\n",
               $1, $2, 100 * $3 / total, $4, all, $4 / all
    }' sessions.days
