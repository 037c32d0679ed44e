#!/usr/bin/env bash
# Writes an assets folder for the benchmark's --assets= with N generated shader pairs and N
# generated 2D textures beside the shipped defaults the start-up selects (phong, crate, uffizi).
# Every generated pair is a copy of phong and every generated texture a copy of the smallest
# shipped picture, so any of them can be chosen and drawn; the scan only reads their names.
#   usage: bench/make-assets.sh N DIR      (DIR must not exist yet)
set -euo pipefail

if [ $# -ne 2 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 N DIR" >&2
  exit 2
fi
count=$1
out=$2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
if [ -e "$out" ]; then
  echo "$0: $out exists already" >&2
  exit 1
fi

mkdir -p "$out/shaders" "$out/textures"
cp "$source_dir"/shaders/phong.vs "$source_dir"/shaders/phong.fs "$out/shaders/"
cp "$source_dir"/textures/crate.png "$source_dir"/textures/uffizi_*.png "$out/textures/"

# Names pass the catalogue's rules: more than one character, no '.', no '_' (so no face word).
for ((i = 0; i < count; ++i)); do
  name=$(printf 'gen%05d' "$i")
  cp "$source_dir/shaders/phong.vs" "$out/shaders/$name.vs"
  cp "$source_dir/shaders/phong.fs" "$out/shaders/$name.fs"
  cp "$source_dir/textures/studio_down.png" "$out/textures/$name.png"
done
