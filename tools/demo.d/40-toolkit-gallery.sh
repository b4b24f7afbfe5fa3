# Demo part: every toolkit control in its states (normal, hover, pressed,
# disabled half faded, ticked), pictured at scales 1 and 2. Sourced by
# tools/demo.sh, which provides $build, $out and $work.
echo
echo "== Toolkit controls gallery"
toolkit_gallery=$build/tools/toolkit-gallery/toolkit-gallery
if [ ! -x "$toolkit_gallery" ]; then
  echo "Toolkit gallery skipped: $toolkit_gallery is missing"
else
  gallery_platform=${DISPLAY:+xcb}
  for scale in 1 2; do
    if QT_QPA_PLATFORM=${gallery_platform:-offscreen} QT_SCALE_FACTOR=$scale \
      "$toolkit_gallery" --snapshot "$out/toolkit-gallery-scale$scale.png" 2>"$work/toolkit-gallery.log"; then
      echo "Toolkit gallery at scale $scale: $out/toolkit-gallery-scale$scale.png"
    else
      echo "Toolkit gallery at scale $scale failed (see $work/toolkit-gallery.log)"
    fi
  done
fi
