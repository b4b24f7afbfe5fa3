# Demo part: every toolkit control in its states (normal, hover, pressed,
# disabled half faded, ticked), pictured at scales 1 and 2. Sourced by
# tools/demo.sh, which provides $build, $out and picture_at_scales.
echo
echo "== Toolkit controls gallery"
picture_at_scales toolkit-gallery "$build/tools/toolkit-gallery/toolkit-gallery" "Toolkit gallery"
