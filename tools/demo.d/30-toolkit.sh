# Demo part: a page built only from the toolkit core (background, bitmaps
# from a strip, a translucent badge, text, a fade), pictured at scales 1 and
# 2. Sourced by tools/demo.sh, which provides $build, $out and
# picture_at_scales.
echo
echo "== Toolkit core demo page"
picture_at_scales toolkit-demo "$build/tools/toolkit-demo/toolkit-demo" "Toolkit demo page"
