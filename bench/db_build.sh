#!/bin/sh
# Whole-process database benchmark, side by side with two peers. On a
# generated combined log of LINES lines (bench/make_log: some 150,000 hosts
# a million lines over 400 days) it times, in the same invocation:
#   - a Quorvel build with the default configuration (ApacheExtended) pinned
#     to one core, then an update with LINES / 10 newer lines appended;
#   - the same build and update on all the machine's cores;
#   - GoAccess (goaccess LOG --log-format=COMBINED -o FILE.json), and GoAccess
#     keeping its data (the same with --persist and a --db-path of its own,
#     emptied before each run), which is the peer of a database build;
#   - Analog (LOGFORMAT COMBINED, DNS NONE, with a configuration of its own).
#   - the same build on all cores without the hand-over of a cache file's
#     disk blocks to its segment's new file (cache_files), beside the one
#     with it. It acts where a cache file reached the disk before its merge,
#     which the system's writing out of dirty pages decides (on a machine of
#     24 GB: hundreds of times in a 1,000,000-line build, never in one of
#     300,000 lines), and spares the disk the discard of the freed blocks
#     and the search for new ones.
# The runs alternate (Quorvel one core, GoAccess, GoAccess --persist, Analog,
# Quorvel all cores without the hand-over, Quorvel all cores) ROUNDS times,
# and each figure is the median of its runs.
# It prints the build's wall seconds, lines per second, peak resident memory
# and minor page faults (wait4 ru_maxrss, ru_minflt), the database's bytes,
# the update's time as a fraction of the build's, the hash additions of the
# build per line (the hits summed over every segment entry, as each addition
# adds one hit), the lines GoAccess accepted, and the ratios of Quorvel's
# build time to each peer's; the build's user and system CPU seconds hint
# where its time goes. A peer that is not installed (make bench installs both
# from Debian) is reported and its ratio left out. The machine may be shared:
# the ratios, taken in the same rounds, say more than the seconds.
#
#   bench/db_build.sh [PROGRAM [LINES]]   (defaults: build/quorvel, 1000000)
#   BENCH_ROUNDS=N   rounds (default 3)
#   BENCH_CPU=N      the core of the pinned runs (default 0; on a shared
#                    machine, one that others do not pin to)
#   BENCH_SCALE=1    instead: builds of 300,000, 1,000,000 and 3,000,000 lines
#                    (LINES is ignored), each pinned to one core and on all
#                    cores, no update and no peers; prints the time per line
#                    and peak of each and the 3M / 1M time ratio
#
# The build without the hand-over sets QUORVEL_BENCH_WITHOUT=handover in the
# program's environment (read once at start-up); its database is the same,
# byte for byte.
#
# Run from the source folder after building. The build folder is PROGRAM's:
# the helper that times the runs and sums the hits, quorvel_db_bench_helper
# (bench/db_bench_helper.cpp), is taken from there. Needs taskset. Every file
# made goes to a temporary folder, removed at the end; with QUORVEL_BENCH_KEEP
# set to a folder (not with BENCH_SCALE), the files go there and stay: the
# updated log a.log, the configuration c.cfg that reads it and its database
# a-db/ (for the page benchmarks, bench/stats_page.sh). A 3,000,000-line
# database takes some 9 GB of disk; the scale runs keep one at a time.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
program=$(cd "$(dirname "${1:-build/quorvel}")" && pwd)/$(basename "${1:-build/quorvel}")
helper=$(dirname "$program")/quorvel_db_bench_helper
[ -x "$helper" ] || { echo "$helper is missing: build the project first" >&2; exit 1; }
lines=${2:-1000000}
extra=$((lines / 10))
rounds=${BENCH_ROUNDS:-3}
cpu=${BENCH_CPU:-0}
scale=${BENCH_SCALE:-}
[ "$scale" != 0 ] || scale=
cores=$(nproc 2>/dev/null || echo 1)
if [ -n "${QUORVEL_BENCH_KEEP:-}" ] && [ -z "$scale" ]; then
    mkdir -p "$QUORVEL_BENCH_KEEP"
    work=$(cd "$QUORVEL_BENCH_KEEP" && pwd)
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-dbbench-XXXXXX")
    trap 'rm -rf "$work"' EXIT INT TERM
