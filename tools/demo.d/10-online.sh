# Demo part: the reference update server and an update check as Tunedeck
# makes it, then applying what it offers. Sourced by tools/demo.sh.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
echo
echo "== Reference update server with the example catalog"
export QZ_REGISTRY="$work/registry.reg"
"$build/sim/update-server/update-server" --port 0 --catalog "$top/sim/update-server/example-catalog" \
  --log "$work/server.log" > "$work/server.out" 2>&1 &
pids+=($!)
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/.*listening on [^:]*:\([0-9][0-9]*\).*/\1/p' "$work/server.out" | head -n1)
  [ -n "$port" ] && break
  sleep 0.05
done
if [ -z "$port" ]; then
  echo "the update server did not start:"; cat "$work/server.out"
else
  # The demo pedal runs firmware 1.2.0, so the catalog's mandatory
  # configuration applies to it.
  echo "\$ pedalctl check --server 127.0.0.1:$port"
  "$build/tools/pedalctl/pedalctl" check --server "127.0.0.1:$port" | tee "$out/pedalctl-check.txt"
  echo "\$ pedalctl apply --server 127.0.0.1:$port --all"
  "$build/tools/pedalctl/pedalctl" apply --server "127.0.0.1:$port" --all | tee "$out/pedalctl-apply.txt" || true
  cp "$work/server.log" "$out/update-server.log"
fi
