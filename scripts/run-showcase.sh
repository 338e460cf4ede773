#!/usr/bin/env bash
# Plays the bundled showcase. With no display it renders frames offscreen to PNG instead.
set -euo pipefail
build=${1:-build}
player="$build/src/app/druxplay"
project="$build/examples/showcase.drux"
if [ ! -x "$player" ]; then
  echo "drux: $player is not built yet" >&2; exit 1
fi
if [ ! -f "$project" ]; then
  echo "drux: the showcase project $project is not built yet" >&2; exit 1
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$player" -d "$project"
fi
mkdir -p "$build/showcase-frames"
echo "drux: no display found; rendering the showcase offscreen to $build/showcase-frames/"
exec "$player" -d "$project" --offscreen --frames 120 --fixed-fps 30 \
  --screenshot "$build/showcase-frames/frame%05d.png"
