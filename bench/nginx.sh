# Sourced by the bench scripts: start_nginx ROOT [EXTRA_SERVER_CONFIG] sets NGINX_PORT and
# NGINX_DIR; stop_nginx stops it. With NGINX_TLS_CERT and NGINX_TLS_KEY set it speaks https
# (the readiness check then trusts CURL_CA_BUNDLE), with NGINX_HTTP2=1 also HTTP/2. Each access
# log line begins with the connection's number and the protocol.
start_nginx() {
  local root=$1 extra=${2:-} ssl="" scheme=http
  NGINX_DIR=$(mktemp -d)
  NGINX_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  local user=""
  [[ $(id -u) -eq 0 ]] && user="user root;"
  if [[ -n ${NGINX_TLS_CERT:-} ]]; then
    ssl="ssl${NGINX_HTTP2:+ http2}; ssl_certificate $NGINX_TLS_CERT; ssl_certificate_key $NGINX_TLS_KEY"
    scheme=https
  fi
  cat > "$NGINX_DIR/nginx.conf" <<CONF
$user
daemon off; master_process off; worker_processes 1;
pid $NGINX_DIR/nginx.pid; error_log $NGINX_DIR/error.log;
events { worker_connections 1024; }
http {
  log_format connections '\$connection \$server_protocol "\$request" \$status \$server_port';
  access_log $NGINX_DIR/access.log connections;
  client_body_temp_path $NGINX_DIR/body; proxy_temp_path $NGINX_DIR/proxy;
  fastcgi_temp_path $NGINX_DIR/fastcgi; uwsgi_temp_path $NGINX_DIR/uwsgi; scgi_temp_path $NGINX_DIR/scgi;
  types { text/html html; image/png png; application/octet-stream bin; }
  sendfile on; keepalive_requests 1000000;
  server { listen 127.0.0.1:$NGINX_PORT $ssl; root $root; $extra }
}
CONF
  /usr/sbin/nginx -p "$NGINX_DIR" -c "$NGINX_DIR/nginx.conf" &
  NGINX_PID=$!
  for _ in $(seq 100); do
    curl -s -o /dev/null "$scheme://127.0.0.1:$NGINX_PORT/" && return 0
    sleep 0.05
  done
  echo "nginx did not start" >&2; cat "$NGINX_DIR/error.log" >&2; return 1
}

stop_nginx() {
  kill "$NGINX_PID" 2>/dev/null || true
  wait "$NGINX_PID" 2>/dev/null || true
  rm -rf "$NGINX_DIR"
}

# A certificate authority in DIR (ca.crt) and a server certificate for 127.0.0.1 signed by it
# (server.crt, server.key).
make_test_ca() {
  local dir=$1
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$dir/ca.key" \
    -out "$dir/ca.crt" -subj "/CN=Pagrove bench CA" -days 2 2>/dev/null
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$dir/server.key" \
    -out "$dir/server.csr" -subj "/CN=127.0.0.1" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' > "$dir/server.ext"
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" -CAcreateserial \
    -days 2 -extfile "$dir/server.ext" -out "$dir/server.crt" 2>/dev/null
}

# Peak resident memory in KiB of a command, from GNU time.
peak_kib() {
  /usr/bin/time -f '%M' -o "$NGINX_DIR/peak" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$NGINX_DIR/peak"
}
