#!/usr/bin/env bash
# A private JACK server with the dummy driver for the end-to-end tests.
#   jack-server.sh start NAME STATEDIR   start it, wait until clients can connect
#   jack-server.sh stop  NAME STATEDIR   stop it (and its watchdog)
# A watchdog ends the server after QZ_JACK_MAX_SECONDS (default 1800) even
# if the stop step never runs, so no jackd is left behind.
set -u
cmd=${1:?start|stop}
name=${2:?server name}
state=${3:?state directory}
mkdir -p "$state"
pidfile=$state/jackd.pid
dogfile=$state/watchdog.pid
log=$state/jackd.log

is_jackd() { [ -n "${1:-}" ] && grep -q '^jackd' "/proc/$1/comm" 2>/dev/null; }

stop_server() {
  if [ -f "$dogfile" ]; then
    dog=$(cat "$dogfile")
    # the watchdog leads its own process group: end its sleep as well
    kill -- "-$dog" 2>/dev/null || kill "$dog" 2>/dev/null || true
    rm -f "$dogfile"
  fi
  if [ -f "$pidfile" ]; then
    pid=$(cat "$pidfile")
    if is_jackd "$pid"; then
      kill -TERM "$pid" 2>/dev/null || true
      for _ in $(seq 1 50); do is_jackd "$pid" || break; sleep 0.1; done
      is_jackd "$pid" && kill -KILL "$pid" 2>/dev/null
    fi
    rm -f "$pidfile"
  fi
}

# JACK keeps at most eight servers in its shared-memory registry and frees
# the entry of a killed server only when a server of the same name starts
# again. When no jackd runs at all, every entry is stale: forget them, so
# that servers killed in earlier runs cannot block this one.
forget_stale_servers() {
  if ! pgrep -x jackd >/dev/null 2>&1 && ! pgrep -x jackdbus >/dev/null 2>&1; then
    rm -f /dev/shm/jack-shm-registry 2>/dev/null || true
  fi
}

case "$cmd" in
  start)
    # Starts are serialised across test runs and fixtures: the registry must
    # not be forgotten while another server is coming up. (The lock goes with
    # this script; jackd and the watchdog do not inherit it.)
    exec 9>"${TMPDIR:-/tmp}/qz-jack-start.lock"
    flock -w 60 9 || true
    stop_server # a server left from an interrupted run
    forget_stale_servers
    export JACK_NO_AUDIO_RESERVATION=1
    export JACK_DEFAULT_SERVER=$name
    # -r: no real-time scheduling (none is needed, and containers refuse it).
    # -S: every period waits for its clients. Without it a client that the
    # scheduler starves misses periods, and the server then drops or repeats
    # that client's MIDI events, which a loaded test machine turns into lost
    # or doubled messages. -t: how long a period waits for a slow client.
    setsid jackd -n "$name" -r -S -t 2000 -d dummy -r 48000 -p 256 </dev/null >"$log" 2>&1 9>&- &
    pid=$!
    echo "$pid" >"$pidfile"
    max=${QZ_JACK_MAX_SECONDS:-1800}
    setsid sh -c "sleep $max; grep -q '^jackd' /proc/$pid/comm 2>/dev/null && kill -KILL $pid" \
      </dev/null >/dev/null 2>&1 9>&- &
    echo $! >"$dogfile"
    for _ in $(seq 1 100); do
      # (right after the fork the child may not have become jackd yet)
      if ! kill -0 "$pid" 2>/dev/null; then
        echo "jackd ended at start:"; cat "$log"; stop_server; exit 1
      fi
      if timeout 5 jack_lsp >/dev/null 2>&1; then
        echo "JACK server $name is up (pid $pid)"
        exit 0
      fi
      sleep 0.1
    done
    echo "JACK server $name did not come up:"; cat "$log"
    stop_server
    exit 1
    ;;
  stop)
    stop_server
    echo "JACK server $name stopped"
    ;;
  *)
    echo "usage: $0 start|stop NAME STATEDIR" >&2
    exit 2
    ;;
esac
