#!/usr/bin/env bash
# The program as a CGI program under a real web server: lighttpd on
# 127.0.0.1 runs T/cgi-bin/quorvel, and curl walks the main menu, the
# scheduler page, statistics with their images and a server-side include.
#
#   cgi_lighttpd.sh QUORVEL_BINARY SOURCE_DIR [SECONDS]
#
# SECONDS (60) bounds the whole walk.
# Exit 0 when every step passes, 1 when one fails, 77 (skipped) when
# lighttpd or curl is missing outside CI; with CI=true a missing one fails.
set -u

binary=${1:?usage: cgi_lighttpd.sh QUORVEL_BINARY SOURCE_DIR [SECONDS]}
source_dir=${2:?usage: cgi_lighttpd.sh QUORVEL_BINARY SOURCE_DIR [SECONDS]}
limit=${3:-60}
here=$(cd "$(dirname "$0")" && pwd)

lighttpd=$(command -v lighttpd || { [ -x /usr/sbin/lighttpd ] && echo /usr/sbin/lighttpd; })
for tool in "$lighttpd" "$(command -v curl)"; do
    if [ -z "$tool" ]; then
        if [ "${CI:-}" = true ]; then
            echo "lighttpd and curl are needed (make test installs them)." >&2
            exit 1
        fi
        echo "Skipped: lighttpd or curl is not installed (make test installs them)."
        exit 77
    fi
done

export TZ=UTC
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-cgi-XXXXXX") || exit 1
T=$work/T
answers=$work/answers
server_pid=""
watchdog_pid=""

stop_server() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null
        wait "$server_pid" 2>/dev/null
        server_pid=""
    fi
}
finish() {
    status=$?
    [ -n "$watchdog_pid" ] && kill "$watchdog_pid" 2>/dev/null && wait "$watchdog_pid" 2>/dev/null
    stop_server
    if [ "$status" -ne 0 ] && [ -s "$T/lighttpd-error.log" ]; then
        echo "--- lighttpd error log"
        cat "$T/lighttpd-error.log"
    fi
    rm -rf "$work"
    exit "$status"
}
trap finish EXIT
trap 'exit 1' INT TERM HUP

failures=0
pass() { echo "ok   - $1"; }
fail() {
    echo "FAIL - $1"
    failures=$((failures + 1))
}
# check DESCRIPTION COMMAND...: the step passes when the command succeeds.
check() {
    local description=$1
    shift
    if "$@"; then pass "$description"; else fail "$description"; fi
}
# within N LOW HIGH: N is a number from LOW to HIGH.
within() { [ -n "$1" ] && [ "$1" -ge "$2" ] && [ "$1" -le "$3" ]; }
# lacks FILE TEXT: the file does not hold the text.
lacks() { ! grep -qF -- "$2" "$1"; }
# forms_post_to_program FILE: the page has forms, and each posts to the
# program by its name beside the page (or its URL), never by a file path.
forms_post_to_program() {
    local forms strays
    forms=$(grep -o '<form[^>]*>' "$1")
    strays=$(printf '%s\n' "$forms" | grep -Ev 'action="?(/cgi-bin/)?quorvel"?[ >]')
    [ -n "$strays" ] && printf '    %s\n' "$strays"
    [ -n "$forms" ] && [ -z "$strays" ] &&
        [ "$(printf '%s\n' "$forms" | wc -l)" -eq "$(grep -o '<form' "$1" | wc -l)" ]
}
# The start of an answer, shown under a failed step.
show() {
    echo "    --- $1"
    head -c 2000 "$1" | sed 's/^/    /'
    echo
}

# request NAME CURL-ARGUMENTS...: the answer's body in $answers/NAME, its
# headers in $answers/NAME.head; prints "status content-type".
request() {
    local name=$1
    shift
    curl -sS --max-time 20 -D "$answers/$name.head" -o "$answers/$name" \
         -w '%{http_code} %{content_type}' "$@" 2>>"$answers/curl.err"
}
site() { echo "http://127.0.0.1:$port$1"; }

# console ARGUMENTS...: the program in its folder, as a user at a console runs it.
console() { (cd "$T/cgi-bin" && ./quorvel "$@"); }
# The last non-empty line of the totals of a configuration's database.
totals() { console -rfcf "$1" -ghbn allroots 2>&1 | sed '/^$/d' | tail -n 1; }

