#!/usr/bin/env bash
# Plays the bundled showcase. With no display it renders frames offscreen to PNG instead.
#
# The player runs in <build>/examples/, where the showcase's music file lies (projects name
# music relative to the working directory). A druxmsg of our own on a port the system picks
# serves the menu's messages, so nothing depends on port 4050 being free or closed; its log
# goes to <build>/showcase-druxmsg.log.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
player="$build/src/app/druxplay"
server="$build/tools/druxmsg/druxmsg"
project="$build/examples/showcase.drux"
for f in "$player" "$server"; do
  if [ ! -x "$f" ]; then echo "drux: $f is not built yet" >&2; exit 1; fi
done
if [ ! -f "$project" ]; then
  echo "drux: the showcase project $project is not built yet" >&2; exit 1
fi

log="$build/showcase-druxmsg.log"
"$server" -p 0 < /dev/null > "$log" 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true' EXIT
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/^druxmsg: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$log")
  [ -n "$port" ] && break
  sleep 0.1
done
if [ -z "$port" ]; then echo "drux: druxmsg did not start (see $log)" >&2; exit 1; fi

cd "$build/examples"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$player" -d "$project" -p "$port"
  exit $?
fi
frames="$build/showcase-frames"
rm -rf "$frames"
mkdir -p "$frames"
echo "drux: no display found; rendering the showcase offscreen to $frames/"
SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} "$player" -d "$project" -p "$port" --offscreen --frames 300 --fixed-fps 30 \
  --screenshot "$frames/frame%05d.png"
echo "drux: frames in $frames/ (messages exchanged with druxmsg: $log)"
