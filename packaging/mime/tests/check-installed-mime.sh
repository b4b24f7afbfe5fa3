#!/bin/sh
# After the packages are installed: the system's MIME database knows the
# firmware image (by name, and by content under another name) and the
# tempo-map backup, and the desktop's list of handlers offers Flashwell and
# Tempolor for them. DATA-DIR is where they are installed (/usr/share).
# usage: check-installed-mime.sh MIME-LOOKUP [DATA-DIR]
set -eu
lookup=$1
data=${2:-/usr/share}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

printf 'KELBIXFW\001\002\003' >"$dir/pedal-1.3.sfu"
printf 'KELBIXFW\001\002\003' >"$dir/renamed-firmware.bin"
printf '\000\000\000\002' >"$dir/my-maps.tpl"

failed=0
check_type() {
    got=$(env -u XDG_DATA_HOME XDG_DATA_DIRS="$data" QT_QPA_PLATFORM=offscreen "$lookup" "$dir/$1")
    if [ "$got" = "$2" ]; then
        echo "ok   $1: $got"
    else
        echo "FAIL $1: $got, expected $2 (is $data/mime rebuilt after the install?)"
        failed=1
    fi
}
check_handler() {
    if grep -q "^$1=.*$2" "$data/applications/mimeinfo.cache" 2>/dev/null; then
        echo "ok   $1 opens with $2"
    else
        echo "FAIL $1 has no handler $2 in $data/applications/mimeinfo.cache"
        failed=1
    fi
}
check_type pedal-1.3.sfu application/x-quorvane-firmware
check_type renamed-firmware.bin application/x-quorvane-firmware
check_type my-maps.tpl application/x-quorvane-tempo-map
check_handler application/x-quorvane-firmware flashwell.desktop
check_handler application/x-quorvane-tempo-map tempolor.desktop
exit $failed
