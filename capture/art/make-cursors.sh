#!/bin/sh
# Draws the capture cursors into the folder given as $1 (the build calls it): white shapes
# with a black outline on a transparent 32 x 32 field, hot spot in the middle.
set -eu
out=$1
IM=${IM:-convert}
mkdir -p "$out"
cd "$out"

# cursor <name> <draw primitives...>: the shapes once thick in black, then thin in white.
cursor() {
  name=$1; shift
  $IM -size 32x32 xc:none \
      -fill black -stroke black -strokewidth 3 "$@" \
      -fill white -stroke white -strokewidth 1 "$@" \
      PNG32:"$name.png"
  $IM "$name.png" CUR:"$name.cur"
  # An icon file becomes a cursor file: type 2, and the hot spot where the planes and
  # bit count of an icon entry stand.
  printf '\002\000' | dd of="$name.cur" bs=1 seek=2 count=2 conv=notrunc 2>/dev/null
  printf '\017\000\017\000' | dd of="$name.cur" bs=1 seek=10 count=4 conv=notrunc 2>/dev/null
  rm -f "$name.png"
}

cursor we -draw 'line 5,15 25,15' -draw 'polygon 2,15 8,10 8,20' -draw 'polygon 28,15 22,10 22,20'
cursor ns -draw 'line 15,5 15,25' -draw 'polygon 15,2 10,8 20,8' -draw 'polygon 15,28 10,22 20,22'
cursor nwse -draw 'line 7,7 23,23' -draw 'polygon 4,4 12,5 5,12' -draw 'polygon 26,26 18,25 25,18'
cursor nesw -draw 'line 23,7 7,23' -draw 'polygon 26,4 18,5 25,12' -draw 'polygon 4,26 12,25 5,18'
cursor move -draw 'line 5,15 25,15' -draw 'polygon 2,15 8,10 8,20' -draw 'polygon 28,15 22,10 22,20' \
            -draw 'line 15,5 15,25' -draw 'polygon 15,2 10,8 20,8' -draw 'polygon 15,28 10,22 20,22'
cursor cross -draw 'line 15,3 15,12' -draw 'line 15,18 15,27' -draw 'line 3,15 12,15' -draw 'line 18,15 27,15' \
             -draw 'rectangle 14,14 16,16'
