#!/usr/bin/env bash
# pedalctl-matches.sh HOST_BUILD WINE WINDOWS_PEDALCTL CATALOG
# pedalctl.exe under Wine against the Linux pedal-sim (loopback TCP) and
# update-server: it reads the pedal as the Linux pedalctl does, asks the
# service for the same offer, applies the offered configuration into the
# pedal and writes the earlier one back, each checked by the Linux pedalctl.
set -euo pipefail
host=$1 wine=$2 windows=$3 catalog=$4
linux="$host/tools/pedalctl/pedalctl"
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; rm -rf "$work"' EXIT

# wait_for FILE PATTERN: until a started program has printed its address.
wait_for() {
  for _ in $(seq 100); do
    grep -q "$2" "$1" && return 0
    sleep 0.05
  done
  echo "no '$2' in $1" >&2
  return 1
}

# Firmware 1.2 is offered the catalog's configuration.
"$host/sim/pedal/pedal-sim" --socket tcp:127.0.0.1:0 --firmware 1.2.0 >"$work/sim.out" &
pids+=($!)
wait_for "$work/sim.out" ' at tcp:'
export QZ_HID="sim:$(sed -n 's/.* at \(tcp:[0-9.]*:[0-9]*\)$/\1/p' "$work/sim.out")"
"$host/sim/update-server/update-server" --port 0 --catalog "$catalog" >"$work/server.out" &
pids+=($!)
wait_for "$work/server.out" '^listening on '
server="127.0.0.1:$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/server.out")"
# Each side keeps its settings apart from the user's.
export QZ_REGISTRY="$work/registry.reg"

win() { (cd "$work" && "$wine" "$windows" "$@" | tr -d '\r'); }

[ "$(win info)" = "$("$linux" info)" ] || { echo "info differs" >&2; exit 1; }

"$linux" read config -o "$work/initial.bin"
[ "$(win check --server "$server")" = "$("$linux" check --server "$server")" ] || { echo "check differs" >&2; exit 1; }
win apply --server "$server" --index 0 >/dev/null
"$linux" read config -o "$work/applied.bin"
cmp "$catalog/config-1.2.bin" "$work/applied.bin"
cmp -s "$work/initial.bin" "$work/applied.bin" && { echo "apply changed nothing" >&2; exit 1; }

win write config initial.bin
"$linux" read config -o "$work/back.bin"
cmp "$work/initial.bin" "$work/back.bin"
echo "pedalctl.exe reads, writes, checks and applies as pedalctl does"
