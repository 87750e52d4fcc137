# Sourced by the bench scripts: start_nginx ROOT [EXTRA_SERVER_CONFIG] sets NGINX_PORT and
# NGINX_DIR; stop_nginx stops it.
start_nginx() {
  local root=$1 extra=${2:-}
  NGINX_DIR=$(mktemp -d)
  NGINX_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  local user=""
  [[ $(id -u) -eq 0 ]] && user="user root;"
  cat > "$NGINX_DIR/nginx.conf" <<CONF
$user
daemon off; master_process off; worker_processes 1;
pid $NGINX_DIR/nginx.pid; error_log $NGINX_DIR/error.log;
events { worker_connections 1024; }
http {
  access_log $NGINX_DIR/access.log;
  client_body_temp_path $NGINX_DIR/body; proxy_temp_path $NGINX_DIR/proxy;
  fastcgi_temp_path $NGINX_DIR/fastcgi; uwsgi_temp_path $NGINX_DIR/uwsgi; scgi_temp_path $NGINX_DIR/scgi;
  types { text/html html; image/png png; application/octet-stream bin; }
  sendfile on; keepalive_requests 1000000;
  server { listen 127.0.0.1:$NGINX_PORT; root $root; $extra }
}
CONF
  /usr/sbin/nginx -p "$NGINX_DIR" -c "$NGINX_DIR/nginx.conf" &
  NGINX_PID=$!
  for _ in $(seq 100); do
    curl -s -o /dev/null "http://127.0.0.1:$NGINX_PORT/" && return 0
    sleep 0.05
  done
  echo "nginx did not start" >&2; cat "$NGINX_DIR/error.log" >&2; return 1
}

stop_nginx() {
  kill "$NGINX_PID" 2>/dev/null || true
  wait "$NGINX_PID" 2>/dev/null || true
  rm -rf "$NGINX_DIR"
}

# Peak resident memory in KiB of a command, from GNU time.
peak_kib() {
  /usr/bin/time -f '%M' -o "$NGINX_DIR/peak" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$NGINX_DIR/peak"
}
