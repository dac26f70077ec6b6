#!/usr/bin/env bash
# Runs a command under a virtual X server of its own. The server picks a free display itself
# (-displayfd), so that window tests starting at the same moment never race for one.
#   scripts/with-xvfb.sh COMMAND [ARGS...]
set -uo pipefail
dir=$(mktemp -d)
# -noreset: the server would otherwise reset whenever its last client leaves, and a client that
# connects during that reset (the program starting while a test's xdotool just left) is refused.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
server=$!
stop() {
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    rm -rf "$dir"
}
# the number arrives once the server accepts clients
for _ in $(seq 1 400); do
    [ -s "$dir/display" ] && break
    if ! kill -0 "$server" 2>/dev/null; then
        echo "Xvfb did not start:" >&2
        cat "$dir/log" >&2
        stop
        exit 1
    fi
    sleep 0.05
done
if [ ! -s "$dir/display" ]; then
    echo "Xvfb gave no display within 20 s" >&2
    stop
    exit 1
fi
export DISPLAY=":$(head -n1 "$dir/display" | tr -d '[:space:]')"
"$@"
status=$?
if ! kill -0 "$server" 2>/dev/null; then
    echo "with-xvfb: the X server on $DISPLAY ended before the command did:" >&2
    cat "$dir/log" >&2
fi
stop
exit $status