fi

# config LOG: a.cfg, the default configuration reading LOG into a-db/.
config() {
    {
        cat "$src/tests/data/combined-default.cfg"
        printf '\nlff ApacheExtended\nlp "%s"\ndd "%s"\n' "$work/$1" "$work/a-db/"
    } > "$work/a.cfg"
}

# timed WHAT COMMAND...: runs COMMAND in the work folder and appends its wall
# seconds, peak KiB, minor faults and user and system CPU seconds to WHAT_s,
# WHAT_kb, WHAT_faults, WHAT_user and WHAT_sys.
# A failing Quorvel run ends the benchmark; a failing peer is left out.
timed() {
    what=$1
    shift
    rm -f "$what.time"
    TZ=UTC "$helper" run "$what.time" "$@" < /dev/null > "$what.out" 2>&1 || true
    seconds=0 kb=0 faults=0 rc=1 user=0 sys=0
    [ -s "$what.time" ] && { read -r seconds kb faults rc; read -r user sys || true; } < "$what.time"
    if [ "$rc" != 0 ]; then
        tail -n 40 "$what.out" >&2
        echo "$what failed (exit $rc)" >&2
        case $what in
            goaccess) goaccess='' goaccess_why="failed (exit $rc)" ;;
            persist) goaccess='' goaccess_why="failed with --persist (exit $rc)" ;;
            analog) analog='' analog_why="failed (exit $rc)" ;;
            *) exit 1 ;;
        esac
        return 0
    fi
    eval "${what}_s=\"\${${what}_s:-} \$seconds\" ${what}_kb=\"\${${what}_kb:-} \$kb\""
    eval "${what}_faults=\"\${${what}_faults:-} \$faults\" ${what}_user=\"\${${what}_user:-} \$user\""
    eval "${what}_sys=\"\${${what}_sys:-} \$sys\""
}

# The median of the numbers in a list.
median() {
    printf '%s\n' $1 | sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

cp "$program" "$work/quorvel"
cd "$work"

if [ -n "$scale" ]; then
    sizes="300000 1000000 3000000"
    for n in $sizes; do
        sh "$src/bench/make_log" "$work/s$n.log" "$n"
    done
    round=1
    while [ "$round" -le "$rounds" ]; do
        for n in $sizes; do
            echo "round $round of $rounds: $n lines" >&2
            for where in one all; do
                rm -rf a-db
                config "s$n.log"
                if [ $where = one ]; then
                    timed "${where}_$n" taskset -c "$cpu" ./quorvel -rfcf "$work/a.cfg" -cm cd
                else
                    timed "${where}_$n" ./quorvel -rfcf "$work/a.cfg" -cm cd
                fi
            done
            rm -rf a-db
        done
        round=$((round + 1))
    done
    echo "medians of $rounds alternating runs; builds of the default configuration"
    for where in one all; do
        [ $where = one ] && label="one core" || label="$cores cores"
        for n in $sizes; do
            eval "list=\"\$${where}_${n}_s\" kbs=\"\$${where}_${n}_kb\""
            s=$(median "$list")
            kb=$(median "$kbs")
            eval "${where}_med_$n=$s"
            awk -v label="$label" -v n="$n" -v s="$s" -v kb="$kb" 'BEGIN {
                printf "%-9s %8d lines: %7.2f s = %6.2f us/line, peak %6.1f MiB\n", label, n, s, 1e6 * s / n, kb / 1024 }'
        done
        eval "a=\$${where}_med_1000000 b=\$${where}_med_3000000"
        awk -v label="$label" -v a="$a" -v b="$b" 'BEGIN {
            printf "%-9s 3,000,000 / 1,000,000 lines: time ratio %.2f (3.00 is linear)\n", label, b / a }'
    done
    exit 0
