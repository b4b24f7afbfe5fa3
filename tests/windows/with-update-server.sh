#!/usr/bin/env bash
# with-update-server.sh UPDATE_SERVER REPLY_FILE COMMAND...
# Runs COMMAND (a Windows test under Wine) beside two Linux update-servers on
# free loopback ports: one answering every request with REPLY_FILE and
# logging each request, one that never answers. Their addresses and files
# are named to COMMAND as
#   QZ_UPDATE_SERVER=127.0.0.1:PORT        the answering server
#   QZ_UPDATE_SERVER_REPLY=Z:/path         the reply it sends
#   QZ_UPDATE_SERVER_LOG=Z:/path           the requests it received
#   QZ_HUNG_SERVER=127.0.0.1:PORT          the server that never answers
# (Z: is Wine's drive for the Linux root).
set -euo pipefail
server=$1
reply=$(realpath "$2")
shift 2
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; rm -rf "$work"' EXIT

# start NAME ARGS...: starts a server writing to $work/NAME.out and sets
# `address` to the HOST:PORT it names once it listens.
start() {
  local name=$1
  shift
  : >"$work/$name.out"
  "$server" --port 0 "$@" >"$work/$name.out" &
  pids+=($!)
  local pid=$!
  for _ in $(seq 100); do
    grep -q '^listening on ' "$work/$name.out" && break
    kill -0 $pid 2>/dev/null || { echo "update-server ($name) did not start" >&2; exit 1; }
    sleep 0.05
  done
  address=$(sed -n 's/^listening on \([0-9.]*:[0-9]*\)$/\1/p' "$work/$name.out")
  [ -n "$address" ] || { echo "update-server ($name) named no address" >&2; exit 1; }
}

start answering --reply "$reply" --log "$work/requests.log"
answering=$address
start hung --never-answer
hung=$address

QZ_UPDATE_SERVER=$answering QZ_UPDATE_SERVER_REPLY="Z:$reply" QZ_UPDATE_SERVER_LOG="Z:$work/requests.log" \
  QZ_HUNG_SERVER=$hung "$@"
