# Demo part: a page built only from the toolkit core (background, bitmaps
# from a strip, a translucent badge, text, a fade), pictured at scales 1 and
# 2. Sourced by tools/demo.sh, which provides $build and $out.
echo
echo "== Toolkit core demo page"
toolkit_demo=$build/tools/toolkit-demo/toolkit-demo
if [ ! -x "$toolkit_demo" ]; then
  echo "Toolkit demo skipped: $toolkit_demo is missing"
else
  toolkit_platform=${DISPLAY:+xcb}
  for scale in 1 2; do
    if QT_QPA_PLATFORM=${toolkit_platform:-offscreen} QT_SCALE_FACTOR=$scale \
      "$toolkit_demo" --snapshot "$out/toolkit-demo-scale$scale.png" 2>"$work/toolkit-demo.log"; then
      echo "Toolkit demo page at scale $scale: $out/toolkit-demo-scale$scale.png"
    else
      echo "Toolkit demo at scale $scale failed (see $work/toolkit-demo.log)"
    fi
  done
fi
