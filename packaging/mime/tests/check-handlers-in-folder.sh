#!/bin/sh
# Installs the MIME package file and the desktop entries into a folder of
# their own, builds the MIME database and the desktop's handler list there
# (as the packages' triggers do in /usr/share) and checks them with the test
# the installed packages get.
# usage: check-handlers-in-folder.sh MIME-LOOKUP PACKAGE-XML DESKTOP-ENTRY...
set -eu
lookup=$1
xml=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

mkdir -p "$dir/share/mime/packages" "$dir/share/applications"
cp "$xml" "$dir/share/mime/packages/"
cp "$@" "$dir/share/applications/"
update-mime-database "$dir/share/mime"
update-desktop-database "$dir/share/applications"
"$here/check-installed-mime.sh" "$lookup" "$dir/share"
