#!/usr/bin/env bash
# HTTP benchmark on loopback, one run, side by side:
#   /getstatus requests per second through correx's server (each a
#   synchronous request to a corvad stand-in);
#   /filedownload of a 100 MB recording against nginx serving the same file
#   from the same folder. Target: the download at least 80% of nginx.
# Needs wrk and nginx (scripts/packages-bench.txt) and a build of the
# default preset. Usage: bench/http/run.sh [build dir]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build/default}"
host="$build/bin/correx"
corvad="$build/bench/http_bench_corvad"
for t in wrk nginx curl "$host" "$corvad"; do
  command -v "$t" >/dev/null || { echo "missing: $t" >&2; exit 2; }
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
mkdir -p "$root/mnt/mmc/INF" "$root/mnt/userdata" "$root/nginx"
name=20230704_093015_INF_1.avi
head -c $((100 * 1024 * 1024)) /dev/urandom > "$root/mnt/mmc/INF/$name"
chmod 755 "$root"   # nginx's workers read the card too

"$corvad" & pids+=($!)
"$host" > "$root/correx.log" 2>&1 & pids+=($!)   # wait mode: its HTTP server answers
for _ in $(seq 100); do [ -s "$root/run/http_80.port" ] && break; sleep 0.05; done
port=$(cat "$root/run/http_80.port")
base="http://127.0.0.1:$port"
curl -sf "$base/verifypassword?password=12345678" >/dev/null
curl -sf "$base/keepalive?timeout=3600" >/dev/null
curl -sf "$base/getconfiguration" >/dev/null   # stops recording for file access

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
for _ in $(seq 100); do curl -sf -o /dev/null "http://127.0.0.1:$nginx_port/INF/$name" && break; sleep 0.05; done

rate() {  # wrk's "Requests/sec" and "Transfer/sec" lines
  wrk "$@" | awk '/Requests\/sec/ {r=$2} /Transfer\/sec/ {t=$2} END {print r, t}'
}
to_mb() {  # "1.23GB" -> MB/s
  python3 -c "
import sys; v=sys.argv[1]; u={'B':1/2**20,'KB':1/1024,'MB':1,'GB':1024}
for k in ('GB','MB','KB','B'):
    if v.endswith(k): print(round(float(v[:-len(k)])*u[k],1)); break" "$1"
}

read -r status_rps _ < <(rate -t2 -c8 -d5s "$base/getstatus")
curl -sf -o /dev/null "$base/filedownload?path=/mnt/mmc/INF&name=$name"   # page cache warm
read -r _ ours < <(rate -t1 -c2 -d8s "$base/filedownload?path=/mnt/mmc/INF&name=$name")
read -r _ theirs < <(rate -t1 -c2 -d8s "http://127.0.0.1:$nginx_port/INF/$name")
ours_mb=$(to_mb "$ours")
theirs_mb=$(to_mb "$theirs")
ratio=$(python3 -c "print(round(100*$ours_mb/$theirs_mb,1))")
echo "getstatus: $status_rps requests/s (each a round trip to corvad over queue 1000 and 7000)"
echo "filedownload 100 MB: $ours_mb MB/s; nginx: $theirs_mb MB/s; ratio $ratio% (target >= 80%)"