fi

# The log: lines + extra lines over 440 days, the extra ones (the newest, 40
# days) kept for the update, so that the build reads 400 days. base.log stays
# as generated: each build starts from a copy of it, and the peers read it.
sh "$src/bench/make_log" "$work/all.log" $((lines + extra)) 440
head -n "$lines" "$work/all.log" > "$work/base.log"
tail -n "$extra" "$work/all.log" > "$work/new.log"
rm "$work/all.log"
config a.log

# Analog reads only this configuration (-G leaves out the system-wide one), so
# its report and charts land in the work folder. LOGFORMAT must come first:
# it applies to the LOGFILE commands after it.
mkdir -p "$work/analog"
printf 'LOGFORMAT COMBINED\nLOGFILE %s\nDNS NONE\nOUTFILE %s\n' "$work/base.log" "$work/analog/report.html" \
    > "$work/analog.cfg"

goaccess=$(command -v goaccess || true)
analog=$(command -v analog || true)
# Why a peer is left out, for the figures.
goaccess_why="not installed" analog_why="not installed"

# quorvel NAME [taskset -c CPU]: a fresh build of base.log, then the update
# with the newer lines, recorded as NAME_build and NAME_update. The last
# one-core build gives the database's bytes and hash additions.
quorvel() {
    name=$1
    shift
    rm -rf a-db
    cp base.log a.log
    timed "${name}_build" "$@" ./quorvel -rfcf "$work/a.cfg" -cm cd
    if [ "$name" = one ] && [ "$round" = "$rounds" ]; then
        size=$(du -sb a-db | cut -f1)
        additions=$("$helper" hits a-db/hits_by_*/db*)
    fi
    cat new.log >> a.log
    timed "${name}_update" "$@" ./quorvel -rfcf "$work/a.cfg" -cm ud
}

round=1
while [ "$round" -le "$rounds" ]; do
    echo "round $round of $rounds" >&2
    quorvel one taskset -c "$cpu"
    [ -z "$goaccess" ] || timed goaccess "$goaccess" base.log --log-format=COMBINED --no-progress -o "$work/goaccess.json"
    if [ -n "$goaccess" ]; then
        rm -rf goaccess-db
        mkdir goaccess-db
        timed persist "$goaccess" base.log --log-format=COMBINED --no-progress --persist --db-path="$work/goaccess-db/" \
            -o "$work/goaccess-persist.json"
    fi
    [ -z "$analog" ] || timed analog "$analog" -G +g"$work/analog.cfg"
    # Right before the build with the hand-over, which ends the round so
    # that the kept database is the updated one.
    rm -rf a-db
    cp base.log a.log
    timed nohandover_build env QUORVEL_BENCH_WITHOUT=handover ./quorvel -rfcf "$work/a.cfg" -cm cd
    quorvel all
    round=$((round + 1))
done

