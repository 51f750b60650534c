#!/usr/bin/env bash
# Makes the seeds of tarlib_archive_fuzz: archives of the simulator's media files as GNU tar and
# bsdtar write them, in ustar and in the formats and entry kinds the reader must refuse (GNU long
# names, pax headers, links, a FIFO, names leaving the folder, cpio and zip), a damaged and an
# empty one, and the mini-POPs the simulated printers hand over (written by our own tar code when
# the tree is built; run ./run build first).
#   commonLib/tarLib/tests/fuzz/make_seeds.sh   (replaces seeds/tarlib_archive_fuzz/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
out="$here/seeds/tarlib_archive_fuzz"
staged="$root/build/stage/share/simulator/media/sample"
[ -f "$staged/miniPOP_A1.tar" ] || { echo "$staged/miniPOP_A1.tar is missing: run ./run build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
umask 022

# The sources: one medium's files, a folder whose path is longer than a header's name field, a
# link, a second name of a file and a FIFO; every time the same.
src="$work/src"
mkdir -p "$src"
cp -r "$root/simulator/media/sample/miniPOP_A2" "$src/"
long="$src/miniPOP_long/$(printf 'folder_%02d/' $(seq 1 12))"
mkdir -p "$long"
cp "$root/simulator/media/sample/miniPOP_A2/HMN.xml" "$long/"
mkdir -p "$src/miniPOP_links"
cp "$root/simulator/media/sample/miniPOP_A2/MIT.bin" "$src/miniPOP_links/"
ln -s ../miniPOP_A2/HMN.xml "$src/miniPOP_links/HMN.xml"
ln "$src/miniPOP_links/MIT.bin" "$src/miniPOP_links/MIT_again.bin"
mkdir -p "$src/miniPOP_fifo"
mkfifo "$src/miniPOP_fifo/pipe"
find "$src" -exec touch -h -d @1700000000 {} +

rm -rf "$out"
mkdir -p "$out"
gnu() { # name, then GNU tar's own options
  local name=$1
  shift
  tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@1700000000 -b 1 -C "$src" "$@" -cf "$out/$name.tar"
}
for format in ustar gnu oldgnu v7 posix; do gnu "gnu_$format" --format=$format miniPOP_A2; done
tar --sort=name --owner=0 --group=0 --numeric-owner --format=ustar -C "$src" -cf "$out/gnu_ustar_blocked.tar" miniPOP_A2
gnu gnu_ustar_prefix --format=ustar miniPOP_long
gnu gnu_long_name --format=gnu miniPOP_long
gnu gnu_pax_long_name --format=posix miniPOP_long
gnu gnu_links --format=ustar miniPOP_links
gnu gnu_fifo --format=ustar miniPOP_fifo
gnu gnu_dot --format=ustar -C miniPOP_A2 .
gnu gnu_parent --format=ustar -P --transform 's,^,../,' miniPOP_A2/HMN.xml
gnu gnu_absolute --format=ustar -P --transform 's,^,/tmp/,' miniPOP_A2/HMN.xml
tar -b 1 -cf "$out/gnu_empty.tar" -T /dev/null

bsd() { # name, format
  bsdtar --uid 0 --gid 0 --uname root --gname root -b 1 --format "$2" -C "$src" -cf "$out/$1" miniPOP_A2
}
bsd bsd_ustar.tar ustar
bsd bsd_pax.tar pax
bsd bsd_gnutar.tar gnutar
bsd bsd_v7.tar v7
bsd bsd_cpio.cpio cpio
bsd bsd_zip.zip zip
bsdtar --uid 0 --gid 0 -b 1 --format ustar -C "$src" -cf "$out/bsd_ustar_links.tar" miniPOP_links

# Damage: an archive cut inside its second entry's content.
head -c 1300 "$out/gnu_ustar.tar" >"$out/gnu_ustar_cut.tar"

cp "$staged/miniPOP_A1.tar" "$out/printer_miniPOP_A1.tar"
cp "$staged/miniPOP_B1.tar" "$out/printer_miniPOP_B1.tar"
echo "$(ls "$out" | wc -l) archives in $out"
