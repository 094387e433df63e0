#!/bin/sh
# Whole-process statistics page benchmark: builds a 1,000,000-line database
# once (bench/db_build.sh with QUORVEL_BENCH_KEEP; kept in DIR and reused on
# later runs), then answers the page table (view 1) and the host table
# (view 3) as CGI requests 20 times each and prints the median and the
# largest wall time of each. The in-process figures and the hit queries per
# page come from the Google Benchmark binary: QUORVEL_BENCH_DB=DIR
# build-bench/quorvel_bench --benchmark_filter=StatsPage.
#
#   bench/stats_page.sh [PROGRAM [DIR]]   (defaults: build/quorvel, build/bench-pages)
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
. "$src/bench/kept_database.sh"
runs=20
cp "$program" "$dir/quorvel"
cd "$dir"
# Requests name configurations of the configurations folder only.
mkdir -p QuorvelInfo/Configs
cp c.cfg QuorvelInfo/Configs/c
# Without an administrative password and a folder for images every request
# answers with the interview that asks for them instead of the page.
[ -f QuorvelInfo/QuorvelDefaultConfig ] || TZ=UTC ./quorvel -v 0 -pv true > /dev/null 2>&1
[ -f QuorvelInfo/QuorvelPassword ] || printf '0123456789abcdef0123456789abcdef' > QuorvelInfo/QuorvelPassword
mkdir -p www
sed -i -e "s|^quorvel_server_directory .*|quorvel_server_directory \"$dir/www/\"|" \
    -e 's|^quorvel_server_url .*|quorvel_server_url "/qv/"|' QuorvelInfo/QuorvelDefaultConfig

# page VIEW: the CGI request for the view, RUNS times; prints median and maximum.
page() {
    query="rfcf+c+cm+vs+asv+$1"
    i=0
    : > "times.$1"
    while [ $i -lt $runs ]; do
        TZ=UTC QUERY_STRING="$query" GATEWAY_INTERFACE=CGI/1.1 REQUEST_METHOD=GET REMOTE_ADDR=127.0.0.1 \
            HTTP_USER_AGENT=bench "$helper" run "time.$1" ./quorvel "$query" > "page.$1" 2>&1
        read seconds kb faults rc < "time.$1"
        grep -q 'This page shows' "page.$1" || { head -c 2000 "page.$1" >&2; echo "view $1: no page" >&2; exit 1; }
        echo "$seconds" >> "times.$1"
        i=$((i + 1))
    done
    sort -n "times.$1" | awk -v view="$1" -v runs="$runs" '
        { t[NR] = $1 }
        END { printf "view %s: median %.1f ms, largest %.1f ms over %d runs\n",
                     view, 1000 * (t[int((NR + 1) / 2)] + t[int(NR / 2) + 1]) / 2, 1000 * t[NR], runs }'
}

page 1
page 3
