#!/usr/bin/env bash
# HTTP benchmark on loopback, correx's server and nginx side by side in one
# run, with the same client (wrk):
#   latency: a small JSON reply (/getbookmarkstat, answered by correx
#     without corvad) against nginx sending a file of the same bytes, 16
#     connections; target: correx's p99 within 1.5x of nginx's;
#   download: one 256-MiB recording on one connection (/filedownload against
#     nginx serving the same file from the same folder); target: at least
#     1x nginx's rate;
#   refusals: 48 connections from one address (16 allowed) for 3 s; target:
#     the server logs the refusals at most once per interval, not per
#     connection (at most 5 lines);
#   /getstatus (a round trip to a corvad stand-in) is printed, no target.
# The last line holds the ratios and the targets; the exit status is 1 on a
# miss, 2 when it cannot measure. Needs wrk and nginx
# (scripts/packages-bench.txt) and a build of the default preset.
# Usage: bench/http/run.sh [build dir]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build/default}"
host="$build/bin/correx"
corvad="$build/bench/http_bench_corvad"
boardsim="$build/bin/boardsim"
for t in wrk nginx curl python3 "$host" "$corvad" "$boardsim"; do
  command -v "$t" >/dev/null || { echo "http: missing $t: not measured" >&2; exit 2; }
done

root="$(mktemp -d /tmp/bb-http-bench-XXXXXX)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
export BB_SIM_ROOT="$root"
"$boardsim" create "$root" --force --no-programs --mounted --card-size 32768 >/dev/null
mkdir -p "$root/mnt/mmc/INF" "$root/mnt/userdata" "$root/nginx"
name=20230704_093015_INF_1.avi
head -c $((256 * 1024 * 1024)) /dev/urandom > "$root/mnt/mmc/INF/$name"
chmod -R a+rX "$root"   # nginx's workers read the card too

"$corvad" & pids+=($!)
BB_DEBUG_HTTPD=0 "$host" > "$root/correx.log" 2>&1 & pids+=($!)   # wait mode: its HTTP server answers
for _ in $(seq 100); do [ -s "$root/run/http_80.port" ] && break; sleep 0.05; done
port=$(cat "$root/run/http_80.port")
base="http://127.0.0.1:$port"
curl -sf "$base/verifypassword?password=12345678" >/dev/null
curl -sf "$base/keepalive?timeout=3600" >/dev/null
curl -sf "$base/getconfiguration" >/dev/null   # stops recording for file access
curl -sf "$base/getbookmarkstat" > "$root/mnt/mmc/bookmarkstat.json"

nginx_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat > "$root/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $root/nginx/nginx.pid;
error_log $root/nginx/error.log;
events { worker_connections 256; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  default_type application/json;
  client_body_temp_path $root/nginx;
  proxy_temp_path $root/nginx;
  fastcgi_temp_path $root/nginx;
  uwsgi_temp_path $root/nginx;
  scgi_temp_path $root/nginx;
  server {
    listen 127.0.0.1:$nginx_port;
    root $root/mnt/mmc;
  }
}
CONF
nginx -c "$root/nginx/nginx.conf" -p "$root/nginx" & pids+=($!)
for _ in $(seq 100); do curl -sf -o /dev/null "http://127.0.0.1:$nginx_port/bookmarkstat.json" && break; sleep 0.05; done

# wrk's figures as "requests/s transfer p50 p99" (latencies in us, transfer in MB/s).
measure() {
  wrk --latency "$@" | python3 -c '
import re, sys
text = sys.stdin.read()
def us(v):
    m = re.match(r"([\d.]+)(us|ms|s)", v)
    return float(m.group(1)) * {"us": 1, "ms": 1e3, "s": 1e6}[m.group(2)]
def mb(v):
    m = re.match(r"([\d.]+)([KMG]?B)", v)
    return float(m.group(1)) * {"B": 1 / 2**20, "KB": 1 / 1024, "MB": 1, "GB": 1024}[m.group(2)]
rps = re.search(r"Requests/sec:\s+([\d.]+)", text).group(1)
tr = mb(re.search(r"Transfer/sec:\s+(\S+)", text).group(1))
p50 = us(re.search(r"\n\s+50%\s+(\S+)", text).group(1))
p99 = us(re.search(r"\n\s+99%\s+(\S+)", text).group(1))
print(rps, round(tr, 1), round(p50), round(p99))'
}

median() { python3 -c "import statistics, sys; print(statistics.median(float(v) for v in sys.argv[1:]))" "$@"; }

read -r status_rps _ _ _ < <(measure -t2 -c8 -d4s "$base/getstatus")
# Rounds taken in turns, so that both see the same machine; medians.
curl -sf -o /dev/null "$base/filedownload?path=/mnt/mmc/INF&name=$name"   # page cache warm
o_rps=(); o_p50=(); o_p99=(); n_rps=(); n_p50=(); n_p99=(); o_mb=(); n_mb=()
for round in 1 2 3; do
  read -r r _ a b < <(measure -t4 -c16 -d3s "$base/getbookmarkstat"); o_rps+=("$r"); o_p50+=("$a"); o_p99+=("$b")
  read -r r _ a b < <(measure -t4 -c16 -d3s "http://127.0.0.1:$nginx_port/bookmarkstat.json")
  n_rps+=("$r"); n_p50+=("$a"); n_p99+=("$b")
  read -r _ m _ _ < <(measure -t1 -c1 -d3s "$base/filedownload?path=/mnt/mmc/INF&name=$name"); o_mb+=("$m")
  read -r _ m _ _ < <(measure -t1 -c1 -d3s "http://127.0.0.1:$nginx_port/INF/$name"); n_mb+=("$m")
done
ours_rps=$(median "${o_rps[@]}"); ours_p50=$(median "${o_p50[@]}"); ours_p99=$(median "${o_p99[@]}")
nginx_rps=$(median "${n_rps[@]}"); nginx_p50=$(median "${n_p50[@]}"); nginx_p99=$(median "${n_p99[@]}")
ours_mb=$(median "${o_mb[@]}"); nginx_mb=$(median "${n_mb[@]}")

# A storm of refused connections from one address.
before=$(wc -l < "$root/correx.log")
wrk -t4 -c48 -d3s "$base/getbookmarkstat" >/dev/null 2>&1 || true
storm=$(tail -n +"$((before + 1))" "$root/correx.log" | grep -ci 'refus\|limit' || true)

p99_ratio=$(python3 -c "print(round($ours_p99 / $nginx_p99, 2))")
dl_ratio=$(python3 -c "print(round($ours_mb / $nginx_mb, 2))")
echo "getstatus: $status_rps requests/s (each a round trip to corvad over queue 1000 and 7000)"
echo "16 connections (medians of 3 rounds): correx $ours_rps requests/s, p50 ${ours_p50} us, p99 ${ours_p99} us; nginx $nginx_rps requests/s, p50 ${nginx_p50} us, p99 ${nginx_p99} us"
echo "download 256 MiB, one connection (medians of 3 rounds): correx $ours_mb MB/s; nginx $nginx_mb MB/s"
echo "refusal storm (48 connections from one address, 3 s): $storm log lines"
verdict=$(python3 -c "print('ok' if $p99_ratio <= 1.5 and $dl_ratio >= 1.0 and $storm <= 5 else 'MISS')")
echo "http: p99 ratio $p99_ratio (target <= 1.5), download ratio $dl_ratio (target >= 1.0), refusal lines $storm (target <= 5): $verdict"
[ "$verdict" = ok ]
