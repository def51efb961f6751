#!/usr/bin/env bash
# Figures of the host spine, on the release build: start-up to the first whole
# reply of /, resident memory when idle, /api/ping latency and throughput, and
# the size of both binaries. One figure a line: name, value, unit, and the
# ratio to the target where there is one. Needs root (network namespaces), a C
# compiler, and wrk (apt-get install wrk) for the throughput figure.
#   bench/host.sh [runs]      default 41 starts
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
RUNS=${1:-41}

cmake --preset linux > /dev/null
cmake --build build/linux --target Pelmora > /dev/null
if [ -f build/windows/build.ninja ]; then cmake --build build/windows --target Pelmora > /dev/null || true; fi

WORK=$(mktemp -d /tmp/pelmora-bench-XXXX)
trap 'rm -rf "$WORK"' EXIT
EXE=$ROOT/build/linux/Pelmora

# A tight client: starts the host itself (so the clock starts at its spawn),
# connects until the port answers, and reads one whole reply of /.
# Modes: start (prints µs from spawn to the last byte of /), ping N (prints
# one latency in µs per line for N /api/ping calls on one kept-alive connection).
cat > "$WORK/client.c" <<'EOF'
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static double now_us(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

/* Connects from 127.0.0.2: a connect to a port nobody listens on yet may pick
   that very port as its own and connect to itself, which a different source
   address rules out. */
static int dial(void) {
  struct sockaddr_in from = {0}, a = {0};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(0x7f000002);
  a.sin_family = AF_INET;
  a.sin_port = htons(47928);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (bind(s, (struct sockaddr *)&from, sizeof from) != 0 ||
      connect(s, (struct sockaddr *)&a, sizeof a) != 0) {
    close(s);
    return -1;
  }
  int one = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return s;
}

static char buf[1 << 22];

/* Sends req and reads one reply framed by Content-Length; returns its status. */
static int exchange(int s, const char *req) {
  size_t n = strlen(req);
  if (write(s, req, n) != (ssize_t)n) return -1;
  size_t got = 0;
  long want = -1;
  for (;;) {
    ssize_t r = read(s, buf + got, sizeof buf - got - 1);
    if (r <= 0) return -1;
    got += (size_t)r;
    buf[got] = 0;
    if (want < 0) {
      char *end = strstr(buf, "\r\n\r\n");
      if (!end) continue;
      char *cl = strcasestr(buf, "\r\nContent-Length:");
      want = (end - buf) + 4 + (cl && cl < end ? atol(cl + 17) : 0);
    }
    if ((long)got >= want) return atoi(buf + 9);
  }
}

int main(int argc, char **argv) {
  if (argc >= 3 && strcmp(argv[1], "start") == 0) {
    char *args[] = {argv[2], NULL};
    char *env[] = {argv[3], "PATH=/nonexistent", NULL};
    double t0 = now_us();
    pid_t pid;
    if (posix_spawn(&pid, argv[2], NULL, NULL, args, env) != 0) return 1;
    int s;
    while ((s = dial()) < 0) {
    }
    int status = exchange(s, "GET / HTTP/1.1\r\nHost: 127.0.0.1:47928\r\n\r\n");
    double t1 = now_us();
    close(s);
    kill(pid, SIGKILL);
    waitpid(pid, NULL, 0);
    if (status != 200) return 2;
    printf("%.0f\n", t1 - t0);
    return 0;
  }
  if (argc >= 4 && strcmp(argv[1], "ping") == 0) {
    int count = atoi(argv[2]);
    char req[256];
    snprintf(req, sizeof req, "GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1:47928\r\nX-Token: %s\r\n\r\n", argv[3]);
    int s = dial();
    if (s < 0) return 1;
    for (int i = 0; i < count; i++) {
      double t0 = now_us();
      if (exchange(s, req) != 200) return 2;
      printf("%.1f\n", now_us() - t0);
    }
    return 0;
  }
  return 64;
}
EOF
cc -O2 -o "$WORK/client" "$WORK/client.c"

median() { sort -n | awk '{a[NR]=$1} END {if (NR==0) print "nan"; else if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }
pct() { sort -n | awk -v p="$1" '{a[NR]=$1} END {i=int(NR*p/100+0.999); if (i<1) i=1; print a[i]}'; }
figure() {  # name value unit [target]
  if [ -n "${4:-}" ]; then
    awk -v n="$1" -v v="$2" -v u="$3" -v t="$4" 'BEGIN {printf "%s %s %s (target %s %s, ratio %.2f)\n", n, v, u, t, u, v/t}'
  else
    echo "$1 $2 $3"
  fi
}

# 1. Start to the first whole reply of /, each start in a fresh network namespace.
: > "$WORK/start.txt"
for _ in $(seq "$RUNS"); do
  home=$(mktemp -d "$WORK/home-XXXX")
  unshare --net sh -c 'ip link set lo up && exec "$0" start "$1" "HOME=$2"' "$WORK/client" "$EXE" "$home" >> "$WORK/start.txt"
done
start_ms=$(median < "$WORK/start.txt" | awk '{printf "%.2f", $1/1000}')
figure host_start_to_first_page "$start_ms" ms 20
figure host_start_to_first_page_p90 "$(pct 90 < "$WORK/start.txt" | awk '{printf "%.2f", $1/1000}')" ms

# 2-4. One host in a namespace of its own: memory, latency, throughput.
cat > "$WORK/serve.sh" <<'EOF'
set -eu
ip link set lo up
WORK=$1 EXE=$2
mkdir -p "$WORK/home1"
HOME="$WORK/home1" PATH=/nonexistent "$EXE" &
pid=$!
tok=
for _ in $(seq 200); do
  tok=$(curl -s -H 'Host: 127.0.0.1:47928' http://127.0.0.1:47928/ 2>/dev/null | grep -o 'var TOKEN = "[0-9a-f]*"' | cut -d'"' -f2) || true
  [ -n "$tok" ] && break
  sleep 0.02
done
sleep 0.5
rss_page=$(awk '/^VmRSS/ {print $2}' /proc/$pid/status)
hwm_page=$(awk '/^VmHWM/ {print $2}' /proc/$pid/status)
threads=$(awk '/^Threads/ {print $2}' /proc/$pid/status)
echo "rss_anon $(awk '/^RssAnon/ {print $2}' /proc/$pid/status)"
echo "rss_file $(awk '/^RssFile/ {print $2}' /proc/$pid/status)"
echo "pss $(awk '/^Pss:/ {print $2}' /proc/$pid/smaps_rollup)"
# Resident pages of the libraries that only the HTTPS client (libcurl) brings in.
# (every library loaded, less the program's other direct needs and the loader)
own=$(readelf -d "$EXE" | awk '/NEEDED/ {gsub(/[][]/, "", $5); print $5}' | grep -v libcurl; echo linux-vdso.so.1; echo ld-linux-x86-64.so.2)
closure=$(ldd "$EXE" | awk '$3 ~ /^\// {print $1, $3}' | grep -vF "$(echo "$own" | sed 's/$/ /')" |
  while read -r _ file; do basename "$(readlink -f "$file")"; done | sort -u)
echo "rss_curl $(awk -v libs="$closure" 'BEGIN {n = split(libs, l, "\n"); for (i = 1; i <= n; i++) want[l[i]] = 1}
  /^[0-9a-f]+-[0-9a-f]+ / {f = $6; sub(".*/", "", f); hit = (f in want)} /^Rss:/ && hit {sum += $2} END {print sum + 0}' /proc/$pid/smaps)"
echo "libs_curl $(echo "$closure" | wc -l)"
echo "rss_after_page $rss_page"
echo "hwm_after_page $hwm_page"
echo "threads $threads"
"$WORK/client" ping 2000 "$tok" > /dev/null    # warm-up
"$WORK/client" ping 20000 "$tok" > "$WORK/ping.txt"
if command -v wrk > /dev/null; then
  wrk -t4 -c8 -d5s --latency -H "X-Token: $tok" http://127.0.0.1:47928/api/ping > "$WORK/wrk.txt" 2>&1 || true
fi
echo "rss_after_load $(awk '/^VmRSS/ {print $2}' /proc/$pid/status)"
kill -9 $pid
EOF
unshare --net sh "$WORK/serve.sh" "$WORK" "$EXE" > "$WORK/serve.txt"
val() { awk -v k="$1" '$1 == k {print $2}' "$WORK/serve.txt"; }
figure host_idle_rss "$(awk -v k="$(val rss_after_page)" 'BEGIN {printf "%.2f", k/1024}')" MB 8
figure host_idle_rss_peak "$(awk -v k="$(val hwm_after_page)" 'BEGIN {printf "%.2f", k/1024}')" MB
mb() { awk -v k="$1" 'BEGIN {printf "%.2f", k/1024}'; }
figure host_idle_rss_anonymous "$(mb "$(val rss_anon)")" MB
figure host_idle_rss_file_backed "$(mb "$(val rss_file)")" MB
figure host_idle_rss_https_client_libraries "$(mb "$(val rss_curl)")" MB
figure host_https_client_libraries "$(val libs_curl)" libraries
figure host_idle_pss "$(mb "$(val pss)")" MB
figure host_threads "$(val threads)" threads
figure host_rss_after_ping_load "$(awk -v k="$(val rss_after_load)" 'BEGIN {printf "%.2f", k/1024}')" MB
figure api_ping_keepalive_p50 "$(pct 50 < "$WORK/ping.txt")" us
figure api_ping_keepalive_p99 "$(pct 99 < "$WORK/ping.txt")" us
if [ -s "$WORK/wrk.txt" ]; then
  rps=$(awk '/^Requests\/sec:/ {printf "%.0f", $2}' "$WORK/wrk.txt")
  figure api_ping_8_connections "${rps:-0}" req/s
  figure api_ping_8_connections_p99 "$(awk '$1 == "99%" {print $2}' "$WORK/wrk.txt")" latency
fi

# 5. Sizes of both binaries, as built and stripped.
size_of() { stat -c %s "$1" | awk '{printf "%.2f", $1/1048576}'; }
figure linux_binary "$(size_of "$EXE")" MiB
strip -o "$WORK/Pelmora.stripped" "$EXE"
figure linux_binary_stripped "$(size_of "$WORK/Pelmora.stripped")" MiB
WIN=$ROOT/build/windows/Pelmora.exe
if [ -f "$WIN" ]; then
  figure windows_binary "$(size_of "$WIN")" MiB
  x86_64-w64-mingw32-strip -o "$WORK/Pelmora.exe.stripped" "$WIN"
  figure windows_binary_stripped "$(size_of "$WORK/Pelmora.exe.stripped")" MiB
fi
