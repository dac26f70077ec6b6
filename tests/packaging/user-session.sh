#!/bin/sh
# One start of the installed program, run as the test's user under an X server of its own:
# starts `idvera` as the desktop entry does, lays a card on the virtual reader, waits until the
# card is stored in the program folder's database, then notes which reader library and photo
# decoder the program has loaded and ends it.
#   user-session.sh CARD NUMBER FOLDER REPORT
# CARD: the card file to lay; NUMBER: its card number; FOLDER: the program folder the launcher is
# expected to use; REPORT: file to write the loaded libraries into. Exit 0 when the card was stored.
card=$1
number=$2
folder=$3
report=$4

idvera &
pid=$!
stop() {
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

# the launcher fills the folder before the program starts
n=0
until [ -s "$folder/qlid.mdb" ]; do
    n=$((n + 1))
    if [ $n -gt 200 ] || ! kill -0 "$pid" 2>/dev/null; then
        echo "no qlid.mdb in $folder" >&2
        stop
        exit 1
    fi
    sleep 0.1
done

cp "$card" "$IDVERA_SIM_DIR/card.part" && mv "$IDVERA_SIM_DIR/card.part" "$IDVERA_SIM_DIR/card.id2"
n=0
while :; do
    stored=$(sqlite3 -cmd ".timeout 2000" "$folder/qlid.mdb" \
        "SELECT COUNT(*) FROM citizen JOIN CardTime USING (IDCardNum) WHERE IDCardNum = '$number'" 2>/dev/null)
    [ "${stored:-0}" -gt 0 ] && break
    n=$((n + 1))
    if [ $n -gt 600 ] || ! kill -0 "$pid" 2>/dev/null; then
        echo "card $number not stored in $folder/qlid.mdb within 60 s" >&2
        stop
        exit 1
    fi
    sleep 0.1
done
grep -oE '/[^ ]*lib(sdtapi|WltRS)\.so$' "/proc/$pid/maps" | sort -u >"$report"
stop
rm -f "$IDVERA_SIM_DIR/card.id2"
exit 0
