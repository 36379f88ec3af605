#!/bin/sh
# Fetches real XM modules for the corpus tests from Debian's game-music
# packages and unpacks them into DIR/root. Nothing fetched is committed.
#
#   heroes-sound-tracks  the soundtrack of the game Heroes (13 modules)
#   vodovod              the game Vodovod (3 modules)
#   ballz-data           the game Ballz (1 module)
set -eu
dir=${1:?usage: fetch_modules.sh DIR}
mkdir -p "$dir/debs"
cd "$dir"
if [ -f root/.complete ]; then exit 0; fi
rm -rf root debs/*.deb
# apt-get download writes into the current folder; as root it warns that it
# cannot drop privileges there, which does no harm.
if ! (cd debs && apt-get download heroes-sound-tracks vodovod ballz-data); then
    echo "apt-get download failed; a machine without package lists needs 'apt-get update' first"
    exit 1
fi
for deb in debs/*.deb; do dpkg-deb -x "$deb" root; done
count=$(find root -name '*.xm' | wc -l)
echo "fetched $count modules"
[ "$count" -gt 0 ]
touch root/.complete
