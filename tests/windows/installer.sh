#!/usr/bin/env bash
# installer.sh WINE SETUP
# The installer under Wine: a silent install puts the four programs into
# Program Files, the Start-menu entries and Flashwell's path in place and
# each program starts from there; a silent uninstall leaves no file of
# them behind.
set -euo pipefail
wine=$1 setup=$2
unix() { winepath -u "$1" 2>/dev/null | tr -d '\r'; }
folder=$(unix 'C:\Program Files\Quorvane Zorada')
menu=$(unix 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Quorvane Zorada')

"$wine" "$setup" /S
for p in tunedeck flashwell pedalctl sfutool; do
  [ -f "$folder/$p.exe" ] || { echo "no $p.exe in $folder" >&2; exit 1; }
done
for p in pedalctl sfutool; do
  "$wine" "$folder/$p.exe" --version | tr -d '\r' | grep -q "^$p " || { echo "installed $p.exe does not start" >&2; exit 1; }
done
[ -f "$menu/Tunedeck.lnk" ] && [ -f "$menu/Flashwell.lnk" ] || { echo "no Start-menu entries in $menu" >&2; exit 1; }
"$wine" reg query 'HKCU\SOFTWARE\Quorvane Zorada\Firmware Updater' /v path | tr -d '\r' |
  grep -qi 'Quorvane Zorada\\flashwell.exe' || { echo "Flashwell's path is not registered" >&2; exit 1; }

"$wine" "$folder/Uninstall.exe" /S
# The uninstaller copies itself away and finishes in the background: the
# program folder goes first, the Start-menu entries and the registry value
# after it. Each is waited for before it is checked.
path_registered() {
  "$wine" reg query 'HKCU\SOFTWARE\Quorvane Zorada\Firmware Updater' /v path >/dev/null 2>&1
}
for _ in $(seq 100); do
  [ -e "$folder" ] || [ -e "$menu" ] || path_registered || break
  sleep 0.1
done
[ ! -e "$folder" ] || { echo "left behind:" >&2; ls -R "$folder" >&2; exit 1; }
[ ! -e "$menu" ] || { echo "Start-menu entries left behind" >&2; exit 1; }
if path_registered; then
  echo "Flashwell's path left in the registry" >&2
  exit 1
fi
echo "the installer installs and removes the programs"