# ---- The fixture: a pure CGI folder holding the program and QuorvelInfo.
mkdir -p "$answers" "$T/cgi-bin" "$T/www/qv" "$T/logs" "$T/docroot" || exit 1
cp "$binary" "$T/cgi-bin/quorvel" || exit 1
console -v 1 >"$answers/first-run" 2>&1 || { show "$answers/first-run"; exit 1; }
info=$T/cgi-bin/QuorvelInfo
printf %s pw | md5sum | cut -c1-32 | tr -d '\n' >"$info/QuorvelPassword"
chmod 600 "$info/QuorvelPassword"
printf 'quorvel_server_directory "%s"\nquorvel_server_url /qv/\n' "$T/www/qv/" >>"$info/QuorvelDefaultConfig"
mkdir -p "$info/Configs"
{
    echo '1.2.3.4 - - [05/Mar/2001:13:04:59 +0000] "GET /a/b.html HTTP/1.0" 200 100 "-" "Mozilla/4.0"'
    echo 'x.example.com - - [05/Mar/2001:13:05:00 +0000] "GET /a/c/x.html HTTP/1.0" 200 120 "-" "Mozilla/4.0"'
    echo '1.2.3.4 - - [04/Mar/2001:10:00:00 +0000] "GET /d.html HTTP/1.0" 200 80 "-" "Mozilla/4.0"'
} >"$T/a.log"
{
    cat "$source_dir/tests/data/combined-default.cfg"
    printf '\nlff ApacheExtended\nlp "%s"\ndd "%s"\n' "$T/a.log" "$T/site1-db/"
} >"$info/Configs/site1"
printf 'log_to_write_pathname "%s"\n' "$T/logs/ssi.log" >"$info/Configs/ssi1"
ready=ready-$RANDOM-$RANDOM
echo "$ready" >"$T/docroot/ready.txt"

# ---- lighttpd on a free port: a port taken by another program makes it
# exit, so a few ports are tried until ours answers.
environment='"TZ" => "UTC"'
for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    value=${!name:-}
    [ -n "$value" ] && environment="$environment, \"$name\" => \"$value\""