# The lines GoAccess accepted (valid requests) and refused.
goaccess_valid=$(grep -o '"valid_requests": *[0-9]*' goaccess.json 2>/dev/null | head -n 1 | tr -dc 0-9 || true)
goaccess_failed=$(grep -o '"failed_requests": *[0-9]*' goaccess.json 2>/dev/null | head -n 1 | tr -dc 0-9 || true)
rm -f base.log new.log goaccess.json goaccess-persist.json ./*.time ./*.out analog.cfg
rm -rf analog goaccess-db
cp a.cfg c.cfg
# Which log the kept database holds (bench/kept_database.sh rebuilds it when
# the generator changed).
cksum < "$src/bench/make_log" > make_log.sum

awk -v lines="$lines" -v extra="$extra" -v cores="$cores" -v rounds="$rounds" \
    -v s1="$(median "$one_build_s")" -v kb1="$(median "$one_build_kb")" -v f1="$(median "$one_build_faults")" \
    -v u1="$(median "$one_update_s")" -v ukb1="$(median "$one_update_kb")" \
    -v sn="$(median "$all_build_s")" -v kbn="$(median "$all_build_kb")" -v fn="$(median "$all_build_faults")" \
    -v un="$(median "$all_update_s")" -v ukbn="$(median "$all_update_kb")" \
    -v gs="${goaccess:+$(median "$goaccess_s")}" -v gkb="${goaccess:+$(median "$goaccess_kb")}" \
    -v ps="${goaccess:+$(median "$persist_s")}" -v pkb="${goaccess:+$(median "$persist_kb")}" \
    -v as="${analog:+$(median "$analog_s")}" -v akb="${analog:+$(median "$analog_kb")}" \
    -v us1="$(median "$one_build_user")" -v ss1="$(median "$one_build_sys")" \
    -v usn="$(median "$all_build_user")" -v ssn="$(median "$all_build_sys")" \
    -v gvalid="${goaccess_valid:-}" -v gfailed="${goaccess_failed:-}" -v adds="$additions" -v size="$size" 'BEGIN {
    printf "medians of %d alternating runs, %d lines (update: %d newer lines)\n", rounds, lines, extra
    printf "Quorvel build, one core: %.2f s = %.0f lines/s, peak %.1f MiB, %d minor page faults\n",
           s1, lines / s1, kb1 / 1024, f1
    printf "        CPU %.2f s user + %.2f s system (%.0f%% in the system)\n", us1, ss1, 100 * ss1 / (us1 + ss1 + 1e-9)
    printf "        update, one core: %.2f s = %.0f lines/s, peak %.1f MiB, update/build %.3f\n",
           u1, extra / u1, ukb1 / 1024, u1 / s1
    printf "Quorvel build, %d cores: %.2f s = %.0f lines/s, peak %.1f MiB, %d minor page faults\n",
           cores, sn, lines / sn, kbn / 1024, fn
    printf "        CPU %.2f s user + %.2f s system (%.0f%% in the system)\n", usn, ssn, 100 * ssn / (usn + ssn + 1e-9)
    printf "        update, %d cores: %.2f s = %.0f lines/s, peak %.1f MiB, update/build %.3f\n",
           cores, un, extra / un, ukbn / 1024, un / sn
    printf "database of the build: %.0f bytes (%.1f MiB), %.0f hash additions (%.1f per line)\n",
           size, size / 1048576, adds, adds / lines
    if (gs != "")
        printf "GoAccess: %.2f s, peak %.1f MiB; Quorvel/GoAccess %.2f (%d cores), %.2f (one core)\n",
               gs, gkb / 1024, sn / gs, cores, s1 / gs
    if (ps != "")
        printf "GoAccess --persist: %.2f s, peak %.1f MiB; Quorvel/GoAccess --persist %.2f (%d cores), %.2f (one core)\n",
               ps, pkb / 1024, sn / ps, cores, s1 / ps
    if (gs != "" && gvalid != "")
        printf "          GoAccess accepted %d of the %d lines (%d refused)\n", gvalid, lines, gfailed
    if (as != "")
        printf "Analog:   %.2f s, peak %.1f MiB; Quorvel/Analog %.2f (%d cores), %.2f (one core)\n",
               as, akb / 1024, sn / as, cores, s1 / as
}'
awk -v cores="$cores" -v with="$(median "$all_build_s")" -v without="$(median "$nohandover_build_s")" 'BEGIN {
    printf "Quorvel build, %d cores, without the cache files block hand-over: %.2f s; without / with %.3f\n",
           cores, without, without / with }'
[ -n "$goaccess" ] || echo "GoAccess: $goaccess_why, its ratio is left out"
[ -n "$analog" ] || echo "Analog: $analog_why, its ratio is left out"
