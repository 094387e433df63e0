#!/bin/sh
# Whole-process database benchmark, side by side with two peers. On a
# generated combined log of LINES lines it times, in the same invocation:
#   - a Quorvel build with the default configuration (ApacheExtended) pinned
#     to one core, then an update with LINES / 10 newer lines appended;
#   - the same build and update on all the machine's cores;
#   - GoAccess (goaccess LOG --log-format=COMBINED -o FILE.json);
#   - Analog (LOGFORMAT COMBINED, DNS NONE, with a configuration of its own).
# The runs alternate (Quorvel one core, GoAccess, Analog, Quorvel all cores)
# three times, and each figure is the median of its three runs. It prints the
# build's wall seconds, lines per second, peak resident memory and minor page
# faults (wait4 ru_maxrss, ru_minflt), the database's bytes, the update's
# time as a fraction of the build's, the hash additions of the build (the
# hits summed over every segment entry, as each addition adds one hit) and
# the ratios of Quorvel's build time to each peer's; the build's user and
# system CPU seconds hint where its time goes. A peer that is not
# installed (make bench installs both from Debian) is reported and its ratio
# left out.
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
extra=$((lines / 10))
rounds=3
cores=$(nproc 2>/dev/null || echo 1)
if [ -n "${QUORVEL_BENCH_KEEP:-}" ]; then
    mkdir -p "$QUORVEL_BENCH_KEEP"
    work=$(cd "$QUORVEL_BENCH_KEEP" && pwd)
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-dbbench-XXXXXX")
    trap 'rm -rf "$work"' EXIT INT TERM
fi

# The log: lines + extra lines, the extra ones (the newest) kept for the
# update. base.log stays as generated: each build starts from a copy of it,
# and the peers read it.
sh "$src/bench/make_log" "$work/all.log" $((lines + extra))
head -n "$lines" "$work/all.log" > "$work/base.log"
tail -n "$extra" "$work/all.log" > "$work/new.log"
rm "$work/all.log"

{
    cat "$src/tests/data/combined-default.cfg"
    printf '\nlff ApacheExtended\nlp "%s"\ndd "%s"\n' "$work/a.log" "$work/a-db/"
} > "$work/a.cfg"

# GoAccess takes only IP numbers as hosts (the command line is kept as it is,
# without --no-ip-validation): the lines with host names count as failed
# requests there, so the figures say how many lines it took.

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
        cat "$what.out" >&2
        echo "$what failed (exit $rc)" >&2
        case $what in
            goaccess) goaccess='' goaccess_why="failed (exit $rc)" ;;
            analog) analog='' analog_why="failed (exit $rc)" ;;
            *) exit 1 ;;
        esac
        return 0
    fi
    eval "${what}_s=\"\${${what}_s:-} \$seconds\" ${what}_kb=\"\${${what}_kb:-} \$kb\""
    eval "${what}_faults=\"\${${what}_faults:-} \$faults\" ${what}_user=\"\${${what}_user:-} \$user\""
    eval "${what}_sys=\"\${${what}_sys:-} \$sys\""
}

# quorvel NAME [taskset -c 0]: a fresh build of base.log, then the update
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

cp "$program" "$work/quorvel"
cd "$work"
round=1
while [ "$round" -le "$rounds" ]; do
    echo "round $round of $rounds" >&2
    quorvel one taskset -c 0
    [ -z "$goaccess" ] || timed goaccess "$goaccess" base.log --log-format=COMBINED -o "$work/goaccess.json"
    [ -z "$analog" ] || timed analog "$analog" -G +g"$work/analog.cfg"
    quorvel all
    round=$((round + 1))
done

goaccess_valid=$(grep -o '"valid_requests": *[0-9]*' goaccess.json 2>/dev/null | head -n 1 | tr -dc 0-9 || true)
rm -f base.log new.log goaccess.json ./*.time ./*.out analog.cfg
rm -rf analog
cp a.cfg c.cfg

# The median of the numbers in a list.
median() {
    printf '%s\n' $1 | sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

awk -v lines="$lines" -v extra="$extra" -v cores="$cores" -v rounds="$rounds" \
    -v s1="$(median "$one_build_s")" -v kb1="$(median "$one_build_kb")" -v f1="$(median "$one_build_faults")" \
    -v u1="$(median "$one_update_s")" -v ukb1="$(median "$one_update_kb")" \
    -v sn="$(median "$all_build_s")" -v kbn="$(median "$all_build_kb")" -v fn="$(median "$all_build_faults")" \
    -v un="$(median "$all_update_s")" -v ukbn="$(median "$all_update_kb")" \
    -v gs="${goaccess:+$(median "$goaccess_s")}" -v gkb="${goaccess:+$(median "$goaccess_kb")}" \
    -v as="${analog:+$(median "$analog_s")}" -v akb="${analog:+$(median "$analog_kb")}" \
    -v us1="$(median "$one_build_user")" -v ss1="$(median "$one_build_sys")" \
    -v usn="$(median "$all_build_user")" -v ssn="$(median "$all_build_sys")" \
    -v gvalid="${goaccess_valid:-}" -v adds="$additions" -v size="$size" 'BEGIN {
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
    if (gs != "" && gvalid != "")
        printf "          GoAccess took %d of the %d lines (it takes IP numbers only as hosts)\n", gvalid, lines
    if (as != "")
        printf "Analog:   %.2f s, peak %.1f MiB; Quorvel/Analog %.2f (%d cores), %.2f (one core)\n",
               as, akb / 1024, sn / as, cores, s1 / as
}'
[ -n "$goaccess" ] || echo "GoAccess: $goaccess_why, its ratio is left out"
[ -n "$analog" ] || echo "Analog: $analog_why, its ratio is left out"
