#!/usr/bin/env bash
# Sets up this machine, builds, and starts Idvera on the virtual reader with the demo cards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup-deps.sh
bash scripts/build.sh build

sim=${IDVERA_SIM_DIR:-$root/build/sim}
mkdir -p "$sim/deck"
cp -f build/bin/demo/*.id2 "$sim/deck/" 2>/dev/null || true
export IDVERA_SIM_DIR="$sim"

if [ ! -x build/bin/idvera ]; then
    echo "The program is not built yet; the demo cards as the card tool decodes them:"
    for f in "$sim"/deck/*.id2; do
        [ -e "$f" ] || continue
        echo "== $(basename "$f")"
        build/bin/idvera-card show "$f"
    done
    exit 0
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No display. Run it under a virtual X server instead:"
    echo "  xvfb-run -a -s '-screen 0 1280x1024x24' bash scripts/run.sh"
    exit 1
fi
exec build/bin/idvera
