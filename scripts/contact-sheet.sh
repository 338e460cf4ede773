#!/usr/bin/env bash
# Renders the showcase offscreen at 1280 x 720 and tiles eight frames, one every 1.5 seconds,
# into docs/showcase.png (halved, four columns).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
out=${2:-docs/showcase.png}
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
# A port that refuses: the showcase runs its own demonstration when nobody touches the menu.
(cd "$build/examples" && SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} "$build/src/app/druxplay" -d showcase.drux -p 1 --offscreen \
  --no-vsync --fixed-fps 30 --frames 316 --screenshot "$frames/f%05d.png" > /dev/null)
picks=()
for f in 0 45 90 135 180 225 270 315; do picks+=("$frames/$(printf 'f%05d.png' "$f")"); done
"$build/examples/contact_sheet" "$out" 4 2 "${picks[@]}"
echo "drux: contact sheet written to $out"
