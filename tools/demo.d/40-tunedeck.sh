# Demo part: Tunedeck against the simulated pedal and the reference update
# server. Pictures of the main page with the offered updates and of the
# login panel, at scales 1 and 2, land in $out; under Xvfb also a picture of
# the whole screen with the shaped window on it. With a display of your own
# the window then stays open until you close it. Sourced by tools/demo.sh.
tunedeck_demo() {
  local top tunedeck sim server
  top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  tunedeck=$build/tunedeck/tunedeck
  sim=$build/sim/pedal/pedal-sim
  server=$build/sim/update-server/update-server
  for f in "$tunedeck" "$sim" "$server"; do
    if [ ! -x "$f" ]; then echo "Tunedeck demo skipped: $f is missing"; return 0; fi
  done
  echo
  echo "== Tunedeck against the simulated pedal and the reference update server"

  # The example catalog with pictures of the size the page shows them.
  local catalog=$work/tunedeck-catalog
  mkdir -p "$catalog"
  cp "$top"/sim/update-server/example-catalog/* "$catalog/"
  /usr/bin/python3 - "$catalog" <<'PY'
import struct, sys, math
out = sys.argv[1]
def bmp(name, w, h, pixel):
    row = (w * 3 + 3) & ~3
    data = bytearray()
    for y in range(h - 1, -1, -1):
        line = bytearray()
        for x in range(w):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        data += line + bytes(row - len(line))
    head = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    open(f"{out}/{name}", 'wb').write(head + info + data)
white = (255, 255, 255)
def pedal(x, y):
    # a tuner pedal seen from above: dark body, a display, one footswitch
    if 6 <= x < 34 and 2 <= y < 38:
        if 10 <= x < 30 and 6 <= y < 18: return (60, 200, 120) if (x + y) % 7 else (40, 160, 90)
        if (x - 20) ** 2 + (y - 29) ** 2 <= 20: return (190, 195, 200)
        return (52, 62, 76)
    return white
def logo(x, y):
    # three rising bars and a wave
    for i, (bx, bh) in enumerate(((6, 14), (16, 22), (26, 30))):
        if bx <= x < bx + 7 and 36 - bh <= y < 36: return (30, 110, 170)
    if 40 <= x < 136 and abs(y - (20 + 8 * math.sin((x - 40) / 8))) < 2: return (240, 150, 30)
    return white
def status(x, y):
    d = (x - 9.5) ** 2 + (y - 9.5) ** 2
    if d <= 81:
        if abs(y - (x + 3)) < 1.6 and 5 <= x <= 8 or abs(y - (-x + 19)) < 1.6 and 8 <= x <= 15: return white
        return (46, 170, 90)
    return white
bmp('model.bmp', 40, 40, pedal)
bmp('logo.bmp', 140, 40, logo)
bmp('status.bmp', 20, 20, status)
PY

  local sock=$work/tunedeck-pedal.sock
  "$sim" --socket "$sock" --hardware 1.2.3 --firmware 1.2.0 >/dev/null &
  pids+=($!)
  "$server" --port 0 --catalog "$catalog" --log "$work/tunedeck-server.log" >"$work/tunedeck-server.out" 2>&1 &
  pids+=($!)
  local port="" i
  for i in $(seq 100); do
    port=$(sed -n 's/.*listening on [^:]*:\([0-9][0-9]*\).*/\1/p' "$work/tunedeck-server.out" | head -n1)
    [ -n "$port" ] && [ -S "$sock" ] && break
    sleep 0.05
  done
  if [ -z "$port" ]; then echo "Tunedeck demo skipped: the update server did not start"; return 0; fi
  local registry=$work/tunedeck-registry.reg
  printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Quorvane Zorada\\Ridodir\\1.00]\n"UpdateServer"="127.0.0.1:%s"\n' \
    "$port" >"$registry"

  # A display of our own when there is none.
  local xvfb_pid="" own_display=""
  if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
    local n
    for n in $(seq 121 160); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break; done
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    pids+=("$xvfb_pid")
    for i in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
    own_display=":$n"
  fi

  # Our own X server, the user's display, or no display at all.
  local platform=offscreen
  if [ -n "$own_display" ] || [ -n "${DISPLAY:-}" ]; then platform=xcb; fi
  local scale app
  rm -f "$out"/tunedeck-*.png
  for scale in 1 2; do
    local snaps=$work/tunedeck-snaps-$scale
    mkdir -p "$snaps"
    env QZ_REGISTRY="$registry" QZ_HID="sim:$sock" XDG_DATA_HOME="$work/tunedeck-data" \
      TUNEDECK_ANNOUNCE=1 TUNEDECK_SNAPSHOT_DIR="$snaps" TUNEDECK_SNAPSHOT_LOGIN=1 QT_SCALE_FACTOR=$scale \
      ${own_display:+DISPLAY=$own_display} QT_QPA_PLATFORM=$platform \
      "$tunedeck" >"$work/tunedeck-$scale.out" 2>"$work/tunedeck-$scale.log" &
    app=$!
    pids+=("$app")
    for i in $(seq 300); do [ -s "$snaps/tunedeck-login.png" ] && break; sleep 0.05; done
    if [ "$scale" = 1 ] && [ -n "$own_display" ] && command -v import >/dev/null; then
      import -display "$own_display" -window root "$out/tunedeck-screen.png" 2>/dev/null &&
        echo "Tunedeck on the screen (shaped window): $out/tunedeck-screen.png"
    fi
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    if [ -s "$snaps/tunedeck-main.png" ]; then
      cp "$snaps/tunedeck-main.png" "$out/tunedeck-main-scale$scale.png"
      cp "$snaps/tunedeck-login.png" "$out/tunedeck-login-scale$scale.png"
      echo "Tunedeck at scale $scale: $out/tunedeck-main-scale$scale.png, $out/tunedeck-login-scale$scale.png"
    else
      echo "Tunedeck at scale $scale: no picture (see $work/tunedeck-$scale.log)"
    fi
  done
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  grep -c '^POST /myquorvane/request.cfm' "$work/tunedeck-server.log" | xargs echo "Requests the update server received from Tunedeck:"
  cp "$work/tunedeck-server.log" "$out/tunedeck-server.log"

  if [ -n "${DISPLAY:-}" ]; then
    echo "Tunedeck is open on your display; close its window to go on."
    QZ_REGISTRY="$registry" QZ_HID="sim:$sock" XDG_DATA_HOME="$work/tunedeck-data" "$tunedeck" || true
  fi
}
tunedeck_demo
