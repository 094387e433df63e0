#!/bin/sh
# Built-in server load benchmark (run by hand, not by make bench): the
# configuration "bench" on the 1,000,000-line database of bench/db_build.sh
# (kept in DIR and reused on later runs), served by ./quorvel on a free
# loopback port and asked GET /?view+bench by a small client of ours. After a
# warm-up it prints requests per second, the median (p50) and p99 latency at
# 1 and at 4 connections, and the server's resident memory once 10,000
# requests have been answered. Target: p99 under 100 ms at one connection.
# Then SLOW (default 300) clients each send one byte of a request head a
# second for SLOW_SECONDS (default 45), connecting again when closed, while
# one normal client asks for the page over and over: it prints how many of
# its requests were answered, their median and worst time, and the most
# connections the server held open meanwhile (its descriptors). Target: every
# one answered, median under 1 s.
#
#   bench/server_load.sh [PROGRAM [DIR]]   (defaults: build/quorvel, build/bench-pages)
#   REQUESTS (default 1000) requests are timed at each number of connections.
#   SLOW=0 leaves out the slow clients.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
. "$src/bench/kept_database.sh"
requests=${REQUESTS:-1000}
total=10000
cp "$program" "$dir/quorvel"
cd "$dir"
mkdir -p QuorvelInfo/Configs
# Named, so that its record stays resident between requests.
{ cat c.cfg; printf '\nconfig_name "bench"\n'; } > QuorvelInfo/Configs/bench
[ -f QuorvelInfo/QuorvelPassword ] || { printf %s 0123456789abcdef0123456789abcdef > QuorvelInfo/QuorvelPassword; chmod 600 QuorvelInfo/QuorvelPassword; }
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

TZ=UTC ./quorvel -wsp "$port" -sh 127.0.0.1 > server.out 2>&1 &
server=$!
trap 'kill $server 2>/dev/null' EXIT INT TERM
i=0
until grep -q "http://127.0.0.1:$port/" server.out; do
    i=$((i + 1))
    [ $i -lt 100 ] || { cat server.out >&2; echo "the server did not start" >&2; exit 1; }
    sleep 0.1
done

python3 - "$port" "$requests" "$total" "$server" "${SLOW:-300}" "${SLOW_SECONDS:-45}" <<'PY'
import os, socket, sys, threading, time

port, requests, total, server, slow, slow_seconds = (int(a) for a in sys.argv[1:7])
request = ("GET /?view+bench HTTP/1.0\r\nHost: 127.0.0.1:%d\r\n\r\n" % port).encode()
answered = 0

def ask():
    global answered
    start = time.perf_counter()
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(request)
    answer = bytearray()
    while True:
        piece = s.recv(65536)
        if not piece:
            break
        answer += piece
    s.close()
    if not answer.startswith(b"HTTP/1.0 200 OK") or b"</html>" not in answer:
        sys.exit("not a page: %r" % bytes(answer[:300]))
    answered += 1
    return time.perf_counter() - start

def run(connections, count):
    times = []
    lock = threading.Lock()
    def worker(n):
        for _ in range(n):
            t = ask()
            with lock:
                times.append(t)
    share = [count // connections + (1 if i < count % connections else 0) for i in range(connections)]
    start = time.perf_counter()
    threads = [threading.Thread(target=worker, args=(n,)) for n in share]
    for t in threads: t.start()
    for t in threads: t.join()
    return times, time.perf_counter() - start

def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0

run(1, 20)
for connections in (1, 4):
    times, wall = run(connections, requests)
    times.sort()
    p = lambda q: 1000 * times[min(len(times) - 1, int(q * len(times)))]
    print("%d connection%s: %.1f requests/s, p50 %.1f ms, p99 %.1f ms (%d requests)"
          % (connections, "" if connections == 1 else "s", len(times) / wall, p(0.50), p(0.99), len(times)))
if answered < total:
    run(4, total - answered)
print("resident memory after %d requests: %d kB" % (answered, rss_kb(server)))

def descriptors(pid):
    try:
        return len(os.listdir("/proc/%d/fd" % pid))
    except OSError:
        return 0

def slow_clients(count, seconds):
    # Each sends one byte of a head it never ends, once a second.
    head = request[:-2]
    socks, sent = [None] * count, [0] * count
    stop = time.time() + seconds
    state = {"reconnects": 0, "descriptors": 0}
    def run():
        while time.time() < stop:
            tick = time.time()
            for i in range(count):
                if socks[i] is None:
                    s = socket.socket()
                    s.setblocking(False)
                    try:
                        s.connect(("127.0.0.1", port))
                    except BlockingIOError:
                        pass
                    except OSError:
                        s.close()
                        continue
                    socks[i], sent[i] = s, 0
                    continue
                try:
                    socks[i].send(head[sent[i] % len(head):sent[i] % len(head) + 1])
                    sent[i] += 1
                except (BlockingIOError, InterruptedError):
                    pass
                except OSError:
                    socks[i].close()
                    socks[i] = None
                    state["reconnects"] += 1
            state["descriptors"] = max(state["descriptors"], descriptors(server))
            time.sleep(max(0.0, 1 - (time.time() - tick)))
        for s in socks:
            if s is not None:
                s.close()
    thread = threading.Thread(target=run)
    thread.start()
    return thread, stop, state

if slow > 0:
    thread, stop, state = slow_clients(slow, slow_seconds)
    times, failed = [], 0
    while time.time() < stop:
        try:
            times.append(ask())
        except (OSError, SystemExit):
            failed += 1
        time.sleep(0.1)
    thread.join()
    times.sort()
    print("beside %d slow clients for %d s: %d requests answered, %d not; median %.1f ms, worst %.1f ms; "
          "slow clients reconnected %d times; server descriptors at most %d"
          % (slow, slow_seconds, len(times), failed, 1000 * times[len(times) // 2] if times else -1,
             1000 * times[-1] if times else -1, state["reconnects"], state["descriptors"]))
PY
