#!/bin/sh
# Starts Idvera in a program folder of the user's own.
#
# The installed program folder /usr/lib/idvera is read-only for users. The program runs in
# $IDVERA_HOME instead, by default $XDG_DATA_HOME/idvera (~/.local/share/idvera), where it keeps its
# database qlid.mdb, FillInfo.ini, Data/, backups and working files. Each start fills in what the
# folder lacks from the installed files:
#   - qlid.mdb is copied only when missing: the user's records are never replaced (the program
#     completes an older database's schema itself);
#   - the other shipped files (report templates) are copied when missing, and replaced by a newer
#     version's when the user has not changed them since they were copied (checksums in .shipped).
# The outside libraries are looked for in the user's folder, then in /usr/lib/idvera/vendor (a
# vendor's libraries for all users), then among our stand-ins in /usr/lib/idvera.
shipped=/usr/lib/idvera

warn() {
    echo "idvera: $*" >&2
}

sum_of() {
    sha256sum "$1" 2>/dev/null | cut -d' ' -f1
}

# Copies a shipped file into the folder without ever leaving half a file there.
put() {
    cp "$shipped/$1" "$home/$1.new" && mv -f "$home/$1.new" "$home/$1"
}

if [ -n "${IDVERA_HOME:-}" ]; then
    home=$IDVERA_HOME
else
    data=${XDG_DATA_HOME:-}
    case $data in
    /*) ;;
    *) data=${HOME:?HOME is not set}/.local/share ;; # a relative XDG_DATA_HOME is to be ignored
    esac
    home=$data/idvera
fi

if [ ! -d "$home" ]; then
    # card holders' data: for the user's eyes only
    (umask 077 && mkdir -p "$home") || warn "cannot create the program folder $home"
fi

if [ -d "$home" ] && [ -w "$home" ]; then
    [ -e "$home/qlid.mdb" ] || put qlid.mdb || warn "cannot copy qlid.mdb into $home"
    manifest=$home/.shipped
    next=$home/.shipped.new
    : >"$next"
    for path in "$shipped"/*; do
        name=${path##*/}
        case $name in
        qlid.mdb | *.so | *.so.*) continue ;;
        esac
        if [ ! -f "$path" ] || [ -x "$path" ]; then
            continue # folders, programs
        fi
        new=$(sum_of "$path")
        was=$(awk -v name="$name" '$2 == name { print $1 }' "$manifest" 2>/dev/null)
        have=$(sum_of "$home/$name")
        if [ -z "$have" ] || { [ "$have" = "$was" ] && [ "$have" != "$new" ]; }; then
            if put "$name"; then
                was=$new
            else
                warn "cannot copy $name into $home"
            fi
        fi
        [ -z "$was" ] || echo "$was  $name" >>"$next"
    done
    mv -f "$next" "$manifest" || warn "cannot write $manifest"
fi

IDVERA_HOME=$home
IDVERA_LIBRARY_PATH=${IDVERA_LIBRARY_PATH:+$IDVERA_LIBRARY_PATH:}$shipped/vendor:$shipped
# A vendor's library may need companions of its own lying beside it.
LD_LIBRARY_PATH=$home:$shipped/vendor${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
export IDVERA_HOME IDVERA_LIBRARY_PATH LD_LIBRARY_PATH
exec "$shipped/idvera" "$@"
