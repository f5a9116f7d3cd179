#!/usr/bin/env bash
# Renders the program's hicolor PNG icons from its SVG. The PNGs are kept in
# the repository so that building and packaging need no SVG renderer; run
# this after changing the SVG and commit what it writes.
# Needs rsvg-convert (Debian: librsvg2-bin).
set -euo pipefail

cd "$(dirname "$0")/.."
id=io.github.tagwright.Tagwright
theme=data/icons/hicolor
svg=$theme/scalable/apps/$id.svg

if ! command -v rsvg-convert >/dev/null; then
  echo "render-icons.sh: rsvg-convert is missing (apt-get install librsvg2-bin)" >&2
  exit 1
fi

for size in 16 32 48 64 128 256; do
  mkdir -p "$theme/${size}x${size}/apps"
  rsvg-convert --width "$size" --height "$size" --format png \
    --output "$theme/${size}x${size}/apps/$id.png" "$svg"
done
