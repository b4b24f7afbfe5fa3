#!/bin/sh
# Builds a MIME database from the package file in a folder of its own and
# looks up sample files in it: by name, by content where the name says
# nothing, and a file of neither type.
# usage: check-mime-database.sh PACKAGE-XML MIME-LOOKUP
set -eu
xml=$1
lookup=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

mkdir -p "$dir/share/mime/packages" "$dir/files"
cp "$xml" "$dir/share/mime/packages/"
update-mime-database "$dir/share/mime"

printf 'KELBIXFW\001\002\003' >"$dir/files/pedal-1.3.sfu"
printf 'KELBIXFW\001\002\003' >"$dir/files/renamed-firmware.bin"
printf '\000\000\000\002' >"$dir/files/my-maps.tpl"
printf 'plain words\n' >"$dir/files/notes.txt"

failed=0
check() {
    got=$(XDG_DATA_HOME="$dir/share" XDG_DATA_DIRS="$dir/share:/usr/share" QT_QPA_PLATFORM=offscreen \
        "$lookup" "$dir/files/$1")
    if [ "$got" = "$2" ]; then
        echo "ok   $1: $got"
    else
        echo "FAIL $1: $got, expected $2"
        failed=1
    fi
}
check pedal-1.3.sfu application/x-quorvane-firmware
check renamed-firmware.bin application/x-quorvane-firmware
check my-maps.tpl application/x-quorvane-tempo-map
check notes.txt text/plain
exit $failed
