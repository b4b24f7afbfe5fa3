# Demo part: Flashwell's window against the in-process simulated pedal in its
# bootloader, pictured with a file loaded, during an update and after it, and
# with its longest message, at scale 1 and 2 (out/flashwell-*@1x.png, @2x.png);
# then the firmware story with the real programs: tunedeck on a private X
# server, clicked with real X input, starting the real flashwell. Sourced by
# tools/demo.sh.
echo
echo "== Flashwell's window (pictures in $out)"
screen_config="$(dirname "$0")/../framework/tests/offscreen-screen.json"
for scale in 1 2; do
  QT_QPA_PLATFORM="offscreen:configfile=$screen_config" QT_SCALE_FACTOR=$scale FLASHWELL_SCREENSHOTS="$out" \
    "$build/flashwell/tests/flashwell_gui_tests" \
    --gtest_filter='*ShowsItWhenItArrives:*RunsWithProgress:*ClosesTwoSecondsLater:*EveryMessageFitsTheBox*' 2>/dev/null |
    grep -E '^\[ +(OK|FAILED) ' || true
done
ls "$out"/flashwell-*.png 2>/dev/null | sed 's/^/  /'
echo
echo "== The firmware story: tunedeck hands a catalog firmware to flashwell (and a pedal that vanishes)"
"$build/tests/e2e/handoff/e2e_real_programs_handoff" 2>/dev/null | grep -E '^\[ +(OK|FAILED) ' || true
