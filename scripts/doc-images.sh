#!/usr/bin/env bash
# Renders the pictures of the README and the docs from the built examples: two frames of each
# example presentation side by side (docs/examples/NAME.png), the worked example of
# docs/project-format.md at 0 s and 3 s (docs/worked-example.png) and the showcase's operator
# graph (docs/showcase-graph.svg). Frames run on the fixed step, paced to real time
# (--max-fps) so that the music the visualiser shows has played as long as the frames say.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
docs=${2:-docs}
mkdir -p "$docs/examples"
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
play() {  # project, first frame, second frame, output
  rm -f "$frames"/*.png
  (cd "$build/examples" && SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} "$build/src/app/druxplay" \
    -d "$1" -p 1 --offscreen --no-vsync --fixed-fps 30 --max-fps 30 \
    --screenshot "$frames/f%05d.png" --screenshot-frames "$2,$3" > /dev/null)
  "$build/examples/contact_sheet" "$4" 2 2 "$frames/$(printf 'f%05d.png' "$2")" \
    "$frames/$(printf 'f%05d.png' "$3")"
  echo "drux: $4"
}
play cluster.drux 60 200 "$docs/examples/cluster.png"
play turntable.drux 60 180 "$docs/examples/turntable.png"
play visualiser.drux 90 150 "$docs/examples/visualiser.png"

# The worked example, packed from the document itself.
python3 - "$docs/project-format.md" "$frames/worked.json" <<'PY'
import sys
doc = open(sys.argv[1]).read()
start = doc.index("```json\n", doc.index("## Worked example")) + 8
open(sys.argv[2], "w").write(doc[start:doc.index("```", start)])
PY
"$build/tools/druxtool/druxtool" pack "$frames/worked.json" -o "$frames/worked.drux"
play "$frames/worked.drux" 0 90 "$docs/worked-example.png"

"$build/tools/druxtool/druxtool" graph "$build/examples/showcase.drux" -o "$docs/showcase-graph.svg"
echo "drux: $docs/showcase-graph.svg"