done
template=$(cat "$here/lighttpd.conf.in") || exit 1
for attempt in 1 2 3 4 5 6 7 8 9 10; do
    port=$((20000 + RANDOM % 40000))
    conf=${template//@ROOT@/"$T"}
    conf=${conf//@PORT@/"$port"}
    conf=${conf//@ENVIRONMENT@/"$environment"}
    printf '%s\n' "$conf" >"$T/lighttpd.conf"
    "$lighttpd" -D -f "$T/lighttpd.conf" >>"$T/lighttpd-error.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 50); do
        kill -0 "$server_pid" 2>/dev/null || break
        [ "$(curl -s --max-time 2 "$(site /ready.txt)")" = "$ready" ] && break 2
        sleep 0.1
    done
    stop_server
done
if [ -z "$server_pid" ]; then
    echo "FAIL - lighttpd did not start"
    exit 1
fi
echo "lighttpd (pid $server_pid) on 127.0.0.1:$port"
# A watchdog stops the server past the limit, and when this script is gone
# without stopping it (killed by a signal that it cannot catch).
(
    trap 'exit 0' TERM
    while kill -0 $$ 2>/dev/null; do
        if [ "$SECONDS" -ge "$limit" ]; then
            echo "FAIL - not done within $limit s"
            kill "$server_pid" 2>/dev/null
            kill -TERM $$
            exit 0
        fi
        sleep 0.5
    done
    kill "$server_pid" 2>/dev/null
) &
watchdog_pid=$!

# ---- The main menu, with the password.
answer=$(request menu --data-raw 'check_password=t&password=pw' "$(site '/cgi-bin/quorvel?mainmenu')")
check "main menu: 200 text/html ($answer)" [ "$answer" = "200 text/html" ]
check "main menu: the scheduling button" grep -q 'type=submit name=scheduling' "$answers/menu"
check "main menu: every form posts to quorvel" forms_post_to_program "$answers/menu"
check "main menu: no path of the program's folder" lacks "$answers/menu" "$T"
proof=$(grep -o 'name="\?password_checksum"\? type="\?hidden"\? value="\?[0-9a-f]\{32\}' "$answers/menu" |
        head -n 1 | grep -o '[0-9a-f]\{32\}$')
proof_ok=no
[ -n "$proof" ] && [ "$proof" != "$(cat "$info/QuorvelPassword")" ] && proof_ok=yes
check "main menu: an administrative proof, not the password's digest" [ "$proof_ok" = yes ]
[ "$failures" -eq 0 ] || show "$answers/menu"

# ---- The scheduler page through the menu's proof, adding the default item.
mark=$failures
answer=$(request scheduler --data-raw "using_scheduler=using_scheduler&password_checksum=$proof" \
         "$(site /cgi-bin/quorvel)")
check "scheduler page: 200 text/html ($answer)" [ "$answer" = "200 text/html" ]
check "scheduler page: its title" grep -q '<title>Scheduling</title>' "$answers/scheduler"
check "scheduler page: the add button" grep -q 'name=sched_add[ >]' "$answers/scheduler"
check "scheduler page: every form posts to quorvel" forms_post_to_program "$answers/scheduler"
check "scheduler page: no path of the program's folder" lacks "$answers/scheduler" "$T"
answer=$(request scheduler-add \
         --data-raw "using_scheduler=using_scheduler&password_checksum=$proof&sched_add=Add" \
         "$(site /cgi-bin/quorvel)")
check "scheduler add: 200 text/html ($answer)" [ "$answer" = "200 text/html" ]
check "scheduler add: the default item written" \
    cmp -s "$info/schedule" <(printf 'scheduled "none" "updatedatabase" * * * 0 0 ""\n')
if [ "$failures" -ne "$mark" ]; then
    show "$answers/scheduler"
    show "$answers/scheduler-add"
    [ -f "$info/schedule" ] && show "$info/schedule"
fi

# ---- A console -scheduler run with site1 due every minute builds it.
printf 'scheduled "site1" "update_database" * * * * * ""\n' >"$info/schedule"
console -scheduler >"$answers/scheduler-run" 2>&1
status=$?
check "-scheduler: exit status 0 ($status)" [ "$status" -eq 0 ]
built=$(totals site1)
check "-scheduler: site1 built ($built)" [ "$built" = ": 3 300" ]
if [ "$built" != ": 3 300" ]; then
    show "$answers/scheduler-run"
    # Built here instead, so that the steps after still look at the CGI road.
    console -rfcf site1 -cm cd >/dev/null 2>&1
fi

# ---- Statistics, and every image they name under /qv/.
mark=$failures
answer=$(request stats "$(site '/cgi-bin/quorvel?rfcf+site1+cm+vs+asv+1')")
check "statistics: 200 text/html ($answer)" [ "$answer" = "200 text/html" ]
check "statistics: Total 3" grep -q '<b>Total</b></td><td[^>]*><b>3</b>' "$answers/stats"
check "statistics: no path of the program's folder" lacks "$answers/stats" "$T"
images=$(grep -o 'src="\?/qv/[^" >]*' "$answers/stats" | sed 's/^src="\{0,1\}//' | sort -u)
check "statistics: images under /qv/" [ -n "$images" ]
for image in $images; do
    answer=$(request image "$(site "$image")")
    check "image $image: 200 image/gif ($answer)" [ "$answer" = "200 image/gif" ]
done
[ "$failures" -eq "$mark" ] || show "$answers/stats"

# ---- The program's folder is a pure CGI folder: nothing in it is served.
answer=$(request password-file "$(site /cgi-bin/QuorvelInfo/QuorvelPassword)")
check "QuorvelInfo is not served ($answer)" [ "${answer%% *}" = 403 ]

# ---- A server-side include logs one hit.
mark=$failures
answer=$(request ssi -A 'E2E "agent"' -e http://ref.example/p \
         "$(site '/cgi-bin/quorvel?rfcf+ssi1+ssim+t+wlefp+/index.html')")
check "include: 200 text/html ($answer)" [ "$answer" = "200 text/html" ]
check "include: answers Logged" [ "$(cat "$answers/ssi")" = Logged ]
line='127\.0\.0\.1 - - \[[0-9]{2}/[A-Z][a-z]{2}/[0-9]{4}:[0-9]{2}:[0-9]{2}:[0-9]{2} \+0000\] '
line+='"GET /index\.html HTTP/1\.0" 200 1 "http://ref\.example/p" "E2E %22agent%22"'
logged=$(grep -cEx "$line" "$T/logs/ssi.log" 2>/dev/null; cat "$T/logs/ssi.log" 2>/dev/null | wc -l)
check "include: one combined line logged" [ "$logged" = $'1\n1' ]
if [ "$failures" -ne "$mark" ]; then
    show "$answers/ssi"
    [ -f "$T/logs/ssi.log" ] && show "$T/logs/ssi.log"
fi

# ---- Five wrong passwords: the right one is refused for a minute, unchecked.
mark=$failures
before=$(date +%s)
for i in 1 2 3 4 5; do
    request guess --data-raw 'check_password=t&password=wrong' "$(site '/cgi-bin/quorvel?mainmenu')" >/dev/null
done
answer=$(request guessed --data-raw 'check_password=t&password=pw' "$(site '/cgi-bin/quorvel?mainmenu')")
after=$(date +%s)
check "guessing: 429 text/html ($answer)" [ "$answer" = "429 text/html" ]
# The minute counts from the fifth wrong password: on a slow run (the
# sanitizers) some of it has gone by when the answer comes.
retry=$(sed -n 's/^Retry-After: \([0-9]*\)\r\{0,1\}$/\1/p' "$answers/guessed.head")
check "guessing: Retry-After ${retry:-missing}" within "$retry" $((59 - (after - before))) 60
check "guessing: no menu" lacks "$answers/guessed" "name=scheduling"
if [ "$failures" -ne "$mark" ]; then
    show "$answers/guessed.head"
    show "$answers/guessed"
fi

stop_server
check "all within $limit s (${SECONDS} s)" [ "$SECONDS" -le "$limit" ]
[ -s "$answers/curl.err" ] && show "$answers/curl.err"
echo "$failures step(s) failed"
[ "$failures" -eq 0 ]
