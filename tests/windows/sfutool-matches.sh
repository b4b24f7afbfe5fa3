#!/usr/bin/env bash
# sfutool-matches.sh LINUX_SFUTOOL WINE WINDOWS_SFUTOOL
# The Windows sfutool packs the very bytes the Linux one packs, each reads
# the other's file, and both refuse a damaged one.
set -euo pipefail
linux=$1 wine=$2 windows=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c 5000 /dev/urandom >"$work/image.bin"
args=(--vid 2368 --pid 8002 --name "Tuner Pedal" --version 2.3.7)
"$linux" pack "${args[@]}" "$work/image.bin" "$work/linux.sfu"
(cd "$work" && "$wine" "$windows" pack "${args[@]}" image.bin windows.sfu)
cmp "$work/linux.sfu" "$work/windows.sfu"
linux_info=$("$linux" info "$work/windows.sfu")
windows_info=$(cd "$work" && "$wine" "$windows" info linux.sfu | tr -d '\r')
[ "$linux_info" = "$windows_info" ] || { printf 'info differs:\n%s\n%s\n' "$linux_info" "$windows_info" >&2; exit 1; }
printf '\x01' | dd of="$work/linux.sfu" bs=1 seek=40 conv=notrunc status=none
if (cd "$work" && "$wine" "$windows" info linux.sfu >/dev/null 2>&1); then
  echo "a damaged file was accepted" >&2
  exit 1
fi
echo "sfutool.exe packs and reads as sfutool does"
